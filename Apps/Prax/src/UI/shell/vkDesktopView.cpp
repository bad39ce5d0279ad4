/*
 * Builds the browsing window in its constructor, then reacts to signals: a selected category
 * switches the content stack between thumbnails and web view, the filter field hides thumbnails,
 * and the grid action animates them into cells. A link clicked in the web view is not followed by
 * the page but reaches linkClicked, which hands it to the download manager, the web view or the
 * desktop. Other page loads are checked against the store's origin by the page class. The windows
 * share one file-level download manager, and the store address is read from the settings at each
 * use.
 */
#include "UI/shell/vkDesktopView.h"

#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/common/vkWindowGeometry.h"
#include "UI/shell/vkApplicationController.h"
#include "UI/shell/vkDesktopItemDelegate.h"
#include "UI/shell/vkDownloadManager.h"
#include "UI/shell/vkThumbnailItem.h"

#include "Model/settings/vkSettingsNames.h"

#include <vkSearchField.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsItemAnimation>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimeLine>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace Prax {

namespace {

const char kBundledStartPage[] = "qrc:/Resources/Store/index.html";

// Null until the first ".zip" link in any window, and null again once the post routine has run.
DownloadManager *s_downloadManager = nullptr;

// The download manager outlives every browser window; it goes while the
// application object is still there for its network objects.
void deleteDownloadManager()
{
    delete s_downloadManager;
    s_downloadManager = nullptr;
}

QUrl storeAddress()
{
    // Read afresh each time, so a changed setting counts from the next call. Without the setting
    // the URL is empty and so is its host, which the callers test for.
    return QUrl(QSettings().value(QLatin1String(SettingsNamesUI::kStoreAddress)).toString());
}

bool isBundledPage(const QUrl &url)
{
    return url == QUrl(QLatin1String(kBundledStartPage)) || url == QUrl(QStringLiteral("about:blank"));
}

// What the desktop may open for a link: web pages and mail, never a file
// or a program's own scheme.
bool isForTheDesktop(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

// Keeps every page load on the store's origin (or our bundled page): a
// script, a form or a redirect cannot take the window elsewhere. Link
// clicks go to the window, which decides.
class StorePage : public QWebPage
{
public:
    using QWebPage::QWebPage;

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override
    {
        // Under the DelegateAllLinks policy the base class emits linkClicked and returns false
        // here, so a click does not load anything by itself.
        if (type == NavigationTypeLinkClicked)
            return QWebPage::acceptNavigationRequest(frame, request, type);
        const QUrl url = request.url();
        return isBundledPage(url) || DesktopView::isStoreUrl(url);
    }

    // A null page refuses the request for a new window.
    QWebPage *createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

DesktopView::DesktopView()
    : QMainWindow(nullptr)
    , m_toolBar(new QToolBar(this))
    , m_categoryTree(new QTreeWidget(this))
    , m_contentStack(new QStackedWidget(this))
    , m_thumbnailView(new QGraphicsView(this))
    , m_thumbnailScene(new QGraphicsScene(this))
    , m_webView(new QWebView(this))
    , m_filterField(new Vostrek::UI::SearchField(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Quitting need not close this window first, so the geometry is saved on this signal as well
    // as in closeEvent.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &DesktopView::saveGeometry);
    setParentTarget(ApplicationController::instance());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *splitter = new QSplitter(Qt::Horizontal, central);
    layout->addWidget(m_toolBar);
    layout->addWidget(splitter);
    splitter->addWidget(m_categoryTree);
    splitter->addWidget(m_contentStack);
    setCentralWidget(central);

    buildCategories();

    m_filterField->setPrompt(tr("Filter"));
    m_filterField->setHasCancelButton(true);
    connect(m_filterField, &QLineEdit::textChanged, this, &DesktopView::setFilterText);
    m_toolBar->addWidget(m_filterField);
    m_gridAction = m_toolBar->addAction(tr("Grid"));
    connect(m_gridAction, &QAction::triggered, this, &DesktopView::layoutInGrid);
    auto *spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_toolBar->addWidget(spacer);

    addThumbnails();

    // Must come before the settings and the link policy below: both belong to the page, and those
    // made on the view's default page would be lost with it.
    m_webView->setPage(new StorePage(m_webView));
    // The store's page is someone else's content: no inspector, and a page
    // of ours never reaches out to the network or the disk.
    QWebSettings *settings = m_webView->settings();
    settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    m_webView->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(m_webView->page(), &QWebPage::linkClicked, this, &DesktopView::linkClicked);

    m_thumbnailView->setScene(m_thumbnailScene);
    // The order of these two calls must match the Page enum, whose values serve as stack indexes.
    m_contentStack->addWidget(m_thumbnailView);
    m_contentStack->addWidget(m_webView);
    m_contentStack->setCurrentIndex(kThumbnailPage);

    buildMenus();
    restoreWindowGeometry(this);
}

DesktopView::~DesktopView() = default;

void DesktopView::buildCategories()
{
    m_categoryTree->setColumnCount(1);
    m_categoryTree->setHeaderHidden(true);
    m_categoryTree->setRootIsDecorated(false);
    // The tree does not take ownership of a delegate, so the parent given here is what frees it.
    m_categoryTree->setItemDelegate(new DesktopItemDelegate(m_categoryTree));
    m_categoryTree->setStyleSheet(QStringLiteral("QTreeView { font-size: 14px; }"));

    const QIcon folder(QStringLiteral("icons:Folder.png"));
    // The order must match the Category enum: selectionChanged recognises the store by its row
    // number, 2.
    const struct
    {
        QString text;
        QIcon icon;
    } topLevel[] = {
        {tr("Library"), QIcon(QStringLiteral("icons:Downloads.png"))},
        {tr("Recently Opened"), QIcon(QStringLiteral("icons:Recent.png"))},
        {tr("Quillmarsh Store"), QIcon(QStringLiteral("icons:Cloud.png"))},
        {tr("Folders"), folder},
    };
    // After the loop this points at the last row made, "Folders", which then gets the child rows.
    // A new row added at the end of the table would take the children instead.
    QTreeWidgetItem *folders = nullptr;
    for (const auto &row : topLevel) {
        folders = new QTreeWidgetItem(m_categoryTree, {row.text});
        folders->setIcon(0, row.icon);
    }
    for (const QString &text : {tr("Favourites"), tr("Edda Marrow"), tr("Shoes"), tr("Kitchens")})
        (new QTreeWidgetItem(folders, {text}))->setIcon(0, folder);

    // A row with children heads a group: larger light text on a dark
    // gradient. Set on the item, because the delegate draws no style sheet
    // background.
    QLinearGradient shade(0, 0, 0, 1);
    // Coordinates run from 0 to 1 over the painted rectangle, so the gradient fits whatever height
    // the row has.
    shade.setCoordinateMode(QGradient::ObjectBoundingMode);
    shade.setColorAt(0, QColor(0x66, 0x66, 0x66));
    shade.setColorAt(1, QColor(0x33, 0x33, 0x33));
    QFont headFont = m_categoryTree->font();
    headFont.setPixelSize(18);
    // The iterator visits child rows too; the child count picks out the group heads, which for now
    // is "Folders" alone.
    for (QTreeWidgetItemIterator it(m_categoryTree); *it; ++it) {
        if ((*it)->childCount() == 0)
            continue;
        (*it)->setBackground(0, QBrush(shade));
        (*it)->setForeground(0, QColor(0xee, 0xee, 0xee));
        (*it)->setFont(0, headFont);
    }
    m_categoryTree->expandAll();
    connect(m_categoryTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DesktopView::selectionChanged);
}

// Runs once, from the constructor, so projects opened later do not appear in a window that already
// exists. Without an application or a recent list the canvas starts empty.
void DesktopView::addThumbnails()
{
    ApplicationController *application = ApplicationController::instance();
    const QStringList files =
        application && application->recentFiles() ? application->recentFiles()->files() : QStringList();
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo fileInfo(files.at(i));
        // A missing project keeps its place empty, so the others stay put.
        if (!fileInfo.exists())
            continue;
        auto *item = new ThumbnailItem(fileInfo);
        auto *shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 5);
        item->setGraphicsEffect(shadow);
        m_thumbnailScene->addItem(item);
        // The position comes from the index in the whole list, missing files included: entry 0
        // sits at y -500 and entry 2 at -300, and if entry 1 is gone the place at -400 stays free.
        item->setPos(10, 100 * i - 500);
        item->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
    }
}

void DesktopView::buildMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    Vostrek::UI::ActionManager *actions = Vostrek::UI::ActionManager::instance();
    // An identifier without a registered action is skipped, so the menu is just shorter and no
    // null action is added.
    const auto addAction = [&](const char *identifier) {
        if (QAction *action = actions ? actions->action(QLatin1String(identifier)) : nullptr)
            file->addAction(action);
    };
    addAction(Vostrek::UI::ActionIds::kApplicationAbout);
    file->addSeparator();
    addAction(Vostrek::UI::ActionIds::kApplicationOpen);
    ApplicationController *application = ApplicationController::instance();
    if (application && application->recentFiles())
        file->addMenu(application->recentFiles()->createMenu());
    file->addSeparator();
    file->addSeparator();
    addAction(Vostrek::UI::ActionIds::kApplicationQuit);
}

void DesktopView::closeEvent(QCloseEvent *event)
{
    saveGeometry();
    QMainWindow::closeEvent(event);
}

void DesktopView::saveGeometry()
{
    saveWindowGeometry(this);
}

// Works in two passes: the first finds the largest width and height, which become the size of
// every cell, and the second gives each item a cell, row by row. Items hidden by the filter are in
// the list as well and keep a cell.
void DesktopView::layoutInGrid()
{
    const QList<QGraphicsItem *> items = m_thumbnailScene->items(Qt::AscendingOrder);
    if (items.isEmpty())
        return;
    auto *timeLine = new QTimeLine(kGridAnimationMs, this);
    timeLine->setFrameRange(0, 100);
    // The animations are the time line's children and go with it.
    connect(timeLine, &QTimeLine::finished, timeLine, &QObject::deleteLater);

    qreal cellWidth = 0;
    qreal cellHeight = 0;
    for (const QGraphicsItem *item : items) {
        cellWidth = qMax(cellWidth, item->boundingRect().width());
        cellHeight = qMax(cellHeight, item->boundingRect().height());
    }
    const QSize viewport = m_thumbnailView->viewport()->size();
    // The grid starts half a viewport left of and above the scene's origin, so it spreads around
    // that point.
    const qreal left = -viewport.width() / 2.0;
    qreal x = left;
    qreal y = -viewport.height() / 2.0;
    for (QGraphicsItem *item : items) {
        const QRectF bounds = item->boundingRect();
        auto *animation = new QGraphicsItemAnimation(timeLine);
        animation->setItem(item);
        animation->setTimeLine(timeLine);
        // Step 0 is where the item is now, so one the user has dragged glides from there. Step 1
        // centres it in its cell: an item 100 wide in a cell 160 wide is moved in by 30.
        animation->setPosAt(0, item->pos());
        animation->setPosAt(1, QPointF(x + (cellWidth - bounds.width()) / 2, y + (cellHeight - bounds.height()) / 2));
        x += cellWidth + 120;
        // Tests where the next cell would start. With a viewport 800 wide and cells 160 wide, x
        // takes the values -400, -120 and 160; the next, 440, is past 400, so a row holds three.
        if (x > viewport.width() / 2.0) {
            x = left;
            y += cellHeight;
        }
    }
    timeLine->start();
}

void DesktopView::layoutInList() { }

void DesktopView::setFilterText(QString filterText)
{
    // Goes through hidden items too, so shortening the text brings thumbnails back. An empty text
    // is contained in every name and shows them all.
    for (QGraphicsItem *item : m_thumbnailScene->items()) {
        if (auto *thumbnail = dynamic_cast<ThumbnailItem *>(item))
            thumbnail->setVisible(thumbnail->name().contains(filterText, Qt::CaseInsensitive));
    }
}

QUrl DesktopView::storeStartPage()
{
    const QUrl store = storeAddress();
    // The store's own address must pass the same test as a download from it; otherwise the bundled
    // page is shown.
    if (store.host().isEmpty() || !DownloadManager::refusal(store).isEmpty())
        return QUrl(QLatin1String(kBundledStartPage));
    // Relative resolution replaces what follows the last slash: a store path "/shop/" gives
    // "/shop/index.html", but "/shop" gives "/index.html".
    return store.resolved(QUrl(QStringLiteral("index.html")));
}

bool DesktopView::isStoreUrl(const QUrl &url)
{
    const QUrl store = storeAddress();
    if (store.host().isEmpty() || !DownloadManager::refusal(url).isEmpty())
        return false;
    // The refusal test above compares only the host and accepts more than one scheme, so scheme
    // and port are compared here. A URL without a port counts as -1, which differs from a default
    // port written out in full.
    return url.scheme().compare(store.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(store.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == store.port(-1);
}

DownloadManager *DesktopView::downloadManager()
{
    return s_downloadManager;
}

void DesktopView::linkClicked(QUrl url)
{
    // Looks at the path alone, so a query after ".zip" does not matter. This comes before the
    // origin test: the manager checks the address itself when the download's turn comes, and logs
    // a refusal.
    if (url.path().endsWith(QLatin1String(".zip"))) {
        if (!s_downloadManager) {
            // Made without a parent, because this window deletes itself on closing and must not
            // take running downloads with it.
            s_downloadManager = new DownloadManager;
            qAddPostRoutine(deleteDownloadManager);
        }
        s_downloadManager->addDownload(url);
        return;
    }
    // A link that is neither the store's nor of a scheme the desktop may open is dropped silently.
    if (isStoreUrl(url))
        m_webView->load(url);
    else if (isForTheDesktop(url))
        QDesktopServices::openUrl(url);
}

void DesktopView::selectionChanged()
{
    const QModelIndexList rows = m_categoryTree->selectionModel()->selectedRows();
    // A cleared selection leaves the current page showing.
    if (rows.isEmpty())
        return;
    const QModelIndex first = rows.first();
    // The parent test is needed because row numbers restart under each parent: the third child of
    // "Folders" is also row 2.
    if (!first.parent().isValid() && first.row() == kStoreRow) {
        m_webView->load(storeStartPage());
        m_contentStack->setCurrentIndex(kWebPage);
    } else {
        m_contentStack->setCurrentIndex(kThumbnailPage);
    }
}

} // namespace Prax
