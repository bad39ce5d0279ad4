/*
 * Drives the General and Textures settings pages, the dialog holding them and the sRGB colour
 * editor through their real widgets, then checks what they show, what reaches QSettings and how
 * open projects and textures react to OK. Small helpers find a widget by its property's name. The
 * fixture keeps two stores: a defaults file in a temporary folder and the application's own
 * QSettings, seeded with mostly different values so that a value read back tells where it came
 * from. Opening the preferences blocks, so a test queues its clicks with whenModal() first.
 * Settings, the editor registry and the texture budget outlive a test, which is why tests put them
 * back.
 */
#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkPromptRecorder.h"

#include "UI/common/vkSharedGLWidget.h"
#include "UI/shell/vkColorPropertyEditorSRGB.h"
#include "UI/shell/vkGeneralSettingsPage.h"
#include "UI/shell/vkSettingsDialog.h"
#include "UI/shell/vkTextureSettingsPage.h"
#include "UI/controller/vkProjectController.h"

#include "Model/passes/vkProjectTextureManager.h"

#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include "common/vkTestSupport.h"

#include <property/vkBooleanPropertyEditor.h>
#include <property/vkDoubleSpinBox.h>
#include <property/vkIntegerPropertyEditor.h>
#include <property/vkProperty.h>
#include <property/vkPropertyEditorPanel.h>
#include <property/vkStaticTextPropertyEditor.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGLContext>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QVector3D>

#include <functional>

using Prax::GeneralSettingsPage;
using Prax::TextureSettingsPage;
using Vostrek::PropertyUI::ColorPropertyEditorSRGB;
using Vostrek::PropertyUI::Property;
using Vostrek::PropertyUI::PropertyEditor;
using Vostrek::PropertyUI::PropertyEditorPanel;

namespace {

// Keys under [General] are read without a prefix, the others as section/key, for example
// autoSave/interval. Apart from display/inputSRGB, the values differ from those SetUp() stores as
// the user's: interval 60 here against 120 there.
const char kDefaultsText[] = "[General]\ndefaultRenderFolder=/renders\n"
                             "[autoSave]\nenabled=true\ninterval=60\n"
                             "[display]\ndisplaySRGB=true\ninputSRGB=false\n"
                             "[textureReferencing]\nautoReload=true\ndeepCompare=false\nenableOnImport=true\n"
                             "[textureCache]\noverrideSize=false\nramSizeMB=1024\ngpuSizeMB=512\n";

// Returns the first editor whose property has this name, or null when the panel has none. The two
// helpers below pass that null on.
PropertyEditor *editorOf(PropertyEditorPanel *panel, const QString &name)
{
    QVector<PropertyEditor *> editors;
    panel->getEditors(editors, QString());
    for (PropertyEditor *editor : editors) {
        if (editor->property()->name == name)
            return editor;
    }
    return nullptr;
}

// An editor's widget may be the check box itself or a container around it. The cast comes first
// because findChild() searches descendants and would miss the widget itself. Null means there is
// no such editor or no check box in it.
QCheckBox *checkBoxOf(PropertyEditorPanel *panel, const QString &name)
{
    PropertyEditor *editor = editorOf(panel, name);
    QWidget *widget = editor ? editor->editorWidget() : nullptr;
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return box;
    return widget ? widget->findChild<QCheckBox *>() : nullptr;
}

// qobject_cast turns a null editor into null as well, so an unknown name and an editor of another
// type both end in a null result.
QSpinBox *spinBoxOf(PropertyEditorPanel *panel, const QString &name)
{
    auto *editor = qobject_cast<Vostrek::PropertyUI::IntegerPropertyEditor *>(editorOf(panel, name));
    return editor ? editor->field() : nullptr;
}

// Runs the next modal dialog through body once it is up. Polls without
// blocking: whatever processes events before the dialog's own loop starts
// must not wait for it.
void whenModal(std::function<void(QWidget *)> body)
{
    // Lives on the heap because it must outlast this function, which returns before the dialog
    // exists. It keeps polling until a visible modal widget turns up, so arm it directly before
    // the call that opens the dialog.
    auto *poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, body] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before body runs, since body may process events and a live timer would then run
        // it a second time. Deletion is deferred because this lambda, with the captured body,
        // belongs to the timer's own connection and is still executing.
        poll->stop();
        poll->deleteLater();
        body(modal);
    });
    poll->start();
}

// Gives a test a private defaults file and known user settings. The seeds have autosave off, both
// sRGB switches off and the texture size override on, and the tests' first expectations and clicks
// rely on those states.
class PreferencesTest : public VkUITest::ApplicationWindowsTest
{
protected:
    void SetUp() override
    {
        ApplicationWindowsTest::SetUp();
        // A fatal failure here keeps the test body from running, so tests can use m_defaults
        // without checking it.
        ASSERT_TRUE(m_defaultsFolder.isValid());
        const QString path = m_defaultsFolder.filePath(QStringLiteral("defaults.ini"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kDefaultsText);
        // Closing flushes the text to disk, which has to happen before QSettings parses the file.
        file.close();
        m_defaults = std::make_unique<QSettings>(path, QSettings::IniFormat);
        // A default-constructed QSettings is the application's own store, shared by all such
        // instances in the process, so this local one may go away at the end of SetUp().
        QSettings settings;
        settings.setValue(QStringLiteral("defaultRenderFolder"), QStringLiteral("/mine"));
        settings.setValue(QStringLiteral("autoSave/enabled"), false);
        settings.setValue(QStringLiteral("autoSave/interval"), 120);
        settings.setValue(QStringLiteral("display/displaySRGB"), false);
        settings.setValue(QStringLiteral("display/inputSRGB"), false);
        settings.setValue(QStringLiteral("textureCache/overrideSize"), true);
        // Above the 32768 the RAM field normally allows, to make the Textures page widen its
        // range.
        settings.setValue(QStringLiteral("textureCache/ramSizeMB"), 65536);
        settings.setValue(QStringLiteral("textureCache/gpuSizeMB"), 256);
    }
    void TearDown() override
    {
        // A test that accepts the dialog can leave this key on, and ColorPropertyEditorSRGB
        // converts colours as long as it is.
        QSettings().setValue(QStringLiteral("display/inputSRGB"), false);
        ApplicationWindowsTest::TearDown();
    }

    // Declared before m_defaults so that it is destroyed after it: the QSettings can still sync
    // its file while the folder exists.
    QTemporaryDir m_defaultsFolder;
    std::unique_ptr<QSettings> m_defaults;
};

} // namespace

TEST(ColorPropertyEditorSRGB, ConvertsBetweenStoredLinearAndShownSRGBOnlyWhileTheSettingIsOn)
{
    Prax::ApplicationController *controller = VkTest::applicationController();
    ASSERT_TRUE(controller);
    // The flags select which directions a row checks. Above the linear segment, 0.2 encodes to
    // 1.055 * 0.2^(1/2.4) - 0.055 = 0.4845. Near black the curve is a straight line: 0.003 * 12.92
    // = 0.03876, and back, 0.04 / 12.92 = 0.003096.
    const struct {
        const char *name;
        float linear;
        float encoded;
        bool encodes;
        bool decodes;
    } cases[] = {
        {"grey 0.2", 0.2f, 0.4845f, true, true},
        {"linear segment", 0.003f, 0.03876f, true, false},
        {"decoded linearly", 0.0030960f, 0.04f, false, true},
        {"black", 0.0f, 0.0f, true, true},
        {"white", 1.0f, 1.0f, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encodes) {
            EXPECT_NEAR(ColorPropertyEditorSRGB::encode(c.linear), c.encoded, 5e-5);
        }
        if (c.decodes) {
            EXPECT_NEAR(ColorPropertyEditorSRGB::decode(c.encoded), c.linear, 5e-5);
        }
    }

    // Declared before the editor, which keeps a pointer to it, and therefore destroyed after it.
    Property property(QStringLiteral("color"), QStringLiteral("Color"), Vostrek::PropertyUI::kPropertyTypeColor);
    ColorPropertyEditorSRGB editor(&property);
    const QColor translucent = QColor::fromRgbF(0.2, 0.5, 0.8, 0.25);

    QSettings().setValue(QStringLiteral("display/inputSRGB"), false);
    editor.setValue(translucent);
    EXPECT_EQ(editor.value().value<QColor>(), translucent) << "off: unchanged, alpha included";

    // The same editor instance is used on purpose: it has to follow a change of the setting
    // without being rebuilt.
    QSettings().setValue(QStringLiteral("display/inputSRGB"), true);
    editor.setValue(QColor::fromRgbF(0.2, 0.2, 0.2, 0.25));
    // The qualified call bypasses the sRGB override and returns what the base editor holds, which
    // is the encoded colour on screen. The unqualified value() further down decodes it again. The
    // alpha of 0.25 that went in is 1.0 on both paths, whereas with the setting off it was kept.
    const QColor shown = editor.ColorPropertyEditor::value().value<QColor>();
    EXPECT_NEAR(shown.redF(), 0.4845, 1e-3);
    EXPECT_DOUBLE_EQ(shown.alphaF(), 1.0) << "shown opaque";
    const QColor stored = editor.value().value<QColor>();
    EXPECT_NEAR(stored.redF(), 0.2, 1e-4) << "back to the stored value";
    EXPECT_DOUBLE_EQ(stored.alphaF(), 1.0);

    // A vector is accepted as input, but value() answers with a QColor, so the type does not
    // survive the round trip. Green goes 0.25 to about 0.537 on screen and back to 0.25.
    editor.setValue(QVariant::fromValue(QVector3D(0.5f, 0.25f, 1.0f)));
    const QVariant fromVector = editor.value();
    EXPECT_EQ(fromVector.userType(), int(QMetaType::QColor));
    EXPECT_NEAR(fromVector.value<QColor>().greenF(), 0.25, 1e-4);
    EXPECT_DOUBLE_EQ(fromVector.value<QColor>().alphaF(), 1.0) << "a 3-vector comes back opaque";
    // This is a plain TEST without the fixture's TearDown(), so it has to switch the stored
    // setting off itself.
    QSettings().setValue(QStringLiteral("display/inputSRGB"), false);
}

TEST(ColorPropertyEditorSRGB, APanelsColourFieldShowsTheEncodedValueAndStoresTheLinearOne)
{
    ASSERT_TRUE(VkTest::applicationController());
    // Stands in for the model behind a panel: it keeps one colour in memory, so the test can see
    // exactly which value the editor passes down.
    struct Delegate : Vostrek::PropertyUI::IPropertyEditorDelegate
    {
        QColor colour = QColor::fromRgbF(0.2, 0.2, 0.2, 1.0);
        void setValue(Property *, const QVariant &value, ChangeFlags) override { colour = value.value<QColor>(); }
        QVariant value(Property *) override { return colour; }
    } delegate;
    // As main does: the built-in editors first, then ours over them.
    PropertyEditorPanel::InitialiseRegistry();
    auto &registry = Vostrek::PropertyUI::PropertyEditorRegistry::Instance();
    // Replaces the built-in colour editor for this type. It has to happen before the panel is
    // built, because the panel gets its editors from the registry.
    registry.registerPropertyEditor(Vostrek::PropertyUI::kPropertyTypeColor, [](Property *property) -> PropertyEditor * {
        return new ColorPropertyEditorSRGB(property);
    });
    QSettings().setValue(QStringLiteral("display/inputSRGB"), true);
    Property property(QStringLiteral("color"), QStringLiteral("Color"), Vostrek::PropertyUI::kPropertyTypeColor);
    {
        // The inner block destroys the panel and its editors before the setting and the registry
        // entry are put back, and while the property and delegate they point to still exist.
        PropertyEditorPanel panel({&property}, &delegate, nullptr);
        panel.updateUI();
        auto *editor = qobject_cast<ColorPropertyEditorSRGB *>(editorOf(&panel, QStringLiteral("color")));
        ASSERT_TRUE(editor) << "the registered editor is used";
        EXPECT_NEAR(editor->channelField(0)->value(), 0.4845, 5e-4);
        // The number goes in as shown, encoded; the delegate must hold its decoded form, 0.2 and
        // not 0.4845.
        editor->channelField(1)->setValue(0.4845);
        EXPECT_NEAR(delegate.colour.greenF(), 0.2, 1e-3);
    }
    QSettings().setValue(QStringLiteral("display/inputSRGB"), false);
    // The registry is a process-wide singleton, so the built-in factory is restored for whatever
    // builds a panel later.
    registry.registerPropertyEditor(Vostrek::PropertyUI::kPropertyTypeColor,
                                    &Vostrek::PropertyUI::ColorPropertyEditor::Factory);
}

TEST_F(PreferencesTest, PagesShowTheStoredValuesAndWidenARangeToFitThem)
{
    // The pages are given the defaults file, yet after initialize() they show the user's store:
    // interval 120, not 60.
    GeneralSettingsPage general(m_defaults.get());
    TextureSettingsPage textures(m_defaults.get());
    general.initialize();
    textures.initialize();
    general.show();
    textures.show();
    PropertyEditorPanel *panel = general.panel();
    ASSERT_TRUE(checkBoxOf(panel, QStringLiteral("autoSave/enabled")));
    EXPECT_FALSE(checkBoxOf(panel, QStringLiteral("autoSave/enabled"))->isChecked());
    EXPECT_EQ(spinBoxOf(panel, QStringLiteral("autoSave/interval"))->value(), 120);
    EXPECT_FALSE(spinBoxOf(panel, QStringLiteral("autoSave/interval"))->isEnabled());

    QSpinBox *ram = spinBoxOf(textures.panel(), QStringLiteral("textureCacheRamSizeMB"));
    QSpinBox *gpu = spinBoxOf(textures.panel(), QStringLiteral("textureCacheGpuSizeMB"));
    ASSERT_TRUE(ram && gpu);
    EXPECT_EQ(ram->minimum(), 128);
    // The stored 65536 exceeds the usual maximum of 32768, so the range grows to hold it instead
    // of clamping the user's value. The GPU size of 256 lies within 128 to 4096 and leaves its
    // range alone.
    EXPECT_EQ(ram->maximum(), 65536) << "widened to the stored value";
    EXPECT_EQ(ram->value(), 65536);
    EXPECT_EQ(gpu->minimum(), 128);
    EXPECT_EQ(gpu->maximum(), 4096);
    EXPECT_EQ(gpu->value(), 256);
    EXPECT_TRUE(ram->isEnabled());

    // No keys at all: everything off, the sizes disabled and their ranges
    // reaching down to 0.
    QSettings empty(m_defaultsFolder.filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
    // load() takes the store to read from, here one without keys. Missing sizes count as 0, which
    // pulls the minimum from 128 down to 0, and the RAM maximum falls back from 65536 to 32768:
    // the range is worked out anew for a load, not kept from the previous one. The widgets are
    // checked after refreshEditors().
    general.load(empty);
    textures.load(empty);
    general.refreshEditors();
    textures.refreshEditors();
    EXPECT_FALSE(checkBoxOf(panel, QStringLiteral("display/inputSRGB"))->isChecked());
    EXPECT_FALSE(spinBoxOf(panel, QStringLiteral("autoSave/interval"))->isEnabled());
    for (const char *name : {"enableOnImport", "autoReload", "deepCompare", "textureCacheOverrideSize"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(checkBoxOf(textures.panel(), QLatin1String(name)));
        EXPECT_FALSE(checkBoxOf(textures.panel(), QLatin1String(name))->isChecked());
    }
    EXPECT_FALSE(ram->isEnabled());
    EXPECT_FALSE(gpu->isEnabled());
    EXPECT_EQ(textures.ramSizeProperty()->minValue.toUInt(), 0u);
    EXPECT_EQ(textures.ramSizeProperty()->maxValue.toUInt(), 32768u);
    EXPECT_EQ(textures.gpuSizeProperty()->minValue.toUInt(), 0u);
    EXPECT_EQ(textures.gpuSizeProperty()->maxValue.toUInt(), 4096u);
}

TEST_F(PreferencesTest, CheckBoxesEnableTheirEditorsAtOnceAndWriteNothing)
{
    GeneralSettingsPage general(m_defaults.get());
    TextureSettingsPage textures(m_defaults.get());
    general.initialize();
    textures.initialize();
    general.show();
    textures.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&textures, VkTest::kExposeTimeoutMs));

    QCheckBox *autoSave = checkBoxOf(general.panel(), QStringLiteral("autoSave/enabled"));
    // The click aims at the indicator near the left edge. A check box can be wider than its
    // clickable part, so the default click at the centre might miss it.
    QTest::mouseClick(autoSave, Qt::LeftButton, Qt::NoModifier, QPoint(6, autoSave->height() / 2));
    EXPECT_TRUE(spinBoxOf(general.panel(), QStringLiteral("autoSave/interval"))->isEnabled());

    // Looks the label up afresh on each call. The "no label" text makes a missing label fail the
    // comparison with an empty string below instead of passing as a cleared warning.
    auto warning = [&textures] {
        PropertyEditor *editor = editorOf(textures.panel(), QStringLiteral("memorySizeWarning"));
        QWidget *widget = editor ? editor->editorWidget() : nullptr;
        auto *label = qobject_cast<QLabel *>(widget);
        if (!label && widget)
            label = widget->findChild<QLabel *>();
        return label ? label->text() : QStringLiteral("no label");
    };
    EXPECT_EQ(warning(), QStringLiteral("Warning : Setting these values too high may result in instability."));
    QCheckBox *override = checkBoxOf(textures.panel(), QStringLiteral("textureCacheOverrideSize"));
    // The override is seeded on, so this first click turns it off, which disables both sizes and
    // clears the warning. The second click brings them back.
    QTest::mouseClick(override, Qt::LeftButton, Qt::NoModifier, QPoint(6, override->height() / 2));
    EXPECT_FALSE(spinBoxOf(textures.panel(), QStringLiteral("textureCacheRamSizeMB"))->isEnabled());
    EXPECT_FALSE(spinBoxOf(textures.panel(), QStringLiteral("textureCacheGpuSizeMB"))->isEnabled());
    EXPECT_EQ(warning(), QString());
    QTest::mouseClick(override, Qt::LeftButton, Qt::NoModifier, QPoint(6, override->height() / 2));
    EXPECT_TRUE(spinBoxOf(textures.panel(), QStringLiteral("textureCacheGpuSizeMB"))->isEnabled());
    EXPECT_FALSE(warning().isEmpty());

    QSettings settings;
    // The box has been checked by now, while the store still holds the seeded false.
    EXPECT_FALSE(settings.value(QStringLiteral("autoSave/enabled")).toBool()) << "nothing written before OK";
    EXPECT_TRUE(settings.value(QStringLiteral("textureCache/overrideSize")).toBool());
}

TEST_F(PreferencesTest, CancelWritesNothingOkWritesEveryKeySignalsOnceAndRestartsAutosave)
{
    // Works on a copy because autosave writes its file next to the project.
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    ASSERT_TRUE(m_app->openFile(chair));
    Prax::ProjectController *controller = VkUITest::projectWindows().last()->controller();
    EXPECT_EQ(controller->autoSaveTimerId, -1) << "autosave was off";
    QSignalSpy display(m_app, &Prax::ApplicationController::displaySRGBChanged);
    QSignalSpy input(m_app, &Prax::ApplicationController::inputSRGBChanged);
    QSettings().setValue(QStringLiteral("textureCache/ramSizeMB"), 2048);

    // Cancel after changing a value.
    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<Vostrek::UI::SettingsDialog *>(modal);
        ASSERT_TRUE(dialog);
        auto *general = qobject_cast<GeneralSettingsPage *>(dialog->pageStack()->currentWidget());
        ASSERT_TRUE(general) << "the General page comes first";
        // 7 differs from both the stored 120 and the default 60, so a value leaking through Cancel
        // would be noticed.
        spinBoxOf(general->panel(), QStringLiteral("autoSave/interval"))->setValue(7);
        dialog->button(QDialogButtonBox::Cancel)->click();
    });
    // Returns once the queued body has closed the dialog, so the checks after it see the final
    // state.
    m_app->showPreferences();
    EXPECT_EQ(QSettings().value(QStringLiteral("autoSave/interval")).toInt(), 120);
    EXPECT_EQ(display.size(), 0);
    EXPECT_EQ(input.size(), 0);
    EXPECT_EQ(controller->autoSaveTimerId, -1);

    // Interval 5 s, auto-save and sRGB input on, OK.
    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<Vostrek::UI::SettingsDialog *>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->categoryList()->count(), 2);
        EXPECT_EQ(dialog->categoryList()->item(1)->text(), QStringLiteral("Textures"));
        auto *general = qobject_cast<GeneralSettingsPage *>(dialog->pageStack()->widget(0));
        QCheckBox *enabled = checkBoxOf(general->panel(), QStringLiteral("autoSave/enabled"));
        QTest::mouseClick(enabled, Qt::LeftButton, Qt::NoModifier, QPoint(6, enabled->height() / 2));
        spinBoxOf(general->panel(), QStringLiteral("autoSave/interval"))->setValue(5);
        QCheckBox *srgb = checkBoxOf(general->panel(), QStringLiteral("display/inputSRGB"));
        QTest::mouseClick(srgb, Qt::LeftButton, Qt::NoModifier, QPoint(6, srgb->height() / 2));
        // Changing the category swaps the visible page; the edits made on General must survive
        // that and still be written by OK.
        dialog->categoryList()->setCurrentRow(1);
        VkTest::saveScreenshot(dialog, QStringLiteral("preferences-textures"));
        dialog->categoryList()->setCurrentRow(0);
        VkTest::saveScreenshot(dialog, QStringLiteral("preferences-general"));
        dialog->button(QDialogButtonBox::Ok)->click();
    });
    m_app->showPreferences();
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("autoSave/interval")).toInt(), 5);
    EXPECT_TRUE(settings.value(QStringLiteral("autoSave/enabled")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("display/inputSRGB")).toBool());
    // A key nobody touched is written back with the user's value, not with /renders from the
    // defaults file.
    EXPECT_EQ(settings.value(QStringLiteral("defaultRenderFolder")).toString(), QStringLiteral("/mine"));
    EXPECT_FALSE(settings.value(QStringLiteral("display/displaySRGB")).toBool()) << "written back as loaded";
    // display/displaySRGB stayed false, yet its signal is expected: OK announces both settings
    // once, whether or not they changed.
    EXPECT_EQ(display.size(), 1);
    EXPECT_EQ(input.size(), 1);
    EXPECT_TRUE(m_app->inputSRGB());
    EXPECT_NE(controller->autoSaveTimerId, -1) << "the timer restarted from the new settings";

    // The next edit is autosaved within the new interval.
    const QString autoSave = chair + QStringLiteral("~tmp");
    // The file must be absent beforehand, or its appearance would not prove that the edit below
    // triggered the autosave.
    EXPECT_FALSE(QFileInfo::exists(autoSave));
    // An empty command changes no data, but pushing it takes the undo stack out of its clean
    // state, which is enough to count as an edit.
    controller->undoStack->push(new QUndoCommand(QStringLiteral("Change Something")));
    // Waiting runs the event loop, which lets the autosave timer fire. 8 s leaves 3 s of slack
    // over the 5 s interval.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(autoSave); }, 8000));
}

// OK re-renders every open project without making it modified: a project
// nobody edited closes without a question, an edited one stays modified.
TEST_F(PreferencesTest, OkRendersOpenProjectsWithoutMarkingThemModified)
{
    const QString chair = copyProject(QStringLiteral("Chair.pxi"));
    ASSERT_TRUE(m_app->openFile(chair));
    Prax::ProjectWindow *window = VkUITest::projectWindows().last();
    Prax::ProjectController *controller = window->controller();
    ASSERT_FALSE(controller->isModified());
    // Created after the project is open, so it counts the signals caused by OK and none from
    // loading.
    QSignalSpy rendered(controller, &Prax::ProjectController::projectChanged);

    // Queues the OK click, then opens the dialog; it returns after the dialog has closed.
    const auto acceptPreferences = [this] {
        whenModal([](QWidget *modal) {
            auto *dialog = qobject_cast<Vostrek::UI::SettingsDialog *>(modal);
            ASSERT_TRUE(dialog);
            dialog->button(QDialogButtonBox::Ok)->click();
        });
        m_app->showPreferences();
    };
    acceptPreferences();
    EXPECT_GE(rendered.size(), 1) << "the project was rendered again";
    EXPECT_FALSE(controller->isModified());
    EXPECT_FALSE(window->isWindowModified());

    // An edit before OK stays an edit.
    controller->undoStack->push(new QUndoCommand(QStringLiteral("Change Something")));
    acceptPreferences();
    EXPECT_TRUE(controller->isModified());
    // Undoing the single edit must make the project clean again. That fails if OK pushed a command
    // of its own or moved the stack's clean mark.
    controller->undoStack->undo();
    EXPECT_FALSE(controller->isModified());

    // Has to exist before close() to catch a question the window might ask. The titles are
    // collected so that a failure prints them.
    VkTest::PromptRecorder prompts;
    EXPECT_TRUE(window->close());
    QStringList asked;
    for (const Prax::MessageRequest &request : prompts.messages)
        asked.append(request.title);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
}

TEST_F(PreferencesTest, RestoreDefaultsThenOkWritesTheDefaultsFilesValues)
{
    QSignalSpy display(m_app, &Prax::ApplicationController::displaySRGBChanged);
    // Built by hand and shown without blocking, so its buttons can be clicked directly and
    // whenModal() is not needed.
    Vostrek::UI::SettingsDialog dialog;
    dialog.addPage(new GeneralSettingsPage(m_defaults.get()), true);
    dialog.addPage(new TextureSettingsPage(m_defaults.get()), true);
    dialog.show();
    // Loads the defaults into the editors while the store keeps the user's values. Autosave is on
    // in the defaults and off in the store, so the checked box below shows the two apart.
    dialog.button(QDialogButtonBox::RestoreDefaults)->click();
    EXPECT_FALSE(QSettings().value(QStringLiteral("display/displaySRGB")).toBool()) << "nothing written yet";
    auto *general = qobject_cast<GeneralSettingsPage *>(dialog.pageStack()->widget(0));
    EXPECT_TRUE(checkBoxOf(general->panel(), QStringLiteral("autoSave/enabled"))->isChecked());
    dialog.button(QDialogButtonBox::Ok)->click();

    QSettings settings;
    // Compared as text, because a QSettings value may come back as a bool, a number or a string;
    // toString() gives "true" or "60" in each case.
    const struct {
        const char *key;
        const char *value;
    } expected[] = {
        {"defaultRenderFolder", "/renders"},
        {"autoSave/enabled", "true"},
        {"autoSave/interval", "60"},
        {"display/displaySRGB", "true"},
        {"display/inputSRGB", "false"},
        {"textureReferencing/autoReload", "true"},
        {"textureReferencing/deepCompare", "false"},
        {"textureReferencing/enableOnImport", "true"},
        {"textureCache/overrideSize", "false"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(settings.value(QLatin1String(e.key)).toString(), QLatin1String(e.value));
    }
    // This dialog did not come from showPreferences(), so the signal must result from accepting
    // the pages themselves.
    EXPECT_EQ(display.size(), 1);
}

TEST_F(PreferencesTest, OkOnTheTexturesPageMovesTexturesOutOfTheGpuWithTheSharedContextCurrent)
{
    // 2 MB, unlocked in GPU memory: the first candidate once the budget is
    // 1 MB.
    QImage image(1024, 512, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    // Declared outside the block because it is inspected later, but filled inside it, since
    // uploading the image needs a current GL context.
    OpenGL::Texture texture;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        texture = OpenGL::Texture(QStringLiteral("preferences"), image);
    }
    // The baseline: the texture starts outside RAM, so finding it there later means it was moved.
    ASSERT_FALSE(texture.data()->isInRam());
    QVector<const QGLContext *> contexts;
    // Other textures may be evicted too, so the observer records the context for this one alone.
    // It captures locals by reference and therefore has to be removed before the test returns.
    OpenGL::setTextureEvictionObserver([&](const OpenGL::TextureData *evicted) {
        if (evicted == texture.data())
            contexts.append(QGLContext::currentContext());
    });
    // The seeded GPU size is 256 MB, in which a texture of 1024 * 512 * 4 bytes = 2 MB would fit.
    // The variable is what brings the budget down to 1 MB and forces the move.
    qputenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB", "1");
    // As between a viewer's paints: no context of the share group current.
    if (auto *current = const_cast<QGLContext *>(QGLContext::currentContext()))
        current->doneCurrent();

    whenModal([](QWidget *modal) {
        auto *dialog = qobject_cast<Vostrek::UI::SettingsDialog *>(modal);
        ASSERT_TRUE(dialog);
        dialog->button(QDialogButtonBox::Ok)->click();
    });
    m_app->showPreferences();

    OpenGL::setTextureEvictionObserver({});
    qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
    // Read before the steps below, which touch the cache and the texture again and could change
    // the answer.
    const bool moved = texture.data()->isInRam();
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // With the variable gone, the manager has to work out its budget again, or the 1 MB limit
        // would stay in force for later tests.
        Prax::ProjectTextureManager::Instance()->updateTextureCacheMaxSize();
        EXPECT_EQ(texture.toImage(), image) << "the pixels read back while moving out";
        // Drops the texture while the shared context is current, instead of leaving its release to
        // the destructor at the end of the test.
        texture = OpenGL::Texture();
    }
    // The test gave up the current context earlier, so one is made current again here, ahead of
    // the assertion that can return early.
    sharedGLWidget()->makeCurrent();
    EXPECT_TRUE(moved);
    // One entry means the texture was moved exactly once; the next check needs it to exist.
    ASSERT_EQ(contexts.size(), 1);
    EXPECT_EQ(contexts.first(), sharedGLContext());
}
