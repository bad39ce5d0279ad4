/*
 * Pins down how a Property stores its data and how the type, widget and hint constants are
 * spelled. Range, default and hints are variants, and a null variant means that nothing was given.
 * The constructor and the setters fill them, with rules for how the hard maximum follows the
 * maximum. The spelling matters because types and hints are matched as text, and callers may write
 * them as literals instead of using the constants.
 */
#include <property/vkProperty.h>

#include <gtest/gtest.h>

using namespace Vostrek::PropertyUI;

TEST(Property, ThreeArgumentFormLeavesEverythingNull)
{
    const Property p(QStringLiteral("uAmount"), QStringLiteral("Amount"), kPropertyTypeFloat);
    EXPECT_EQ(p.name, QStringLiteral("uAmount"));
    EXPECT_EQ(p.label, QStringLiteral("Amount"));
    EXPECT_EQ(p.type, QStringLiteral("float"));
    // Null keeps "no limit given" apart from a limit of 0, which is a valid number.
    EXPECT_TRUE(p.minValue.isNull());
    EXPECT_TRUE(p.maxValue.isNull());
    EXPECT_TRUE(p.hardMaxValue.isNull());
    EXPECT_TRUE(p.defaultValue.isNull());
    EXPECT_TRUE(p.hints.isEmpty());
    // The object is const, so asking for a hint it lacks cannot add an entry.
    EXPECT_TRUE(p.hint(kPropertyHintEnabled).isNull());
}

TEST(Property, HardMaximumFollowsMaximumUntilSetAlone)
{
    // The last three arguments are minimum, maximum and default. No hard maximum is passed, so it
    // copies the maximum, 10.
    Property p(QStringLiteral("n"), QString(), kPropertyTypeInteger, 0, 10, 5);
    EXPECT_EQ(p.minValue, QVariant(0));
    EXPECT_EQ(p.maxValue, QVariant(10));
    EXPECT_EQ(p.hardMaxValue, QVariant(10));
    EXPECT_EQ(p.defaultValue, QVariant(5));

    // The form with two arguments moves the hard maximum along: it goes from 10 to 20 with the
    // maximum.
    p.setRange(1, 20);
    EXPECT_EQ(p.minValue, QVariant(1));
    EXPECT_EQ(p.hardMaxValue, QVariant(20));

    // Set alone, the hard maximum leaves the maximum at 20. An editor can then offer 20 on its
    // slider and still accept up to 100 in its field.
    p.setHardMaxValue(100);
    EXPECT_EQ(p.maxValue, QVariant(20));
    EXPECT_EQ(p.hardMaxValue, QVariant(100));

    // The third argument sets the hard maximum directly. It replaces the 100 from before, so an
    // earlier separate setting does not survive a new range.
    p.setRange(2, 3, 4);
    EXPECT_EQ(p.minValue, QVariant(2));
    EXPECT_EQ(p.maxValue, QVariant(3));
    EXPECT_EQ(p.hardMaxValue, QVariant(4));

    // The property is of integer type, yet a text is stored unchanged: the default is neither
    // converted nor checked against the type.
    p.setDefaultValue(QStringLiteral("x"));
    EXPECT_EQ(p.defaultValue, QVariant(QStringLiteral("x")));
}

TEST(Property, LaterHintReplacesEarlierAndAbsentHintIsNull)
{
    Property p(QStringLiteral("b"), QString(), kPropertyTypeBoolean);
    // Setting the same hint twice must leave one entry holding the later value, here "%" instead
    // of "px".
    p.setHint(kPropertyHintSuffix, QStringLiteral("px"));
    p.setHint(kPropertyHintSuffix, QStringLiteral("%"));
    EXPECT_EQ(p.hints.size(), 1);
    EXPECT_EQ(p.hint(QStringLiteral("suffix")), QVariant(QStringLiteral("%")));
    // Absence must be distinguishable from an empty text or false.
    EXPECT_TRUE(p.hint(kPropertyHintEnabled).isNull());
    // A variant can have a type and still be null, so isValid() is the stricter check: it shows
    // that no value of any type is returned.
    EXPECT_FALSE(p.hint(kPropertyHintEnabled).isValid());
}

TEST(PropertyVocabulary, TextsAreFixed)
{
    // Each constant is paired with its literal text, so a changed spelling fails here. Such a
    // change would otherwise go unnoticed by the compiler, while a property written with the
    // literal, such as "ivec2/size", would no longer match the constant.
    const struct {
        const QString &constant;
        const char *text;
    } cases[] = {
        {kPropertyTypeNone, "void"},
        {kPropertyTypeInteger, "int"},
        {kPropertyTypeBoolean, "bool"},
        {kPropertyTypeFloat, "float"},
        {kPropertyTypePercent, "percent"},
        {kPropertyTypeVec2, "vec2"},
        {kPropertyTypeVec3, "vec3"},
        {kPropertyTypeVec4, "vec4"},
        {kPropertyTypeEnumeration, "int/enum"},
        {kPropertyTypeColor, "vec4/color"},
        {kPropertyTypeColorRGB, "vec3/color"},
        {kPropertyTypeImage, "image"},
        {kPropertyTypeString, "string"},
        {kPropertyTypeStaticText, "static_text"},
        {kPropertyTypeText, "text"},
        {kPropertyTypeFilename, "filename"},
        {kPropertyTypePoint, "ivec2/point"},
        {kPropertyTypePointF, "vec2/point"},
        {kPropertyTypeAngle, "angle"},
        {kPropertyTypeSize, "ivec2/size"},
        {kPropertyTypeSizeF, "vec2/size"},
        {kPropertyTypeRect, "ivec4/rect"},
        {kPropertyTypeRectF, "vec4/rect"},
        {kPropertyTypeSeparator, "separator"},
        {kPropertyTypeBeginGroup, "begin_group"},
        {kPropertyTypeEndGroup, "end_group"},
        {kPropertyTypeBeginTabGroup, "begin_tab_group"},
        {kPropertyTypeEndTabGroup, "end_tab_group"},
        {kPropertyTypeTab, "tab"},
        {kPropertyTypeAction, "action"},
        {kPropertyTypeRenderSize, "render_size"},
        {kPropertyTypeImageFormat, "image_format"},
        {kPropertyTypeTransform2D, "transform2D"},
        {kPropertyTypeTexture, "texture"},
        {kWidgetTypeSpinBox, "spin_box"},
        {kWidgetTypeSlider, "slider"},
        {kWidgetTypeSliderRed, "slider_red"},
        {kWidgetTypeSliderGreen, "slider_green"},
        {kWidgetTypeSliderBlue, "slider_blue"},
        {kWidgetTypeSliderAlpha, "slider_alpha"},
        {kWidgetTypeSliderHue, "slider_hue"},
        {kWidgetTypeSliderSaturation, "slider_saturation"},
        {kWidgetTypeSliderLuma, "slider_luma"},
        {kWidgetTypeRadioButtons, "radio_buttons"},
        {kPropertyHintEnabled, "enabled"},
        {kPropertyHintFullWidth, "full_width"},
        {kPropertyHintForeground, "foreground"},
        {kPropertyHintBackground, "background"},
        {kPropertyHintFont, "font"},
        {kPropertyHintAlignment, "alignment"},
        {kPropertyHintOrientation, "orientation"},
        {kPropertyHintSize, "size"},
        {kPropertyHintMinimumSize, "minimum_size"},
        {kPropertyHintMaximumSize, "maximum_size"},
        {kPropertyHintWidget, "widget"},
        {kPropertyHintPreferencesKey, "preferences_key"},
        {kPropertyHintStyleSheet, "style_sheet"},
        {kPropertyHintTabPosition, "tab_position"},
        {kPropertyHintValues, "values"},
        {kPropertyHintDisplayValues, "display_values"},
        {kPropertyHintShowMultipleCheck, "show_multiple_check"},
        {kPropertyHintShowSliders, "show_sliders"},
        {kPropertyHintLogarithmicSlider, "logarithmic_slider"},
        {kPropertyHintDisplayScale, "display_scale"},
        {kPropertyHintAspectRatio, "aspect_ratio"},
        {kPropertyHintFullSize, "full_size"},
        {kPropertyHintBoolHideLabel, "boolean_hide_label"},
        {kPropertyHintXfrmNoRotation, "xfrm_no_rotation"},
        {kPropertyHintXfrmNoPosition, "xfrm_no_position"},
        {kPropertyHintXfrmNoScale, "xfrm_no_scale"},
        {kPropertyHintFloatDecimals, "float_decimals"},
        {kPropertyHintSuffix, "suffix"},
        {kPropertyHintXfrmUniformScale, "xfrm_uniform_scale"},
        {kPropertyHintXfrmCollapsibleScale, "xfrm_collapsible_scale"},
        {kPropertyHintUseNativeDialogs, "use_native_dialogs"},
    };
    // The sum follows the order of the table: 34 types, 10 widget types and 31 hints, 75 in all. A
    // row added or removed above must be matched in the number for its group. The check sees just
    // this table, so a new constant has to be entered here by hand.
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), 34u + 10u + 31u);
    for (const auto &c : cases) {
        // The comparison is the same line for every row, so the trace names the text that failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.constant, QLatin1String(c.text));
    }
    // Exact, case-sensitive text: a differently cased type is another type.
    EXPECT_NE(kPropertyTypeTransform2D, QStringLiteral("transform2d"));
}
