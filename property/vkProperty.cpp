/*
 * Holds the description of one editable property and the shared strings that name property types,
 * widget kinds and hints. Limits and hints are stored as variants, so a single class serves
 * numbers, colors, text and the rest, and each editor converts them to the type it needs. Setters
 * just store; they notify no one, so an editor already built does not learn of a change from here.
 */
#include <property/vkProperty.h>

#include <utility>

namespace Vostrek {
namespace PropertyUI {

// Sets no limits or default value; a property that needs them gets them from the setters or the
// longer constructor.
Property::Property(const QString &name_, const QString &label_, QString type_)
    : name(name_)
    , label(label_)
    , type(std::move(type_))
{
}

// The hard maximum starts equal to the maximum, so a slider and its field end at the same number
// until a larger one is set.
Property::Property(const QString &name_, const QString &label_, QString type_,
                   const QVariant &min, const QVariant &max, const QVariant &defaultValue_)
    : name(name_)
    , label(label_)
    , type(std::move(type_))
    , minValue(min)
    , maxValue(max)
    , hardMaxValue(max)
    , defaultValue(defaultValue_)
{
}

void Property::setRange(const QVariant &min, const QVariant &max)
{
    // This also resets the hard maximum, so the order of calls matters. setRange(0, 10) followed
    // by setHardMaxValue(100) leaves 100; the other way round leaves 10.
    setRange(min, max, max);
}

void Property::setRange(const QVariant &min, const QVariant &max, const QVariant &hardMax)
{
    // The three are stored as given, with no comparison between them, so the caller must pass them
    // in a sensible order.
    minValue = min;
    maxValue = max;
    hardMaxValue = hardMax;
}

void Property::setDefaultValue(const QVariant &value)
{
    defaultValue = value;
}

void Property::setHardMaxValue(const QVariant &value)
{
    hardMaxValue = value;
}

void Property::setHint(const QString &key, QVariant value)
{
    // Setting a key again replaces its earlier value.
    hints.insert(key, std::move(value));
}

QVariant Property::hint(const QString &key) const
{
    // A key that was never set gives a null variant. The numeric editors test isNull() to tell
    // "not set" from a real false or 0, so storing a null variant has the same effect as leaving
    // the hint out.
    return hints.value(key);
}

// Use the constants rather than retyping the text, which does not always follow the constant's
// name: this one is "void". They are namespace-scope objects, so a static initializer in another
// source file cannot count on them being built yet.
const QString kPropertyTypeNone = QStringLiteral("void");
const QString kPropertyTypeInteger = QStringLiteral("int");
const QString kPropertyTypeBoolean = QStringLiteral("bool");
const QString kPropertyTypeFloat = QStringLiteral("float");
const QString kPropertyTypePercent = QStringLiteral("percent");
const QString kPropertyTypeVec2 = QStringLiteral("vec2");
const QString kPropertyTypeVec3 = QStringLiteral("vec3");
const QString kPropertyTypeVec4 = QStringLiteral("vec4");
const QString kPropertyTypeEnumeration = QStringLiteral("int/enum");
// The part after the slash makes this a type of its own: "vec4/color", "vec4/rect" and plain
// "vec4" are three different strings, and an equality test for one does not match the others.
const QString kPropertyTypeColor = QStringLiteral("vec4/color");
const QString kPropertyTypeColorRGB = QStringLiteral("vec3/color");
const QString kPropertyTypeImage = QStringLiteral("image");
const QString kPropertyTypeString = QStringLiteral("string");
const QString kPropertyTypeStaticText = QStringLiteral("static_text");
const QString kPropertyTypeText = QStringLiteral("text");
const QString kPropertyTypeFilename = QStringLiteral("filename");
const QString kPropertyTypePoint = QStringLiteral("ivec2/point");
const QString kPropertyTypePointF = QStringLiteral("vec2/point");
const QString kPropertyTypeAngle = QStringLiteral("angle");
const QString kPropertyTypeSize = QStringLiteral("ivec2/size");
const QString kPropertyTypeSizeF = QStringLiteral("vec2/size");
const QString kPropertyTypeRect = QStringLiteral("ivec4/rect");
const QString kPropertyTypeRectF = QStringLiteral("vec4/rect");
const QString kPropertyTypeSeparator = QStringLiteral("separator");
const QString kPropertyTypeBeginGroup = QStringLiteral("begin_group");
const QString kPropertyTypeEndGroup = QStringLiteral("end_group");
const QString kPropertyTypeBeginTabGroup = QStringLiteral("begin_tab_group");
const QString kPropertyTypeEndTabGroup = QStringLiteral("end_tab_group");
const QString kPropertyTypeTab = QStringLiteral("tab");
const QString kPropertyTypeAction = QStringLiteral("action");
const QString kPropertyTypeRenderSize = QStringLiteral("render_size");
const QString kPropertyTypeImageFormat = QStringLiteral("image_format");
const QString kPropertyTypeTransform2D = QStringLiteral("transform2D");
const QString kPropertyTypeTexture = QStringLiteral("texture");

// These name kinds of widget and are separate from the property types above.
const QString kWidgetTypeSpinBox = QStringLiteral("spin_box");
const QString kWidgetTypeSlider = QStringLiteral("slider");
const QString kWidgetTypeSliderRed = QStringLiteral("slider_red");
const QString kWidgetTypeSliderGreen = QStringLiteral("slider_green");
const QString kWidgetTypeSliderBlue = QStringLiteral("slider_blue");
const QString kWidgetTypeSliderAlpha = QStringLiteral("slider_alpha");
const QString kWidgetTypeSliderHue = QStringLiteral("slider_hue");
const QString kWidgetTypeSliderSaturation = QStringLiteral("slider_saturation");
const QString kWidgetTypeSliderLuma = QStringLiteral("slider_luma");
const QString kWidgetTypeRadioButtons = QStringLiteral("radio_buttons");

// From here on the strings are keys for setHint() and hint(). For this one, the integer editor
// takes a missing value as enabled.
const QString kPropertyHintEnabled = QStringLiteral("enabled");
const QString kPropertyHintFullWidth = QStringLiteral("full_width");
const QString kPropertyHintForeground = QStringLiteral("foreground");
const QString kPropertyHintBackground = QStringLiteral("background");
const QString kPropertyHintFont = QStringLiteral("font");
const QString kPropertyHintAlignment = QStringLiteral("alignment");
const QString kPropertyHintOrientation = QStringLiteral("orientation");
const QString kPropertyHintSize = QStringLiteral("size");
const QString kPropertyHintMinimumSize = QStringLiteral("minimum_size");
const QString kPropertyHintMaximumSize = QStringLiteral("maximum_size");
const QString kPropertyHintWidget = QStringLiteral("widget");
const QString kPropertyHintPreferencesKey = QStringLiteral("preferences_key");
const QString kPropertyHintStyleSheet = QStringLiteral("style_sheet");
const QString kPropertyHintTabPosition = QStringLiteral("tab_position");
const QString kPropertyHintValues = QStringLiteral("values");
const QString kPropertyHintDisplayValues = QStringLiteral("display_values");
const QString kPropertyHintShowMultipleCheck = QStringLiteral("show_multiple_check");
const QString kPropertyHintShowSliders = QStringLiteral("show_sliders");
// A request rather than a guarantee: the float editor falls back to a linear slider when the
// scaled maximum is not above its positive starting point.
const QString kPropertyHintLogarithmicSlider = QStringLiteral("logarithmic_slider");
// Multiplies what the float editor shows, not what it stores: with 100, a value of 0.5 appears as
// 50. A scale of 0 or one that is not finite is treated as 1.
const QString kPropertyHintDisplayScale = QStringLiteral("display_scale");
const QString kPropertyHintAspectRatio = QStringLiteral("aspect_ratio");
const QString kPropertyHintFullSize = QStringLiteral("full_size");
// The key spells out "boolean" where the constant says Bool, so text typed by hand from the
// constant's name would not match.
const QString kPropertyHintBoolHideLabel = QStringLiteral("boolean_hide_label");
const QString kPropertyHintXfrmNoRotation = QStringLiteral("xfrm_no_rotation");
const QString kPropertyHintXfrmNoPosition = QStringLiteral("xfrm_no_position");
const QString kPropertyHintXfrmNoScale = QStringLiteral("xfrm_no_scale");
// The float editor uses 4 decimals when this is not set. Since value() reads the field, this also
// limits the precision of the value returned.
const QString kPropertyHintFloatDecimals = QStringLiteral("float_decimals");
const QString kPropertyHintSuffix = QStringLiteral("suffix");
const QString kPropertyHintXfrmUniformScale = QStringLiteral("xfrm_uniform_scale");
const QString kPropertyHintXfrmCollapsibleScale = QStringLiteral("xfrm_collapsible_scale");
const QString kPropertyHintUseNativeDialogs = QStringLiteral("use_native_dialogs");

} // namespace PropertyUI
} // namespace Vostrek
