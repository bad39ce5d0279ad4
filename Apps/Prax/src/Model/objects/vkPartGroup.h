#pragma once

#include "Model/objects/vkPart.h"

#include "OpenGL/vkTexture.h"

namespace Prax {

// A folder of the part tree. It is a part itself, so looks hold a state for
// it and it can carry a material for the parts below it.
class PartGroup : public Part
{
public:
    PartGroup() = default;
    ~PartGroup() override = default;

    void setProperty(const QString &key, const QVariant &value) override;
    QVariant property(const QString &key) const override;

    // Shown closed; a collapsed group also hands its material down.
    bool collapsed = false;
    // The summed "UV" and "RefrShading" coverage of the parts below, made
    // by a renderer for the collapsed group's thumbnail and dropped when
    // the group is expanded.
    OpenGL::Texture mergedUVTexture;
    OpenGL::Texture mergedRefrShadingTexture;
};

} // namespace Prax
