/*
 * Exercises the property editors, a spin box and the variant conversions through real Qt widgets.
 * A typical test fills a Property with a range and hints, builds an editor on its address, calls
 * widget() to create the controls and then works from two sides: setValue() pushes a value in,
 * while clicks and field edits imitate the user. A QSignalSpy on valueChanged tells the two apart,
 * because several editors must stay silent for the first and report the second. The Property is
 * declared before its editor and so outlives it, and widgets made with a null parent are deleted
 * by the test.
 */
#include "vkPropertyTestSupport.h"

#include <property/vkBooleanPropertyEditor.h>
#include <property/vkColorPropertyEditor.h>
#include <property/vkDoubleSpinBox.h>
#include <property/vkEnumerationPropertyEditor.h>
#include <property/vkFilenamePropertyEditor.h>
#include <property/vkFloatPropertyEditor.h>
#include <property/vkImageFormatEditor.h>
#include <property/vkPercentPropertyEditor.h>
#include <property/vkPropertyValueTypes.h>
#include <property/vkRenderSizePropertyEditor.h>
#include <property/vkSizePropertyEditor.h>
#include <property/vkTexturePropertyEditor.h>
#include <property/vkTransform2DPropertyEditor.h>
#include <property/vkVecPropertyEditor.h>

#include <vkDisclosureButton.h>
#include <vkFilenameField.h>
#include <vkLogSlider.h>

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cmath>

using namespace Vostrek::PropertyUI;

// Types one width per case and reads the height that the constraint derives from it. With 16:9 a
// width of 1600 gives 1600 * 9 / 16 = 900; without the hint the ratio is 1:1, so 300 gives 300. A
// hint with a zero side switches the constraint off, and the height stays at the 100 set before.
TEST(SizeEditor, AspectConstraintCases)
{
    const struct {
        const char *name;
        QVariant aspect;
        bool hasCheck;
        int typedWidth;
        int expectedHeight;
    } cases[] = {
        {"16:9", QSize(16, 9), true, 1600, 900},
        {"absent hint keeps sides equal", QVariant(), true, 300, 300},
        {"zero width: no constraint", QSize(0, 9), false, 300, 100},
        {"zero height: no constraint, no division by zero", QSize(16, 0), false, 300, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Property p("size", "Size", "ivec2/size");
        // An invalid QVariant marks the case where the hint must be missing, so nothing is stored
        // for it.
        if (c.aspect.isValid())
            p.setHint("aspect_ratio", c.aspect);
        SizePropertyEditor editor(&p);
        editor.widget(nullptr);
        editor.setValue(QSize(100, 100));
        EXPECT_EQ(editor.constrainCheckBox() != nullptr, c.hasCheck);
        // The spy starts after setValue(), so it counts just the typed width. The height that
        // follows must not add a second signal: one edit, one report.
        QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
        editor.widthSpinBox()->setValue(c.typedWidth);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(editor.value().toSize(), QSize(c.typedWidth, c.expectedHeight));
        // The other direction must not divide by zero either.
        editor.heightSpinBox()->setValue(450);
        delete editor.editorWidget();
    }
}

// Presets are fractions of full_size: index 2 gives 1920 / 4 by 1080 / 4 = 480x270, and index 1
// gives half of each side, 960x540. Index 3 is the custom entry, which unlocks the size fields.
TEST(RenderSizeEditor, PresetsAndCustom)
{
    Property p("render", "Render", "render_size");
    p.setHint("full_size", QSize(1920, 1080));
    p.setHint("aspect_ratio", QSize(16, 9));
    RenderSizePropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    ASSERT_NE(editor.presetComboBox(), nullptr);
    EXPECT_FALSE(editor.widthSpinBox()->isEnabled());
    editor.presetComboBox()->setCurrentIndex(2);
    EXPECT_EQ(editor.value().toSize(), QSize(480, 270));
    EXPECT_FALSE(editor.constrainCheckBox()->isEnabled());
    editor.presetComboBox()->setCurrentIndex(3);
    EXPECT_TRUE(editor.widthSpinBox()->isEnabled());
    // Going to the custom entry keeps the size of the last preset as the starting point for
    // typing.
    EXPECT_EQ(editor.value().toSize(), QSize(480, 270));

    // Without an aspect hint the 1:1 constraint must not bend a preset.
    Property q("render", "Render", "render_size");
    q.setHint("full_size", QSize(1920, 1080));
    RenderSizePropertyEditor plain(&q);
    QWidget *w2 = plain.widget(nullptr);
    // If the 1:1 constraint acted while the preset fills both fields, the width of 960 would drag
    // the height to 960 as well.
    plain.presetComboBox()->setCurrentIndex(1);
    EXPECT_EQ(plain.value().toSize(), QSize(960, 540));
    delete w;
    delete w2;
}

TEST(ImageFormatEditor, ChoosingFormatsAndNoChoice)
{
    Property p("format", "Format", "image_format");
    ImageFormatEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    // isVisible() is true only when the top-level widget is shown too, so the checks on the
    // quality row depend on this call.
    w->show();
    // Nothing chosen yet: an empty format, not a read outside the list.
    EXPECT_EQ(editor.value().value<ImageFormatDesc>().format, QString());

    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    // Button 1 belongs to a format with a quality setting, button 0 to png, which has none. Each
    // click moves the choice, hence two signals in total.
    editor.buttonGroup()->button(1)->click();
    EXPECT_TRUE(editor.qualityRow()->isVisible());
    editor.buttonGroup()->button(0)->click();
    EXPECT_FALSE(editor.qualityRow()->isVisible());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(editor.value().value<ImageFormatDesc>().format, QStringLiteral("png"));

    // "JPEG" matches no button, so png stays checked and the quality row stays hidden. The quality
    // is taken over all the same: 50 arrives although its format was refused.
    ImageFormatDesc upper;
    upper.format = QStringLiteral("JPEG");
    upper.quality = 50;
    editor.setValue(QVariant::fromValue(upper));
    EXPECT_EQ(editor.value().value<ImageFormatDesc>().format, QStringLiteral("png")) << "case matters";
    EXPECT_FALSE(editor.qualityRow()->isVisible());
    EXPECT_EQ(editor.value().value<ImageFormatDesc>().quality, 50);
    delete w;
}

TEST(EnumerationEditor, ValuesIndicesAndRadioButtons)
{
    Property p("q", "Quality", "int/enum");
    p.setHint("display_values", QVariantList{"Low", "High"});
    // With this hint the editor translates between entries and values, so 20 selects index 1,
    // "High". The radio button property below has no such hint, and there the value is the index
    // itself.
    p.setHint("values", QVariantList{10, 20});
    EnumerationPropertyEditor combo(&p);
    QWidget *w = combo.widget(nullptr);
    QSignalSpy changed(&combo, &PropertyEditor::valueChanged);
    combo.setValue(20);
    EXPECT_EQ(combo.comboBox()->currentText(), QStringLiteral("High"));
    EXPECT_EQ(combo.value().toInt(), 20);
    // 15 is not among the values. The selection stays at 20 instead of being cleared or moved to
    // the nearest entry.
    combo.setValue(15);
    EXPECT_EQ(combo.value().toInt(), 20);
    EXPECT_EQ(changed.count(), 0);
    delete w;

    Property r("m", "Mode", "int/enum");
    r.setHint("display_values", QVariantList{"A", "B"});
    r.setHint("widget", "radio_buttons");
    EnumerationPropertyEditor radios(&r);
    QWidget *w2 = radios.widget(nullptr);
    // With no button checked the value is a real -1. The null check matters because a null variant
    // would convert to 0, which is the index of the first button.
    EXPECT_FALSE(radios.value().isNull());
    EXPECT_EQ(radios.value().toInt(), -1);
    radios.setValue(1);
    EXPECT_EQ(radios.value().toInt(), 1);
    radios.setValue(5);  // past the buttons: nothing, and no crash
    radios.setValue(-3);
    EXPECT_EQ(radios.value().toInt(), 1);
    QSignalSpy clicked(&radios, &PropertyEditor::valueChanged);
    radios.buttonGroup()->button(0)->click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(radios.value().toInt(), 0);
    delete w2;
}

TEST(FloatEditor, RangesScalesAndLogarithmicFallback)
{
    {
        SCOPED_TRACE("display scale 100, one decimal");
        Property p("f", "F", "float");
        // The slider ends at the maximum 1.0, the field at the hard maximum 10.0. With a display
        // scale of 100 the field therefore accepts up to 10 * 100 = 1000, while the 100000 slider
        // positions cover 0 to 1.
        p.setRange(0.0, 1.0, 10.0);
        p.setHint("display_scale", 100.0);
        p.setHint("float_decimals", 1);
        p.setHint("suffix", " px");
        FloatPropertyEditor editor(&p);
        QWidget *w = editor.widget(nullptr);
        EXPECT_EQ(editor.slider()->maximum(), 100000);
        // The steps are fractions of the slider length: 200 is 1/500 of 100000 and 2000 is 1/50.
        EXPECT_EQ(editor.slider()->singleStep(), 200);
        EXPECT_EQ(editor.slider()->pageStep(), 2000);
        EXPECT_DOUBLE_EQ(editor.field()->maximum(), 1000.0);
        // 0.25 is shown as 0.25 * 100 = 25. One decimal would make it "25.0", but the trailing
        // zero is dropped. On the slider the value sits at a quarter of 100000.
        editor.setValue(0.25);
        EXPECT_EQ(editor.field()->text(), QStringLiteral("25 px"));
        EXPECT_EQ(editor.slider()->value(), 25000);
        delete w;
    }
    {
        SCOPED_TRACE("logarithmic 0..100");
        Property p("f", "F", "float");
        // The upper exponent is log10(100) = 2. Zero has no logarithm, so the lower end is
        // replaced by exponent -3, which is 0.001.
        p.setRange(0.0, 100.0);
        p.setHint("logarithmic_slider", true);
        FloatPropertyEditor editor(&p);
        QWidget *w = editor.widget(nullptr);
        auto *log = qobject_cast<Vostrek::UI::LogSlider *>(editor.slider());
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->lowExponent(), -3);
        EXPECT_EQ(log->highExponent(), 2);
        EXPECT_EQ(log->singleStep(), 10);
        editor.setValue(3.5);
        // EXPECT_DOUBLE_EQ allows just a few units in the last place, so a coarsely rounded
        // position on the logarithmic scale would not pass.
        EXPECT_DOUBLE_EQ(editor.sliderValue(), 3.5);
        delete w;
    }
    // The first two ranges have no positive maximum and so no logarithm to end at. The third has a
    // display scale of 0, by which no displayed number could be divided back into a value. In each
    // case the editor must end up with a scale of 1.
    const struct {
        const char *name;
        double min, max, scale;
    } fallbacks[] = {{"negative range", -10.0, -1.0, 1.0}, {"empty range", 0.0, 0.0, 1.0}, {"scale 0", 1.0, 10.0, 0.0}};
    for (const auto &c : fallbacks) {
        SCOPED_TRACE(c.name);
        Property p("f", "F", "float");
        p.setRange(c.min, c.max);
        p.setHint("logarithmic_slider", true);
        p.setHint("display_scale", c.scale);
        FloatPropertyEditor editor(&p);
        QWidget *w = editor.widget(nullptr);
        EXPECT_DOUBLE_EQ(editor.displayScale(), 1.0);
        editor.setValue(c.max);
        EXPECT_TRUE(std::isfinite(editor.value().toDouble()));
        EXPECT_DOUBLE_EQ(editor.value().toDouble(), c.max);
        // The "scale 0" case keeps the range 1 to 10, which suits a logarithmic slider, so the
        // linear one is demanded just for the other two.
        if (c.max <= 0.0) {
            EXPECT_EQ(qobject_cast<Vostrek::UI::LogSlider *>(editor.slider()), nullptr) << "linear slider";
        }
        delete w;
    }
}

TEST(PercentEditor, ShowsPercentages)
{
    Property p("p", "P", "percent");
    // As with a display scale of 100, the hard maximum 2.0 lets the field go up to 200, while the
    // slider stops at 1.0. The value 0.375 becomes 37.5 in the field and 37500 of 100000 on the
    // slider.
    p.setRange(0.0, 1.0, 2.0);
    PercentPropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    EXPECT_EQ(editor.slider()->maximum(), 100000);
    EXPECT_EQ(editor.slider()->singleStep(), 200);
    EXPECT_DOUBLE_EQ(editor.field()->maximum(), 200.0);
    editor.setValue(0.375);
    // Both decimals stay here, unlike in the float editor, where trailing zeros are dropped.
    EXPECT_EQ(editor.field()->text(), QStringLiteral("37.50 %"));
    EXPECT_EQ(editor.slider()->value(), 37500);
    EXPECT_DOUBLE_EQ(editor.value().toDouble(), 0.375);
    delete w;
}

TEST(DoubleSpinBox, TextDropsTrailingZerosAndSeparators)
{
    DoubleSpinBox box;
    box.setDecimals(4);
    box.setRange(-1e6, 1e6);
    // Zeros may go only after the decimal point: 10.0 must become "10" and not "1". Numbers above
    // a thousand show that no group separator is inserted.
    const struct {
        double value;
        const char *text;
    } cases[] = {{2.5, "2.5"}, {3.0, "3"}, {12345.6, "12345.6"}, {1000.5, "1000.5"}, {0.1, "0.1"}, {10.0, "10"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(box.textFromValue(c.value), QString::fromLatin1(c.text));
    }
    // validate() edits the text in place, so the text and the cursor position must be variables.
    // Surplus digits are cut, not rounded: with four decimals 1.234567 becomes 1.2345, where
    // rounding would give 1.2346.
    QString typed = QStringLiteral("1.234567");
    int pos = typed.size();
    box.validate(typed, pos);
    EXPECT_EQ(typed, QStringLiteral("1.2345"));
}

TEST(ColorEditor, ValueFormsAndFieldEdits)
{
    // The forms differ mainly in alpha. A single float fills all four channels, a vector without a
    // fourth component gives alpha 0, and a text with three numbers gives alpha 1. A vec2 leaves
    // blue at 0 as well.
    const struct {
        const char *name;
        QVariant value;
        QColor expected;
    } cases[] = {
        {"float", QVariant(0.5f), QColor::fromRgbF(0.5, 0.5, 0.5, 0.5)},
        {"vec3 has alpha 0", QVariant(QVector3D(1, 0, 0)), QColor::fromRgbF(1, 0, 0, 0)},
        {"vec2", QVariant(QVector2D(1, 1)), QColor::fromRgbF(1, 1, 0, 0)},
        {"text", QVariant(QStringLiteral("1 0 0")), QColor::fromRgbF(1, 0, 0, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QColor_fromVariant(c.value), c.expected);
    }

    Property p("c", "C", "vec4/color");
    ColorPropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    editor.setValue(QColor::fromRgbF(0, 0, 0, 0.3));
    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    editor.channelField(0)->setValue(0.5);
    EXPECT_EQ(changed.count(), 2);
    const QColor c = editor.value().value<QColor>();
    // QColor keeps its channels in 16 bits, so 0.5 comes back as roughly 0.50001 and needs a
    // tolerance.
    EXPECT_NEAR(c.redF(), 0.5, 1e-3);
    EXPECT_DOUBLE_EQ(c.alphaF(), 1.0);
    EXPECT_NEAR(editor.channelSlider(0)->realValue(), 0.5, 1e-4) << "the slider follows the field";

    // In integer mode the field shows 0.5 * 255 = 127.5, rounded to 128. Just the display changes,
    // so the signal count must stay where it was.
    editor.setInputColorAsInteger(true);
    EXPECT_EQ(editor.channelField(0)->text(), QStringLiteral("128"));
    EXPECT_EQ(changed.count(), 2);
    // Asking again returns the existing widget, so repeated calls do not build a second set of
    // controls.
    EXPECT_EQ(editor.widget(nullptr), w);
    delete w;
}

TEST(Transform2DEditor, MatrixConversions)
{
    QMatrix3x3 m;
    // The matrix holds inverse scales: the first column is divided by scale x, the second by scale
    // y. At 45 degrees m(0, 0) is cos 45 / 2 = 0.35355 and m(0, 1) is sin 45 / 0.5 = 1.41421.
    Transform2DPropertyEditor::XfrmToMatrix(0.1, -0.3, 45, 2, 0.5, m);
    // Listed row by row. The last row carries the offset: the centre 0.5 shifted by (0.1, -0.3) is
    // (0.6, 0.2), so element 6 is 0.5 - (0.6 * 0.35355 - 0.2 * 0.35355) = 0.35858.
    const float expected[9] = {0.35355f, 1.41421f, 0, -0.35355f, 1.41421f, 0, 0.35858f, -0.63137f, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(m(i / 3, i % 3), expected[i], 1e-4) << "element " << i;
    double ox, oy, rot, sx, sy;
    Transform2DPropertyEditor::MatrixToXfrm(m, &ox, &oy, &rot, &sx, &sy);
    EXPECT_NEAR(ox, 0.1, 1e-5);
    EXPECT_NEAR(oy, -0.3, 1e-5);
    EXPECT_NEAR(rot, 45.0, 1e-4);
    EXPECT_NEAR(sx, 2.0, 1e-5);
    EXPECT_NEAR(sy, 0.5, 1e-5);

    // Scaling works about the centre, not the origin: 0.5 - 0.5 / 2 = 0.25 and 0.5 - 0.5 / 4 =
    // 0.375.
    Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, 2, 4, m);
    EXPECT_FLOAT_EQ(m(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(m(2, 1), 0.375f);

    // Zero scales give finite numbers both ways.
    Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, 0, 1, m);
    EXPECT_TRUE(std::isfinite(m(0, 0)));
    // QMatrix3x3 starts as the identity, so clearing these two elements leaves a first column of
    // length zero, whose reciprocal would be an infinite scale x.
    QMatrix3x3 flat;
    flat(0, 0) = 0;
    flat(1, 0) = 0;
    Transform2DPropertyEditor::MatrixToXfrm(flat, &ox, &oy, &rot, &sx, &sy);
    EXPECT_TRUE(std::isfinite(sx) && std::isfinite(ox));
}

TEST(Transform2DEditor, CollapsibleScale)
{
    Property p("x", "Transform", "transform2D");
    p.setHint("xfrm_collapsible_scale", true);
    Transform2DPropertyEditor editor(&p);
    // The constructor itself writes this hint into the property, so it is there before widget() is
    // called.
    EXPECT_TRUE(p.hint("full_width").toBool());
    QWidget *w = editor.widget(nullptr);
    w->show();
    ASSERT_EQ(editor.rowCount(), 5);
    EXPECT_FALSE(editor.isScaleExpanded());
    // Row 4 is the second scale row. While it is folded away, row 3 stands for both scales and
    // carries the common label.
    EXPECT_FALSE(editor.rowField(4)->isVisible());
    EXPECT_EQ(editor.rowLabel(3)->text(), QStringLiteral("Scale:"));

    QMatrix3x3 m;
    Transform2DPropertyEditor::XfrmToMatrix(0, 0, 0, 2, 3, m);
    editor.setValue(QVariant::fromValue(m));
    EXPECT_TRUE(editor.isScaleExpanded()) << "two different scales open the rows";
    EXPECT_TRUE(editor.rowField(4)->isVisible());

    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    // Folding makes the scale uniform: y takes over x, so (2, 3) becomes (2, 2). The value really
    // changes, hence the signal.
    editor.scaleButton()->click();
    EXPECT_EQ(changed.count(), 1);
    double ox, oy, rot, sx, sy;
    Transform2DPropertyEditor::MatrixToXfrm(editor.value().value<QMatrix3x3>(), &ox, &oy, &rot, &sx, &sy);
    EXPECT_NEAR(sx, 2.0, 1e-4);
    EXPECT_NEAR(sy, 2.0, 1e-4);
    delete w;
}

TEST(VecEditor, SingleAndMultipleModes)
{
    Property p("v", "V", "vec3");
    p.setRange(0.0f, 1.0f);
    p.setHint("show_multiple_check", true);
    Vec3PropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    w->show();
    EXPECT_FALSE(editor.isMultiple());
    EXPECT_FALSE(editor.field(1)->isVisible());
    editor.setValue(QVector3D(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(editor.isMultiple());

    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    // In single mode the first field supplies all components, so 0.7 becomes (0.7, 0.7, 0.7).
    editor.field(0)->setValue(0.7);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.value().value<QVector3D>(), QVector3D(0.7f, 0.7f, 0.7f));

    // Different components force multiple mode, since one field could not show 0.2 and 0.3.
    editor.setValue(QVector3D(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(editor.isMultiple());
    EXPECT_TRUE(editor.field(2)->isVisible());
    EXPECT_EQ(editor.value().value<QVector3D>(), QVector3D(0.1f, 0.2f, 0.3f));

    // Back in single mode the first component counts for all three. The one signal counted below
    // still comes from typing 0.7.
    editor.multipleCheck()->click();
    EXPECT_FALSE(editor.field(1)->isVisible());
    EXPECT_EQ(editor.value().value<QVector3D>(), QVector3D(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(changed.count(), 1) << "switching modes reports nothing";

    // The text "1 2" has too few numbers for four components and gives the zero vector, not (1, 2,
    // 0, 0). The same text fills a QVector2D, as checked after the loop.
    const struct {
        const char *name;
        QVariant value;
        QVector4D expected;
    } forms[] = {
        {"colour", QVariant(QColor::fromRgbF(1, 0, 0, 0.5)), QVector4D(1, 0, 0, 0.5f)},
        {"text", QVariant(QStringLiteral("1 2")), QVector4D(0, 0, 0, 0)},
        {"float", QVariant(3.0f), QVector4D(3, 3, 3, 3)},
    };
    for (const auto &f : forms) {
        SCOPED_TRACE(f.name);
        const QVector4D v = QVector4D_fromVariant(f.value);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], f.expected[i], 1e-4) << "component " << i;
    }
    EXPECT_EQ(QVector2D_fromVariant(QStringLiteral("1 2")), QVector2D(1, 2));
    delete w;
}

TEST(TextureEditor, KeepsSelectionAcrossNewLists)
{
    Property p("t", "Texture", "texture");
    TexturePropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    auto choice = [](const QString &name) {
        TextureChoice c;
        c.name = name;
        return c;
    };
    editor.setTextures({choice("wood"), choice("steel")});
    auto *list = qobject_cast<QListWidget *>(w);
    list->setCurrentRow(1);
    EXPECT_EQ(editor.value().value<TextureChoice>().name, QStringLiteral("steel"));

    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    // The selection is carried over by name: "steel" moves from row 1 to row 0. Keeping the row
    // number would have landed on "glass". The choice itself is the same, so no signal is due.
    editor.setTextures({choice("steel"), choice("glass")});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(editor.value().isNull());
    list->setCurrentRow(1);
    // Drops whatever the move to "glass" recorded, so that the next count belongs to the new list
    // alone.
    changed.clear();
    editor.setTextures({choice("steel")});
    EXPECT_EQ(changed.count(), 1) << "the chosen texture went away";
    list->setCurrentRow(0);
    editor.setValue(QStringLiteral("paper"));
    EXPECT_EQ(list->currentRow(), 0) << "an unknown name changes nothing";
    editor.setTextures({choice("steel"), choice("glass")});
    // A plain name is enough to select a texture, although value() hands out a TextureChoice.
    editor.setValue(QStringLiteral("glass"));
    EXPECT_EQ(list->currentRow(), 1);
    delete w;
}

TEST(FilenameEditor, ShowingAFolderReportsNothing)
{
    Property p("f", "Folder", "filename");
    FilenamePropertyEditor editor(&p);
    QWidget *w = editor.widget(nullptr);
    QSignalSpy changed(&editor, &PropertyEditor::valueChanged);
    editor.setValue(QStringLiteral("/tmp/renders"));
    EXPECT_EQ(changed.count(), 0);
    editor.field()->lineEdit()->setText(QStringLiteral("/tmp/other"));
    // setText() does not emit editingFinished, so it is emitted by hand, as if the user had
    // pressed Enter or left the field.
    emit editor.field()->lineEdit()->editingFinished();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.value().toString(), QStringLiteral("/tmp/other"));
    delete w;
}

TEST(BooleanEditor, HintsApply)
{
    Property p("b", "Visible", "bool");
    p.setHint("boolean_hide_label", true);
    p.setHint("enabled", false);
    BooleanPropertyEditor editor(&p);
    auto *box = qobject_cast<QCheckBox *>(editor.widget(nullptr));
    EXPECT_EQ(box->text(), QString());
    EXPECT_FALSE(box->isEnabled());
    p.setHint("enabled", true);
    // The hint was changed in the Property after the widget was built; this call makes the editor
    // apply it to the existing check box.
    editor.propertyChanged();
    EXPECT_TRUE(box->isEnabled());
    delete box;
}
