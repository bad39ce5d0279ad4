#include "UI/shell/vkColorPropertyEditorSRGB.h"

#include "UI/shell/vkApplicationController.h"

#include <cmath>

namespace Vostrek {
namespace PropertyUI {

namespace {

// Without an application (a tool, a test of the library) colours pass as
// they are.
bool inputSRGB()
{
    const Prax::ApplicationController *controller = Prax::ApplicationController::instance();
    return controller && controller->inputSRGB();
}

// QColor refuses a channel a rounding step above 1.
double channel(float value)
{
    return double(qBound(0.0f, value, 1.0f));
}

} // namespace

ColorPropertyEditorSRGB::ColorPropertyEditorSRGB(Property *property)
    : ColorPropertyEditor(property)
{
}

ColorPropertyEditorSRGB::~ColorPropertyEditorSRGB() = default;

float ColorPropertyEditorSRGB::encode(float x)
{
    if (x < 0.0031308f)
        return 12.92f * x;
    return 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

float ColorPropertyEditorSRGB::decode(float x)
{
    if (x < 0.04045f)
        return x / 12.92f;
    return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

QColor ColorPropertyEditorSRGB::variantToColor(const QVariant &value)
{
    return QColor_fromVariant(value);
}

// Alpha becomes 1 while the setting is on: the encoded colour is opaque.
void ColorPropertyEditorSRGB::setValue(const QVariant &value)
{
    if (!inputSRGB()) {
        ColorPropertyEditor::setValue(value);
        return;
    }
    const QColor color = variantToColor(value);
    const QColor shown = QColor::fromRgbF(channel(encode(float(color.redF()))), channel(encode(float(color.greenF()))),
                                          channel(encode(float(color.blueF()))), 1.0);
    ColorPropertyEditor::setValue(QVariant::fromValue(shown));
}

QVariant ColorPropertyEditorSRGB::value() const
{
    if (!inputSRGB())
        return ColorPropertyEditor::value();
    const QColor color = variantToColor(ColorPropertyEditor::value());
    return QVariant::fromValue(QColor::fromRgbF(channel(decode(float(color.redF()))),
                                                channel(decode(float(color.greenF()))),
                                                channel(decode(float(color.blueF()))), 1.0));
}

void ColorPropertyEditorSRGB::propertyChanged()
{
}

} // namespace PropertyUI
} // namespace Vostrek
