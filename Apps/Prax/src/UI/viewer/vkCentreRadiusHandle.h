#pragma once

#include "UI/viewer/vkViewerHandle.h"

namespace Prax {

// A radius about a centre point: the grip sits straight above the centre in
// the image, the radius being a fraction of the image height; only its
// vertical distance from the centre counts. Owned by the view layer.
class CentreRadiusHandle : public ViewerHandle
{
public:
    CentreRadiusHandle(ProjectController *controller, ViewTransform *viewTransform, const EffectSP &effect,
                       Vostrek::PropertyUI::Property *centreProperty,
                       Vostrek::PropertyUI::Property *radiusProperty);

    void updatePosition() override;
    void updateValue() override;

protected:
    Vostrek::PropertyUI::Property *m_centreProperty = nullptr;
    Vostrek::PropertyUI::Property *m_radiusProperty = nullptr;
};

} // namespace Prax
