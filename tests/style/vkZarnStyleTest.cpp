/*
 * Loads the style plug-in at run time and checks the style it creates, first through direct calls
 * (palette, hints, polish and unpolish) and at the end on a real window of widgets. Each test gets
 * a new style from the fixture, while the plug-in instance, the application and its style sheet
 * are shared by the whole process. Order therefore matters: the test for the one-time sheet needs
 * an application that no style of this plug-in has polished yet, and the sample window test hands
 * its style to the application for good. Tests that change the application's sheet clear it again
 * before they end.
 */
#include "vkStylePluginSupport.h"

#include "common/vkTestSupport.h"

#include <vkLogSlider.h>
#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

const char kSheetUrl[] = "file:///:/Resources/ZarnStyle/stylesheet.css";
const char kSheetResource[] = ":/Resources/ZarnStyle/stylesheet.css";

// Global because a Qt message handler is a plain function pointer and cannot carry state of its
// own.
QStringList g_qtWarnings;

// While this handler is installed it replaces Qt's own output, so a message it keeps shows up only
// in g_qtWarnings and one it drops is not printed anywhere.
void recordQtWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's own notices are not about the sheet.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("This plugin does not support")))
        g_qtWarnings << message;
}

// Counts the mouse presses that get past the filters installed after it.
class PressRecorder : public QObject
{
public:
    int presses = 0;

protected:
    // Qt calls event filters in reverse order of installation, and one that returns true ends the
    // delivery. A recorder installed first is asked last, so a press that a later filter swallows
    // is not counted here.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False lets the event go on to the widget, so that counting does not change what is being
        // tested.
        return false;
    }
};

class ZarnStyleTest : public ::testing::Test
{
protected:
    // A fatal failure in here keeps the test body from running, so the bodies may use plugin and
    // style without checking for null.
    void SetUp() override
    {
        QString error;
        plugin = VkTest::zarnPlugin(&error);
        ASSERT_NE(plugin, nullptr) << error.toStdString();
        style.reset(plugin->create(QStringLiteral("zarn")));
        ASSERT_NE(style, nullptr);
    }

    // Belongs to the static plug-in loader, which hands out the same instance for every test, so
    // it must not be deleted here.
    QStylePlugin *plugin = nullptr;
    // Widgets do not take ownership of a style set on them. Those in the test bodies are locals
    // and die before this member does, so none outlives its style.
    std::unique_ptr<QStyle> style;
};

TEST_F(ZarnStyleTest, PluginOffersOnlyItsKeyInAnyCase)
{
    // The keys come from the JSON built into the plug-in, which Qt's style factory matches names
    // against. They have to agree with what create() accepts, and the table below checks that
    // side.
    const QJsonObject metaData = VkTest::zarnPluginLoader().metaData().value(QStringLiteral("MetaData")).toObject();
    EXPECT_EQ(metaData.value(QStringLiteral("Keys")).toArray(), QJsonArray{QStringLiteral("zarn")});

    // Case is ignored but nothing else is: "zArN" gives a style, while "zarn " with its trailing
    // space, the empty key and the names of other styles give null.
    const struct {
        const char *key;
        bool isCreated;
    } cases[] = {{"zarn", true}, {"ZARN", true}, {"Zarn", true}, {"zArN", true},
                 {"fusion", false}, {"", false}, {"zarn ", false}, {"windows", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        std::unique_ptr<QStyle> created(plugin->create(QLatin1String(c.key)));
        EXPECT_EQ(created != nullptr, c.isCreated);
    }
}

// Start-up finds the style by name in the bundle's plug-in folder.
TEST_F(ZarnStyleTest, StyleFactoryFindsItInTheBundlePluginFolder)
{
    // The factory searches the "styles" folder below each library path, so the path has to be
    // added before the keys are read. It stays added for the rest of the process.
    QCoreApplication::addLibraryPath(QStringLiteral(VK_QT_PLUGINS_DIR));
    EXPECT_TRUE(QStyleFactory::keys().contains(QStringLiteral("zarn"), Qt::CaseInsensitive)) << QStyleFactory::keys().join(' ').toStdString();
    std::unique_ptr<QStyle> created(QStyleFactory::create(QStringLiteral("Zarn")));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->objectName(), QStringLiteral("zarn"));
    // The orange highlight shows that the style found is the plug-in's own and not another one
    // under its name.
    EXPECT_EQ(created->standardPalette().color(QPalette::Highlight), QColor(247, 147, 30));
}

TEST_F(ZarnStyleTest, IsAProxyOverFusion)
{
    auto *proxy = qobject_cast<QProxyStyle *>(style.get());
    ASSERT_NE(proxy, nullptr);
    // Compared by class name because QFusionStyle is private to Qt and has no public header to
    // cast with.
    EXPECT_STREQ(proxy->baseStyle()->metaObject()->className(), "QFusionStyle");
}

TEST_F(ZarnStyleTest, PaletteTable)
{
    const QColor text(200, 200, 200);
    const QColor disabledText(120, 120, 120);
    // There is no inactive column: the loop expects the active colour for the inactive group too,
    // so a window that loses focus keeps its colours.
    const struct {
        const char *name;
        QPalette::ColorRole role;
        QColor active;
        QColor disabled;
    } rows[] = {
        {"Button", QPalette::Button, QColor(96, 96, 96), QColor(96, 96, 96)},
        {"Base", QPalette::Base, QColor(55, 55, 55), QColor(55, 55, 55)},
        {"AlternateBase", QPalette::AlternateBase, QColor(45, 45, 45), QColor(45, 45, 45)},
        {"Highlight", QPalette::Highlight, QColor(247, 147, 30), QColor(247, 147, 30)},
        {"HighlightedText", QPalette::HighlightedText, QColor(30, 30, 30), QColor(30, 30, 30)},
        {"Text", QPalette::Text, text, disabledText},
        {"WindowText", QPalette::WindowText, text, disabledText},
        {"BrightText", QPalette::BrightText, text, disabledText},
        {"ButtonText", QPalette::ButtonText, text, disabledText},
        // Not set by the style: what Qt derives from the button grey.
        {"Window", QPalette::Window, QPalette(QColor(48, 48, 48)).color(QPalette::Active, QPalette::Window),
         QPalette(QColor(48, 48, 48)).color(QPalette::Disabled, QPalette::Window)},
    };

    // Starts from white so that a role polish() fails to set shows up: it would keep a colour
    // derived from white and differ from the standard palette.
    QPalette polished(Qt::white);
    style->polish(polished);
    const QPalette standard = style->standardPalette();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(standard.color(QPalette::Active, row.role), row.active);
        EXPECT_EQ(standard.color(QPalette::Inactive, row.role), row.active);
        EXPECT_EQ(standard.color(QPalette::Disabled, row.role), row.disabled);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(polished.color(group, row.role), standard.color(group, row.role));
    }
}

TEST_F(ZarnStyleTest, StyleHints)
{
    QStyleOptionComboBox plainCombo;
    plainCombo.editable = false;
    QStyleOptionComboBox editableCombo;
    editableCombo.editable = true;
    QStyleOptionButton button;
    // The combo popup answer depends on the option passed in. It is 1 only for a combo box option
    // that is not editable; a null option or one of another type, such as the button's, must give
    // 0 and not be read as a combo box.
    const struct {
        const char *name;
        QStyle::StyleHint hint;
        const QStyleOption *option;
        int answer;
    } rows[] = {
        {"combo popup without option", QStyle::SH_ComboBox_Popup, nullptr, 0},
        {"combo popup, plain combo", QStyle::SH_ComboBox_Popup, &plainCombo, 1},
        {"combo popup, editable combo", QStyle::SH_ComboBox_Popup, &editableCombo, 0},
        {"combo popup, button option", QStyle::SH_ComboBox_Popup, &button, 0},
        {"tool button popup delay", QStyle::SH_ToolButton_PopupDelay, nullptr, 200},
        {"dialog button layout", QStyle::SH_DialogButtonLayout, nullptr, 1},
        {"sub-menu popup delay", QStyle::SH_Menu_SubMenuPopupDelay, nullptr, 1},
        {"etch disabled text", QStyle::SH_EtchDisabledText, nullptr, 0},
        {"dither disabled text", QStyle::SH_DitherDisabledText, nullptr, 0},
        {"form label alignment", QStyle::SH_FormLayoutLabelAlignment, nullptr, int(Qt::AlignRight)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(style->styleHint(row.hint, row.option), row.answer);
    }

    // Every other hint is Fusion's.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // A sample of hints, compared with a fresh Fusion style instead of fixed numbers, so the test
    // follows the defaults of the Qt it runs with.
    for (auto hint : {QStyle::SH_ScrollBar_MiddleClickAbsolutePosition, QStyle::SH_Slider_AbsoluteSetButtons,
                      QStyle::SH_ItemView_ActivateItemOnSingleClick, QStyle::SH_Widget_Animation_Duration})
        EXPECT_EQ(style->styleHint(hint), fusion->styleHint(hint)) << int(hint);
}

// The first real polish of an application sets the sheet; nothing after it
// does, so a sheet the application set later stays.
TEST_F(ZarnStyleTest, StyleSheetIsSetOncePerProcess)
{
    // The style sets its sheet once per process, so this has to be the first real polish. If an
    // earlier test had already made the application use the style, the sheet would not be set
    // again below.
    ASSERT_TRUE(qApp->styleSheet().isEmpty());
    // The cast picks the overload, since a bare nullptr fits both the widget and the application
    // version. A null application must not use up the one time, which the next polish proves by
    // still setting the sheet.
    style->polish(static_cast<QApplication *>(nullptr));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());

    style->polish(qApp);
    EXPECT_EQ(qApp->styleSheet(), QLatin1String(kSheetUrl));

    const QString replaced = QStringLiteral("QWidget { color: red; }");
    qApp->setStyleSheet(replaced);
    style->polish(qApp);
    EXPECT_EQ(qApp->styleSheet(), replaced);
    // A second style object must not set the sheet either, so the memory of having done it has to
    // be shared by all instances and not kept in each.
    std::unique_ptr<QStyle> second(plugin->create(QStringLiteral("zarn")));
    second->polish(qApp);
    EXPECT_EQ(qApp->styleSheet(), replaced);
    qApp->setStyleSheet(QString());
}

// Every image the sheet names is compiled into the plug-in and readable.
TEST_F(ZarnStyleTest, SheetImagesAreInThePlugin)
{
    // The resource exists only while the plug-in is loaded, which SetUp has seen to.
    QFile sheet{QLatin1String(kSheetResource)};
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    // Captures what stands between "url(" and the next ")". The names are relative to the sheet's
    // own folder, which is why the loop puts that folder in front.
    QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("url\\(([^)]+)\\)")).globalMatch(text);
    QStringList names;
    while (it.hasNext())
        names << it.next().captured(1);
    names.removeDuplicates();
    // Guards the loop below: if the pattern matched nothing, the loop would have nothing to check
    // and the test would pass.
    EXPECT_GE(names.size(), 15);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(QImage(QStringLiteral(":/Resources/ZarnStyle/") + name).isNull());
    }
    const QImage arrow(QStringLiteral(":/Resources/ZarnStyle/SpinBoxRightArrow.png"));
    EXPECT_EQ(arrow.size(), QSize(6, 9));
    // Row 4 is the middle one of the nine, 0 to 8, where the arrow is sampled at its left edge.
    // QColor made from a pixel ignores the alpha.
    EXPECT_EQ(QColor(arrow.pixel(0, 4)), QColor(204, 204, 204));
}

TEST_F(ZarnStyleTest, TabBarsKeepDocumentModeAfterUnpolish)
{
    QTabBar tabBar;
    tabBar.addTab(QStringLiteral("One"));
    tabBar.setStyle(style.get());
    // The tab bar is not shown, so it has to be polished by hand. Document mode comes from that
    // polish, and the direct unpolish below must leave it on.
    tabBar.ensurePolished();
    EXPECT_TRUE(tabBar.documentMode());
    style->unpolish(&tabBar);
    EXPECT_TRUE(tabBar.documentMode());
}

// A polished spin box takes a press as the start of a drag; once unpolished
// the press reaches it as in Qt.
TEST_F(ZarnStyleTest, SpinBoxesGetTheDragFilterUntilUnpolished)
{
    QSpinBox spinBox;
    QDoubleSpinBox doubleSpinBox;
    // The casts give both elements one type, without which the list in braces has no type to
    // deduce.
    for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(&spinBox), static_cast<QAbstractSpinBox *>(&doubleSpinBox)}) {
        SCOPED_TRACE(box->metaObject()->className());
        PressRecorder recorder;
        // Installed before the style's filter, so it sees what that one lets through.
        box->installEventFilter(&recorder);
        box->setStyle(style.get());
        box->ensurePolished();

        // Presses three pixels from the right edge at half height. The style's filter must take
        // the press, leaving the count at 0, and hide the cursor until the release, even though
        // the mouse did not move.
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
        EXPECT_EQ(recorder.presses, 0);
        EXPECT_EQ(box->cursor().shape(), Qt::BlankCursor);
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
        EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);

        style->unpolish(box);
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() - 3, box->height() / 2));
        // The press before the unpolish was swallowed and the recorder ignores releases, so
        // exactly one press is left to count.
        EXPECT_EQ(recorder.presses, 1);
        box->removeEventFilter(&recorder);
        // Puts the box back on the application's style, so it stops pointing to the one the
        // fixture owns.
        box->setStyle(nullptr);
    }
}

// The style sheet parses without a warning and dresses a sample of widgets
// in the dark style; the picture is kept for a person to look at.
TEST_F(ZarnStyleTest, SampleWidgetsInTheStyle)
{
    // Lives on the stack and is the ancestor of all the widgets below, so they are deleted with it
    // when the test ends.
    QWidget window;
    window.setObjectName(QStringLiteral("sample"));
    auto *layout = new QVBoxLayout(&window);
    auto *tabs = new QTabWidget(&window);
    layout->addWidget(tabs);
    auto *page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("Controls"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("Lights"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("Looks"));
    auto *grid = new QGridLayout(page);

    auto *buttons = new QHBoxLayout;
    const char *groups[] = {"left", "center", "right"};
    for (int i = 0; i < 3; ++i) {
        auto *toolButton = new QToolButton(page);
        toolButton->setText(QStringLiteral("Tool %1").arg(i + 1));
        // Properties meant for the sheet's selectors are set before the window is shown. Qt
        // evaluates such selectors when a widget is polished and does not look again when the
        // property changes later.
        toolButton->setProperty("group", QLatin1String(groups[i]));
        buttons->addWidget(toolButton);
    }
    auto *round = new QToolButton(page);
    round->setText(QStringLiteral("+"));
    round->setProperty("group", QStringLiteral("round"));
    buttons->addWidget(round);
    auto *push = new QPushButton(QStringLiteral("Apply Look"), page);
    buttons->addWidget(push);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 0, 1, 2);

    grid->addWidget(new QLabel(QStringLiteral("Intensity"), page), 1, 0);
    auto *intensity = new QDoubleSpinBox(page);
    intensity->setValue(1.25);
    grid->addWidget(intensity, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Samples"), page), 2, 0);
    auto *samples = new QSpinBox(page);
    samples->setValue(16);
    samples->setEnabled(false);
    grid->addWidget(samples, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Output"), page), 3, 0);
    auto *combo = new QComboBox(page);
    combo->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("TIFF")});
    grid->addWidget(combo, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Name"), page), 4, 0);
    auto *name = new QLineEdit(QStringLiteral("Red Chair"), page);
    grid->addWidget(name, 4, 1);

    auto *disclosure = new QCheckBox(QStringLiteral("Reflection"), page);
    disclosure->setProperty("disclosure", true);
    disclosure->setChecked(true);
    grid->addWidget(disclosure, 5, 0, 1, 2);
    auto *checked = new QCheckBox(QStringLiteral("Auto reload textures"), page);
    checked->setChecked(true);
    grid->addWidget(checked, 6, 0);
    auto *unchecked = new QCheckBox(QStringLiteral("Deep compare"), page);
    grid->addWidget(unchecked, 6, 1);

    const char *types[] = {"luma", "red", "saturation"};
    for (int i = 0; i < 3; ++i) {
        auto *slider = new QSlider(Qt::Horizontal, page);
        slider->setProperty("type", QLatin1String(types[i]));
        slider->setValue(30 + 20 * i);
        grid->addWidget(new QLabel(QString::fromLatin1(types[i]), page), 7 + i, 0);
        grid->addWidget(slider, 7 + i, 1);
    }
    auto *progress = new QProgressBar(page);
    progress->setValue(62);
    grid->addWidget(progress, 10, 0, 1, 2);
    auto *logSlider = new Vostrek::UI::LogSlider(Qt::Horizontal, page);
    logSlider->setRealRange(-1, 2, 300);
    grid->addWidget(new QLabel(QStringLiteral("Exposure"), page), 11, 0);
    grid->addWidget(logSlider, 11, 1);
    auto *search = new Vostrek::UI::SearchField(page);
    grid->addWidget(search, 12, 0, 1, 2);
    // A render dialog's fields are found through the "class" property.
    auto *renderWindow = new QWidget(page);
    renderWindow->setProperty("class", QStringLiteral("RenderWindow"));
    auto *renderLayout = new QHBoxLayout(renderWindow);
    renderLayout->setContentsMargins(0, 0, 0, 0);
    auto *renderField = new QLineEdit(renderWindow);
    renderField->setEnabled(false);
    renderLayout->addWidget(renderField);
    grid->addWidget(renderWindow, 13, 0, 1, 2);

    auto *tree = new QTreeWidget(page);
    tree->setHeaderLabels({QStringLiteral("Parts")});
    for (const char *group : {"Frame", "Seat"}) {
        auto *item = new QTreeWidgetItem(tree, {QLatin1String(group)});
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(item, {QStringLiteral("%1 part %2").arg(QLatin1String(group)).arg(i + 1)});
    }
    tree->expandAll();
    // Child 1 of the first group is "Frame part 2", so the picture includes a selected row inside
    // an expanded group.
    tree->setCurrentItem(tree->topLevelItem(0)->child(1));
    grid->addWidget(tree, 0, 2, 8, 1);
    auto *list = new QListWidget(page);
    list->addItems({QStringLiteral("Original"), QStringLiteral("Walnut"), QStringLiteral("Oak")});
    list->setCurrentRow(1);
    grid->addWidget(list, 8, 2, 3, 1);

    g_qtWarnings.clear();
    // Installed before the style and the sheet are set, because parse warnings can come as soon as
    // the sheet is applied and others when the widgets are polished and painted.
    const QtMessageHandler previous = qInstallMessageHandler(recordQtWarning);
    // The application takes ownership of the style, so the fixture has to let go of it or it would
    // be deleted twice. From here on the member is null.
    qApp->setStyle(style.release());
    // Set directly: which test polished the application first is not ours to know.
    qApp->setStyleSheet(QLatin1String(kSheetUrl));
    window.resize(640, 520);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, VkTest::kExposeTimeoutMs));
    const QImage shot = window.grab().toImage();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_qtWarnings.isEmpty()) << g_qtWarnings.join('\n').toStdString();

    EXPECT_TRUE(tabs->tabBar()->documentMode());
    // Our own classes are selected with "--" for "::".
    EXPECT_TRUE(logSlider->drawLogTicks());
    // Samples four pixels in from the right edge at half height, where the fields are expected to
    // show plain background and no text.
    const auto pixelOf = [](QWidget *w) { return QColor(w->grab().toImage().pixel(w->width() - 4, w->height() / 2)); };
    EXPECT_EQ(pixelOf(search), QColor(0x90, 0x98, 0xa0));
    EXPECT_EQ(pixelOf(renderField), QColor(0x41, 0x41, 0x41));
    // The sheet's window background and the palette's highlight both arrive.
    EXPECT_EQ(QColor(shot.pixel(1, shot.height() - 2)), QColor(0x30, 0x30, 0x30));
    EXPECT_EQ(intensity->palette().color(QPalette::Highlight), QColor(247, 147, 30));

    EXPECT_FALSE(VkTest::saveScreenshot(shot, QStringLiteral("zarn-style-sample")).isEmpty());
    // Only the sheet is taken back; the application keeps the style until it ends or another one
    // is set.
    qApp->setStyleSheet(QString());
}

} // namespace
