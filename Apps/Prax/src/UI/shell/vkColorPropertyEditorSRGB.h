#pragma once

#include <property/vkColorPropertyEditor.h>

#include <QColor>
#include <QVariant>

namespace Vostrek {
namespace PropertyUI {

// The application's colour editor: the library's, showing and taking the
// stored linear colour sRGB-encoded while "display/inputSRGB" is on. The
// setting is asked of the application controller at every call. Owned by
// the property panel that made it; GUI thread.
class ColorPropertyEditorSRGB : public ColorPropertyEditor
{
    Q_OBJECT

public:
    explicit ColorPropertyEditorSRGB(Property *property);
    ~ColorPropertyEditorSRGB() override;

    void setValue(const QVariant &value) override;
    QVariant value() const override;
    // The panel refreshes the value itself when the setting changes.
    void propertyChanged() override;

    static QColor variantToColor(const QVariant &value);
    // The sRGB transfer functions on one channel, in single precision.
    static float encode(float linear);
    static float decode(float encoded);
};

} // namespace PropertyUI
} // namespace Vostrek
