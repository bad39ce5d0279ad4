#include "UI/vkApplicationWindowsTest.h"
#include "UI/vkStoreServer.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/shell/vkDesktopView.h"
#include "UI/shell/vkDownloadManager.h"
#include "UI/shell/vkThumbnailItem.h"

#include "Model/settings/vkSettingsNames.h"

#include <common/vkTestSupport.h>
#include <vkSearchField.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimeLine>
#include <QToolBar>
#include <QTreeWidget>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace {

using Prax::DesktopView;
using Prax::ThumbnailItem;

// Stands in for the desktop's browser.
class BrowserRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }
};

void setStoreAddress(const QString &address)
{
    if (address.isEmpty())
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kStoreAddress));
    else
        QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kStoreAddress), address);
}

QImage picture(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The browser over the application's controller and its recent projects.
class DesktopViewTest : public VkUITest::ApplicationWindowsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ApplicationWindowsTest::SetUp());
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        setStoreAddress(QString());
        m_app->recentFiles()->clearRecentFiles();
    }

    void TearDown() override
    {
        delete view.data();
        QSettings().remove(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry));
        setStoreAddress(QString());
        for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")})
            QDesktopServices::unsetUrlHandler(scheme);
        ApplicationWindowsTest::TearDown();
    }

    // Projects in a folder of their own each, the first the most recent.
    QStringList addRecentProjects(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names) {
            const QString folder = path(name.section(QLatin1Char('.'), 0, 0));
            EXPECT_TRUE(QDir().mkpath(folder));
            paths.append(copyProject(name.section(QLatin1Char('.'), 0, 0) + QLatin1Char('/') + name));
        }
        for (int i = paths.size() - 1; i >= 0; --i)
            m_app->recentFiles()->addRecentFile(paths.at(i));
        return paths;
    }

    void makeView()
    {
        view = new DesktopView;
        view->resize(900, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data(), VkTest::kExposeTimeoutMs));
    }

    // In the order they were added: the most recent project first.
    QList<ThumbnailItem *> thumbnails() const
    {
        QList<ThumbnailItem *> result;
        for (QGraphicsItem *item : view->thumbnailScene()->items(Qt::AscendingOrder))
            if (auto *thumbnail = dynamic_cast<ThumbnailItem *>(item))
                result.append(thumbnail);
        return result;
    }

    QStringList visibleNames() const
    {
        QStringList result;
        for (ThumbnailItem *item : thumbnails())
            if (item->isVisible())
                result.append(item->name());
        return result;
    }

    void selectCategory(QTreeWidgetItem *item)
    {
        const QRect rect = view->categoryTree()->visualItemRect(item);
        QTest::mouseClick(view->categoryTree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    QTreeWidgetItem *topLevel(int row) const { return view->categoryTree()->topLevelItem(row); }

    ::testing::AssertionResult waitForPage(const QUrl &url)
    {
        return VkTest::waitForEqual([&] { return view->webView()->url(); }, url, 20000);
    }

    // A real click on the page's element with that id.
    void clickLink(const char *id)
    {
        const QWebElement link =
            view->webView()->page()->mainFrame()->findFirstElement(QLatin1Char('#') + QLatin1String(id));
        ASSERT_FALSE(link.isNull()) << id;
        QTest::mouseClick(view->webView(), Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    }

    QPointer<DesktopView> view;
};

TEST_F(DesktopViewTest, ShowsTheRecentProjectsInTheirPlaces)
{
    const QStringList paths = addRecentProjects(
        {QStringLiteral("Kitchen Mixer.pxi"), QStringLiteral("Gone.pxi"), QStringLiteral("Shoe.pxi")});
    // The first has its picture beside it, the last only the one its last
    // save cached; the second is gone.
    ASSERT_TRUE(
        picture(120, 90, Qt::darkCyan).save(QFileInfo(paths.at(0)).dir().filePath(QStringLiteral("thumbnail.png"))));
    ASSERT_TRUE(picture(100, 75, Qt::darkMagenta).save(Prax::RecentFiles::thumbnailPath(paths.at(2)), "PNG"));
    ASSERT_TRUE(QFile::remove(paths.at(1)));
    ASSERT_NO_FATAL_FAILURE(makeView());

    const QList<ThumbnailItem *> items = thumbnails();
    ASSERT_EQ(items.size(), 2);
    const struct
    {
        const char *name;
        QPointF pos;
        QSize thumbnail;
    } rows[] = {
        {"Kitchen Mixer.pxi", QPointF(10, -500), QSize(120, 90)},
        // The missing project keeps its place at -400 empty.
        {"Shoe.pxi", QPointF(10, -300), QSize(100, 75)},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        ThumbnailItem *item = items.at(i);
        EXPECT_EQ(item->name(), QLatin1String(rows[i].name));
        EXPECT_EQ(item->pos(), rows[i].pos);
        EXPECT_EQ(item->thumbnail().size(), rows[i].thumbnail);
        EXPECT_EQ(item->boundingRect(), QRectF(0, 0, rows[i].thumbnail.width() + 2, rows[i].thumbnail.height() + 32));
        EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsMovable);
        EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsSelectable);
        auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(item->graphicsEffect());
        ASSERT_TRUE(shadow);
        EXPECT_EQ(shadow->blurRadius(), 8);
        EXPECT_EQ(shadow->offset(), QPointF(0, 5));
    }

    // The categories, each with its icon; the thumbnails show first.
    QStringList texts;
    for (QTreeWidgetItemIterator it(view->categoryTree()); *it; ++it) {
        texts.append((*it)->text(0));
        EXPECT_FALSE((*it)->icon(0).isNull()) << (*it)->text(0).toStdString();
    }
    EXPECT_EQ(texts.mid(0, 5),
              QStringList({"Library", "Recently Opened", "Quillmarsh Store", "Folders", "Favourites"}));
    EXPECT_EQ(texts.mid(6), QStringList({"Shoes", "Kitchens"}));
    EXPECT_EQ(view->contentStack()->currentIndex(), DesktopView::kThumbnailPage);
    EXPECT_EQ(view->filterField()->prompt(), QStringLiteral("Filter"));
    EXPECT_TRUE(view->filterField()->hasCancelButton());

    // The File menu offers the application's commands.
    ASSERT_EQ(view->menuBar()->actions().size(), 1);
    QMenu *file = view->menuBar()->actions().first()->menu();
    ASSERT_TRUE(file);
    const QList<QAction *> entries = file->actions();
    ASSERT_EQ(entries.size(), 7);
    Vostrek::UI::ActionManager *actions = Vostrek::UI::ActionManager::instance();
    EXPECT_EQ(entries.at(0), actions->action(QLatin1String(Vostrek::UI::ActionIds::kApplicationAbout)));
    EXPECT_TRUE(entries.at(1)->isSeparator());
    EXPECT_EQ(entries.at(2), actions->action(QLatin1String(Vostrek::UI::ActionIds::kApplicationOpen)));
    EXPECT_EQ(entries.at(3)->menu(), m_app->recentFiles()->createMenu());
    EXPECT_TRUE(entries.at(4)->isSeparator() && entries.at(5)->isSeparator());
    EXPECT_EQ(entries.at(6), actions->action(QLatin1String(Vostrek::UI::ActionIds::kApplicationQuit)));
    VkTest::saveScreenshot(view.data(), QStringLiteral("library-browser"));
}

TEST_F(DesktopViewTest, TheFilterIgnoresCase)
{
    addRecentProjects({QStringLiteral("Kitchen Mixer.pxi"), QStringLiteral("Shoe.pxi"), QStringLiteral("Kettle.pxi")});
    ASSERT_NO_FATAL_FAILURE(makeView());
    ASSERT_EQ(visibleNames(), QStringList({"Kitchen Mixer.pxi", "Shoe.pxi", "Kettle.pxi"}));
    const struct
    {
        const char *typed;
        QStringList visible;
    } rows[] = {
        {"KIT", {"Kitchen Mixer.pxi"}},
        {"k", {"Kitchen Mixer.pxi", "Kettle.pxi"}},
        {"E.PX", {"Shoe.pxi", "Kettle.pxi"}},
        {"chair", {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.typed);
        view->filterField()->clear();
        QTest::keyClicks(view->filterField(), QLatin1String(row.typed));
        EXPECT_EQ(visibleNames(), row.visible);
    }
    view->filterField()->clear();
    EXPECT_EQ(visibleNames(), QStringList({"Kitchen Mixer.pxi", "Shoe.pxi", "Kettle.pxi"}));
}

TEST_F(DesktopViewTest, GridCentresEachThumbnailInItsCell)
{
    const QStringList paths = addRecentProjects(
        {QStringLiteral("A.pxi"), QStringLiteral("B.pxi"), QStringLiteral("C.pxi"), QStringLiteral("D.pxi")});
    // Different sizes: the cell takes the largest width and height.
    const QSize sizes[] = {{160, 120}, {80, 60}, {120, 40}, {60, 100}};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(picture(sizes[i].width(), sizes[i].height(), Qt::darkGreen)
                        .save(QFileInfo(paths.at(i)).dir().filePath(QStringLiteral("thumbnail.png"))));
    ASSERT_NO_FATAL_FAILURE(makeView());
    const QList<ThumbnailItem *> items = thumbnails();
    ASSERT_EQ(items.size(), 4);

    const QSize viewport = view->thumbnailView()->viewport()->size();
    const qreal cellWidth = 162;
    const qreal cellHeight = 152;
    QList<QPointF> expected;
    qreal x = -viewport.width() / 2.0;
    qreal y = -viewport.height() / 2.0;
    for (int i = 0; i < 4; ++i) {
        expected.append(
            QPointF(x + (cellWidth - (sizes[i].width() + 2)) / 2, y + (cellHeight - (sizes[i].height() + 32)) / 2));
        x += cellWidth + 120;
        if (x > viewport.width() / 2.0) {
            x = -viewport.width() / 2.0;
            y += cellHeight;
        }
    }
    ASSERT_GT(expected.last().y(), expected.first().y()) << "the test wants more than one row";

    QTest::mouseClick(view->toolBar()->widgetForAction(view->gridAction()), Qt::LeftButton);
    const auto positions = [&] {
        QList<QPointF> result;
        for (ThumbnailItem *item : items)
            result.append(item->pos());
        return result;
    };
    EXPECT_NE(positions(), expected) << "they move over time";
    ASSERT_TRUE(VkTest::waitForEqual(positions, expected, 5000));
    EXPECT_TRUE(VkTest::waitUntil([&] { return view->findChildren<QTimeLine *>().isEmpty(); }))
        << "the animation goes when it ends";
}

TEST_F(DesktopViewTest, ADoubleClickOpensTheProject)
{
    const QStringList paths = addRecentProjects({QStringLiteral("Kitchen.pxi")});
    ASSERT_NO_FATAL_FAILURE(makeView());
    ASSERT_EQ(thumbnails().size(), 1);
    ThumbnailItem *item = thumbnails().first();
    view->thumbnailView()->centerOn(item);
    const QPoint onItem = view->thumbnailView()->mapFromScene(item->sceneBoundingRect().center());
    QTest::mouseDClick(view->thumbnailView()->viewport(), Qt::LeftButton, Qt::NoModifier, onItem);
    ASSERT_TRUE(VkTest::waitUntil([&] { return VkUITest::projectWindows().size() == m_windowsBefore + 1; }, 30000));
    EXPECT_EQ(VkUITest::projectWindows().last()->windowFilePath(), paths.first());
}

TEST_F(DesktopViewTest, WithoutAStoreTheStoreRowShowsOurPage)
{
    ASSERT_NO_FATAL_FAILURE(makeView());
    QWebSettings *settings = view->webView()->settings();
    EXPECT_FALSE(settings->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_FALSE(settings->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
    EXPECT_EQ(view->webView()->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);

    selectCategory(topLevel(DesktopView::kStoreRow));
    EXPECT_EQ(view->contentStack()->currentIndex(), DesktopView::kWebPage);
    ASSERT_TRUE(waitForPage(QUrl(QStringLiteral("qrc:/Resources/Store/index.html"))));
    ASSERT_TRUE(VkTest::waitUntil([&] {
        return view->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("No store is set up"));
    }));
    VkTest::saveScreenshot(view.data(), QStringLiteral("library-browser-store"));

    // Back to the canvas; the third row under Folders is no store.
    selectCategory(topLevel(DesktopView::kRecentRow));
    EXPECT_EQ(view->contentStack()->currentIndex(), DesktopView::kThumbnailPage);
    selectCategory(topLevel(DesktopView::kFoldersRow)->child(2));
    EXPECT_EQ(view->contentStack()->currentIndex(), DesktopView::kThumbnailPage);
}

TEST_F(DesktopViewTest, StoreLinksStayOnTheStoreAndZipFilesAreDownloaded)
{
    VkTest::StoreServer store;
    VkTest::StoreServer elsewhere;
    const QByteArray html = "Content-Type: text/html\r\n";
    const QString other = elsewhere.base() + QStringLiteral("/page.html");
    VkTest::Answer &index = store.answers[QStringLiteral("/index.html")];
    index.headers = html;
    index.body = "<html><body style='font-size:30px'>"
                 "<p><a id='zip' href='/files/kitchen.zip'>kitchen.zip</a></p>"
                 "<p><a id='upper' href='/files/Shoe.ZIP'>Shoe.ZIP</a></p>"
                 "<p><a id='more' href='/more.html'>more</a></p>"
                 "<p><a id='file' href='file:///etc/hostname'>a file</a></p>"
                 "<p><a id='away' href='"
        + other.toLatin1() + "'>elsewhere</a></p></body></html>";
    VkTest::Answer &more = store.answers[QStringLiteral("/more.html")];
    more.headers = html;
    more.body = "<html><body><p>More kitchens</p></body></html>";
    VkTest::Answer &upper = store.answers[QStringLiteral("/files/Shoe.ZIP")];
    upper.headers = html;
    upper.body = "<html><body><p>Not an archive</p></body></html>";
    store.answers[QStringLiteral("/files/kitchen.zip")].body = "PK kitchen";
    elsewhere.answers[QStringLiteral("/page.html")].body = "elsewhere";
    setStoreAddress(store.base() + QLatin1Char('/'));
    BrowserRecorder browser;
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("file")})
        QDesktopServices::setUrlHandler(scheme, &browser, "openUrl");
    const QString downloaded = m_app->dataFolder() + QStringLiteral("/kitchen.zip");
    QFile::remove(downloaded);

    ASSERT_NO_FATAL_FAILURE(makeView());
    selectCategory(topLevel(DesktopView::kStoreRow));
    const QUrl start(store.base() + QStringLiteral("/index.html"));
    ASSERT_TRUE(waitForPage(start));
    ASSERT_TRUE(VkTest::waitUntil(
        [&] { return !view->webView()->page()->mainFrame()->findFirstElement(QStringLiteral("#zip")).isNull(); }));

    // A ".zip" link goes to the one download manager, into the data folder.
    const int totalBefore = DesktopView::downloadManager() ? DesktopView::downloadManager()->totalCount() : 0;
    clickLink("zip");
    Prax::DownloadManager *manager = DesktopView::downloadManager();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(VkTest::waitUntil([&] { return !manager->isBusy() && QFile::exists(downloaded); }));
    EXPECT_EQ(manager->totalCount(), totalBefore + 1);
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("PK kitchen"));
    file.close();
    QFile::remove(downloaded);
    EXPECT_EQ(view->webView()->url(), start);

    // Another origin, even on this host, is the desktop browser's.
    clickLink("away");
    EXPECT_EQ(browser.opened, QList<QUrl>({QUrl(other)}));
    view->webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("window.location.href = '%1';").arg(other));
    QTest::qWait(300);
    EXPECT_EQ(view->webView()->url(), start);
    EXPECT_TRUE(elsewhere.requested.isEmpty()) << "the page never leaves the store";
    // A file is neither shown nor handed on.
    clickLink("file");
    QTest::qWait(100);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(view->webView()->url(), start);

    // The upper-case form is a page, not an archive.
    clickLink("upper");
    EXPECT_TRUE(waitForPage(QUrl(store.base() + QStringLiteral("/files/Shoe.ZIP"))));
    EXPECT_EQ(manager->totalCount(), totalBefore + 1);
    EXPECT_TRUE(VkTest::waitUntil([&] {
        return view->webView()->page()->mainFrame()->toPlainText().contains(QStringLiteral("Not an archive"));
    }));
    view->webView()->back();
    ASSERT_TRUE(waitForPage(start));
    ASSERT_TRUE(VkTest::waitUntil(
        [&] { return !view->webView()->page()->mainFrame()->findFirstElement(QStringLiteral("#more")).isNull(); }));
    clickLink("more");
    EXPECT_TRUE(waitForPage(QUrl(store.base() + QStringLiteral("/more.html"))));
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(DesktopViewTest, KeepsItsFrameUnderTheSharedKey)
{
    QScreen *screen = QGuiApplication::screens().value(0);
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    // Wholly to the right of the screen: moved back to its right edge.
    QSettings().setValue(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry),
                         QRect(area.right() + 300, area.top() + 60, 640, 480));
    view = new DesktopView;
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.data(), VkTest::kExposeTimeoutMs));
    EXPECT_EQ(view->frameGeometry(), QRect(area.right() - 639, area.top() + 60, 640, 480));

    view->setGeometry(area.left() + 40, area.top() + 50, 700, 500);
    ASSERT_TRUE(VkTest::waitForEqual([&] { return view->geometry().size(); }, QSize(700, 500)));
    const QRect frame = view->frameGeometry();
    view->close();
    EXPECT_TRUE(VkTest::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view.isNull();
    })) << "it deletes itself when closed";
    EXPECT_EQ(QSettings().value(QLatin1String(Prax::SettingsNamesUI::kWindowGeometry)).toRect(), frame);
}

} // namespace

#include "vkDesktopViewTest.moc"
