#include "vkPropertyTestSupport.h"

#include <property/vkColorPropertyEditor.h>
#include <property/vkDoubleSpinBox.h>
#include <property/vkFloatPropertyEditor.h>
#include <property/vkIntegerPropertyEditor.h>
#include <property/vkPropertyEditor.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkPropertyValueTypes.h>
#include <property/vkStaticTextPropertyEditor.h>
#include <property/vkStringPropertyEditor.h>
#include <property/vkTextPropertyEditor.h>
#include <property/vkTexturePropertyEditor.h>

#include <vkColorWheel.h>

#include <common/vkTestSupport.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QVector4D>

#include <memory>
#include <vector>

using namespace Vostrek::PropertyUI;

namespace {

using PropertyList = std::vector<std::unique_ptr<Property>>;

Property *add(PropertyList &list, const QString &name, const QString &label, const QString &type)
{
    list.push_back(std::make_unique<Property>(name, label, type));
    return list.back().get();
}

QVector<Property *> pointers(const PropertyList &list)
{
    QVector<Property *> result;
    for (const auto &p : list)
        result.append(p.get());
    return result;
}

// Every editor type, in groups and tabs, as an effect or settings page
// would describe them.
PropertyList everyEditor()
{
    PropertyList list;
    add(list, "title", "", "static_text");
    add(list, "name", "Name", "string");
    add(list, "general", "General", "begin_group");
    Property *radius = add(list, "radius", "Radius", "float");
    radius->setRange(0.0, 1.0, 10.0);
    radius->setDefaultValue(0.5);
    Property *count = add(list, "count", "Count", "int");
    count->setRange(0, 10);
    Property *mix = add(list, "mix", "Mix", "percent");
    mix->setRange(0.0, 1.0);
    Property *exposure = add(list, "exposure", "Exposure", "float");
    exposure->setRange(0.0, 100.0);
    exposure->setHint("logarithmic_slider", true);
    add(list, "visible", "Visible", "bool");
    add(list, "general_end", "", "end_group");
    add(list, "line", "", "separator");
    add(list, "tabs", "", "begin_tab_group");
    add(list, "page1", "Colour", "tab");
    Property *colour = add(list, "colour", "Colour", "vec4/color");
    colour->setDefaultValue(QColor(Qt::red));
    Property *quality = add(list, "quality", "Quality", "int/enum");
    quality->setHint("display_values", QVariantList{"Low", "Medium", "High"});
    quality->setHint("values", QVariantList{10, 20, 30});
    Property *mode = add(list, "mode", "Mode", "int/enum");
    mode->setHint("display_values", QVariantList{"Add", "Multiply"});
    mode->setHint("widget", "radio_buttons");
    add(list, "page2", "Geometry", "tab");
    Property *offset = add(list, "offset", "Offset", "vec2");
    offset->setRange(-1.0f, 1.0f);
    Property *tint = add(list, "tint", "Tint", "vec3");
    tint->setRange(0.0f, 1.0f);
    tint->setHint("show_multiple_check", true);
    tint->setHint("show_sliders", true);
    Property *plane = add(list, "plane", "Plane", "vec4");
    plane->setRange(-1.0f, 1.0f);
    add(list, "xfrm", "Transform", "transform2D")->setHint("xfrm_collapsible_scale", true);
    add(list, "tabs_end", "", "end_tab_group");
    Property *size = add(list, "size", "Size", "ivec2/size");
    size->setHint("aspect_ratio", QSize(16, 9));
    Property *render = add(list, "render", "Render Size", "render_size");
    render->setHint("full_size", QSize(1920, 1080));
    render->setHint("aspect_ratio", QSize(16, 9));
    add(list, "format", "Format", "image_format");
    add(list, "texture", "Texture", "texture");
    add(list, "folder", "Folder", "filename");
    add(list, "preview", "Preview", "image");
    add(list, "notes", "Notes", "text");
    add(list, "fit", "Fit to Image", "action");
    add(list, "nothing", "Nothing", "void");
    add(list, "rgb", "RGB", "vec3/color");
    return list;
}

template <class T>
T *editorOf(PropertyEditorPanel &panel, const QString &type)
{
    QVector<PropertyEditor *> editors;
    panel.getEditors(editors, type);
    return editors.isEmpty() ? nullptr : qobject_cast<T *>(editors.first());
}

void focusIn(QWidget *w)
{
    QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &event);
}

void focusOut(QWidget *w)
{
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &event);
}

QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        properties = everyEditor();
        delegate.values.insert("radius", 0.25);
        delegate.values.insert("colour", QColor(0, 128, 255));
        delegate.values.insert("name", QStringLiteral("Lamp"));
        delegate.values.insert("title", QStringLiteral("Every editor"));
        delegate.values.insert("quality", 20);
        delegate.values.insert("tint", QVector3D(0.2f, 0.2f, 0.2f));
        delegate.values.insert("plane", QVector4D(0.1f, 0.2f, 0.3f, 0.4f));
        delegate.values.insert("size", QSize(1600, 900));
        delegate.values.insert("render", QSize(1920, 1080));
        ImageFormatDesc jpeg;
        jpeg.format = QStringLiteral("jpeg");
        jpeg.quality = 85;
        delegate.values.insert("format", QVariant::fromValue(jpeg));
        QImage preview(64, 40, QImage::Format_RGB32);
        preview.fill(QColor(200, 120, 40));
        delegate.values.insert("preview", preview);
        delegate.values.insert("folder", QStringLiteral("/tmp"));
        delegate.values.insert("notes", QStringLiteral("void main() {}"));
        delegate.values.insert("mix", 0.375);
        delegate.values.insert("count", 7);
        delegate.values.insert("exposure", 1.0);
        delegate.values.insert("visible", true);
        panel = std::make_unique<PropertyEditorPanel>(pointers(properties), &delegate, nullptr);
        panel->resize(520, 1400);
        panel->updateUI();
        panel->show();
    }

    PropertyList properties;
    RecordingDelegate delegate;
    std::unique_ptr<PropertyEditorPanel> panel;
};

} // namespace

TEST_F(PanelTest, EveryTypeWithAnEditorGetsOneAndTheRestAreSkipped)
{
    QVector<PropertyEditor *> all;
    panel->getEditors(all, QString());
    EXPECT_EQ(all.size(), int(properties.size()) - 2) << "void and vec3/color have no editor";
    QVector<PropertyEditor *> floats;
    panel->getEditors(floats, QStringLiteral("float"));
    ASSERT_EQ(floats.size(), 2);
    EXPECT_EQ(floats[0]->property()->name, QStringLiteral("radius"));
    for (const auto &c : delegate.changes)
        ADD_FAILURE() << "reported while showing values: " << c.name.toStdString();
    EXPECT_EQ(panel->findChildren<QTabWidget *>().size(), 1);
    EXPECT_EQ(panel->findChild<QTabWidget *>()->count(), 2);
}

TEST_F(PanelTest, RowLabelsCarryAColon)
{
    QStringList texts;
    for (QLabel *label : panel->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Radius:")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Name:")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Transform:"))) << "the transform editor takes a full row";
}

TEST_F(PanelTest, TypingInTheStringFieldReportsOnceOnReturn)
{
    auto *edit = editorOf<StringPropertyEditor>(*panel, "string")->editorWidget();
    auto *line = qobject_cast<QLineEdit *>(edit);
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("Desk"));
    EXPECT_TRUE(delegate.changes.isEmpty());
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(delegate.changes.size(), 1);
    EXPECT_EQ(delegate.changes[0].value.toString(), QStringLiteral("Desk"));
    EXPECT_EQ(delegate.changes[0].flags, IPropertyEditorDelegate::NoChangeFlags);
}

TEST_F(PanelTest, ClosingThePanelWithAFieldBeingEditedReportsNothing)
{
    QApplication::setActiveWindow(panel.get());
    auto *line = qobject_cast<QLineEdit *>(editorOf<StringPropertyEditor>(*panel, "string")->editorWidget());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("Desk"));
    ASSERT_TRUE(line->hasFocus());
    panel.reset();
    EXPECT_TRUE(delegate.changes.isEmpty());
}

TEST_F(PanelTest, FieldSequenceIsMergedUntilFocusLeaves)
{
    auto *radius = editorOf<FloatPropertyEditor>(*panel, "float");
    auto *count = editorOf<IntegerPropertyEditor>(*panel, "int");
    ASSERT_TRUE(radius && count);
    DoubleSpinBox *field = radius->field();
    focusIn(field);
    field->setValue(0.3);
    field->setValue(0.4);
    field->setValue(0.5);
    focusOut(field);
    field->setValue(0.6);
    EXPECT_EQ(delegate.flagsOf("radius"), (QVector<int>{0, 1, 1, 0}));
    EXPECT_DOUBLE_EQ(delegate.values.value("radius").toDouble(), 0.6);

    // Another editor's change in an open sequence ends it.
    delegate.changes.clear();
    focusIn(field);
    field->setValue(0.7);
    count->field()->setValue(3);
    field->setValue(0.8);
    EXPECT_EQ(delegate.flagsOf("radius"), (QVector<int>{0, 0}));
    EXPECT_EQ(delegate.flagsOf("count"), (QVector<int>{0}));
}

TEST_F(PanelTest, ReturnInAFieldSplitsTheSequence)
{
    auto *radius = editorOf<FloatPropertyEditor>(*panel, "float");
    QVector<QString> events;
    QObject::connect(radius, &PropertyEditor::startInteractiveChange, [&] { events << "start"; });
    QObject::connect(radius, &PropertyEditor::endInteractiveChange, [&] { events << "end"; });
    DoubleSpinBox *field = radius->field();
    focusIn(field);
    QTest::keyClick(field, Qt::Key_Return);
    focusOut(field);
    EXPECT_EQ(events, (QVector<QString>{"start", "end", "start", "end"}));
}

TEST_F(PanelTest, DraggingASliderGivesOneSequence)
{
    auto *count = editorOf<IntegerPropertyEditor>(*panel, "int");
    QSlider *slider = count->slider();
    ASSERT_NE(slider, nullptr);
    slider->setValue(0);
    delegate.changes.clear();
    const QPoint start = handleCentre(slider);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
    for (int dx = 20; dx <= 120; dx += 20)
        dragMove(slider, start + QPoint(dx, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(120, 0));

    const QVector<int> flags = delegate.flagsOf("count");
    ASSERT_GE(flags.size(), 2);
    EXPECT_EQ(flags.first(), 0);
    for (int i = 1; i < flags.size(); ++i)
        EXPECT_EQ(flags[i], 1) << "change " << i;
    EXPECT_GT(delegate.values.value("count").toInt(), 0);
    EXPECT_EQ(count->field()->value(), delegate.values.value("count").toInt()) << "the field follows the slider";
}

TEST_F(PanelTest, PickingAColourOnTheWheel)
{
    auto *colour = editorOf<ColorPropertyEditor>(*panel, "vec4/color");
    Vostrek::UI::ColorWheel *wheel = colour->colorWheel();
    ASSERT_NE(wheel, nullptr);
    panel->findChild<QTabWidget *>()->setCurrentIndex(0);
    delegate.changes.clear();
    const QPoint centre(wheel->width() / 2, wheel->height() / 2);
    QTest::mousePress(wheel, Qt::LeftButton, Qt::NoModifier, centre);
    dragMove(wheel, wheel->pointOfHueSaturation(0.0f, 0.5f).toPoint());
    dragMove(wheel, wheel->pointOfHueSaturation(0.0f, 1.0f).toPoint());
    QTest::mouseRelease(wheel, Qt::LeftButton, Qt::NoModifier, wheel->pointOfHueSaturation(0.0f, 1.0f).toPoint());

    const QVector<int> flags = delegate.flagsOf("colour");
    ASSERT_GE(flags.size(), 2);
    EXPECT_EQ(flags.first(), 0);
    EXPECT_EQ(flags.last(), 1);
    const QColor picked = delegate.values.value("colour").value<QColor>();
    EXPECT_GT(picked.redF(), 0.95);
    EXPECT_LT(picked.greenF(), 0.05) << "full saturation at hue 0 at the value the colour had";
    EXPECT_NEAR(picked.blueF(), 0.0, 0.05);
}

TEST_F(PanelTest, TogglingAGroupHidesItsRowsAndTellsTheDelegate)
{
    QCheckBox *group = nullptr;
    for (QCheckBox *box : panel->findChildren<QCheckBox *>())
        if (box->property("beginGroup").toBool())
            group = box;
    ASSERT_NE(group, nullptr);
    QWidget *radiusWidget = editorOf<FloatPropertyEditor>(*panel, "float")->editorWidget();
    EXPECT_TRUE(radiusWidget->isVisible());
    QTest::mouseClick(group, Qt::LeftButton, Qt::NoModifier, QPoint(6, group->height() / 2));
    ASSERT_EQ(delegate.changes.size(), 1);
    EXPECT_EQ(delegate.changes[0].name, QStringLiteral("general"));
    EXPECT_FALSE(delegate.changes[0].value.toBool());
    EXPECT_FALSE(radiusWidget->isVisible());
    EXPECT_TRUE(group->isVisible());
    group->click();
    EXPECT_TRUE(radiusWidget->isVisible());
}

TEST_F(PanelTest, SwitchingTabsReportsTheIndex)
{
    auto *tabs = panel->findChild<QTabWidget *>();
    tabs->setCurrentIndex(1);
    ASSERT_EQ(delegate.changes.size(), 1);
    EXPECT_EQ(delegate.changes[0].value.toInt(), 1);
}

TEST_F(PanelTest, SetToDefaultReachesTheDelegate)
{
    PropertyEditor *radius = editorOf<FloatPropertyEditor>(*panel, "float");
    const QPoint inside = radius->editorWidget()->geometry().center();
    EXPECT_EQ(panel->editorAt(inside), radius);
    radius->revertToDefaultValue();
    ASSERT_EQ(delegate.changes.size(), 1);
    EXPECT_DOUBLE_EQ(delegate.changes[0].value.toDouble(), 0.5);
    EXPECT_EQ(delegate.changes[0].flags, IPropertyEditorDelegate::NoChangeFlags);

    // Without a default nothing happens.
    PropertyEditor *count = editorOf<IntegerPropertyEditor>(*panel, "int");
    count->revertToDefaultValue();
    EXPECT_EQ(delegate.changes.size(), 1);
}

TEST_F(PanelTest, UpdatingHintsReachesNoDelegate)
{
    Property *count = editorOf<IntegerPropertyEditor>(*panel, "int")->property();
    count->setRange(0, 5);
    panel->updateProperty(count);
    EXPECT_TRUE(delegate.changes.isEmpty()) << "the value clamped from 7 to 5 is not passed on";
}

TEST_F(PanelTest, TypedNotesAreReportedAsOneSequence)
{
    auto *notes = editorOf<TextPropertyEditor>(*panel, "text");
    auto *edit = qobject_cast<QPlainTextEdit *>(notes->editorWidget());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("//"));
    focusOut(edit);
    EXPECT_EQ(delegate.flagsOf("notes"), (QVector<int>{0, 1}));
    EXPECT_EQ(delegate.values.value("notes").toString(), QStringLiteral("void main() {}//"));
}

TEST(PropertyEditorPanel, BadTabNestingWarnsAndStillBuilds)
{
    PropertyList list;
    add(list, "stray_end", "", "end_tab_group");
    add(list, "stray_tab", "Loose", "tab");
    add(list, "after", "After", "string");
    RecordingDelegate delegate;
    PropertyEditorPanel panel(pointers(list), &delegate, nullptr);
    QVector<PropertyEditor *> editors;
    panel.getEditors(editors, QString());
    EXPECT_EQ(editors.size(), 3);
}

TEST(PropertyEditorPanel, LaterRegistrationReplacesTheBuiltInEditor)
{
    PropertyEditorPanel::InitialiseRegistry();
    struct Custom : StaticTextPropertyEditor
    {
        using StaticTextPropertyEditor::StaticTextPropertyEditor;
        static PropertyEditor *Make(Property *p) { return new Custom(p); }
    };
    PropertyEditorRegistry::Instance().registerPropertyEditor("vec4/color", &Custom::Make);
    PropertyEditorPanel::InitialiseRegistry();
    Property colour("c", "C", "vec4/color");
    EXPECT_EQ(PropertyEditorRegistry::Instance().factory(&colour), &Custom::Make);
    Property shouting("c", "C", "VEC4/COLOR");
    EXPECT_EQ(PropertyEditorRegistry::Instance().factory(&shouting), nullptr);
    PropertyEditorRegistry::Instance().registerPropertyEditor("vec4/color", &ColorPropertyEditor::Factory);
}

// A picture of a panel with every editor, one PNG per tab, for a person to
// look at: in the test's artefact folder, or in VK_UI_SCREENSHOT_DIR.
TEST_F(PanelTest, Screenshot)
{
    auto *tabs = panel->findChild<QTabWidget *>();
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        panel->resize(520, panel->sizeHint().height());
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("property-panel-tab%1").arg(i + 1);
        EXPECT_FALSE(VkTest::saveScreenshot(panel.get(), name).isEmpty()) << name.toStdString();
    }
}
