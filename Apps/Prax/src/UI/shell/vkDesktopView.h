#pragma once

#include "UI/common/vkIActionTarget.h"

#include <QMainWindow>
#include <QUrl>

class QAction;
class QGraphicsScene;
class QGraphicsView;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QWebView;

namespace Vostrek {
namespace UI {
class SearchField;
}
} // namespace Vostrek

namespace Prax {

class DownloadManager;

// A window for browsing projects: categories on the left; on the right the
// recent projects as thumbnails on a canvas, or the store's page, whose
// ".zip" links go to the application's one download manager. The page
// stays on the store's origin; other links open in the desktop's browser.
// Deletes itself when closed; GUI thread only.
class DesktopView : public QMainWindow, public Vostrek::UI::IActionTarget
{
    Q_OBJECT

public:
    // Top-level rows of the category tree.
    enum Category {
        kLibraryRow,
        kRecentRow,
        kStoreRow,
        kFoldersRow
    };
    // Pages of the content stack.
    enum Page {
        kThumbnailPage,
        kWebPage
    };

    DesktopView();
    ~DesktopView() override;

    QToolBar *toolBar() const { return m_toolBar; }
    QTreeWidget *categoryTree() const { return m_categoryTree; }
    QStackedWidget *contentStack() const { return m_contentStack; }
    QGraphicsView *thumbnailView() const { return m_thumbnailView; }
    QGraphicsScene *thumbnailScene() const { return m_thumbnailScene; }
    QWebView *webView() const { return m_webView; }
    Vostrek::UI::SearchField *filterField() const { return m_filterField; }
    QAction *gridAction() const { return m_gridAction; }

    // The store's start page: "index.html" at the store's address, or the
    // bundled page saying that no store is set up.
    static QUrl storeStartPage();
    // True when url is on the store's origin (scheme, host and port) and
    // the store is one downloads may come from.
    static bool isStoreUrl(const QUrl &url);
    // Made at the first ".zip" link, kept until the application ends;
    // null before.
    static DownloadManager *downloadManager();

    // How long the grid layout's animation runs.
    static const int kGridAnimationMs = 500;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void saveGeometry();
    void layoutInGrid();
    void layoutInList();
    void setFilterText(QString filterText);
    void linkClicked(QUrl url);
    void selectionChanged();

private:
    void buildCategories();
    void buildMenus();
    void addThumbnails();

    QToolBar *m_toolBar;
    QTreeWidget *m_categoryTree;
    QStackedWidget *m_contentStack;
    QGraphicsView *m_thumbnailView;
    QGraphicsScene *m_thumbnailScene;
    QWebView *m_webView;
    Vostrek::UI::SearchField *m_filterField;
    QAction *m_gridAction = nullptr;
};

} // namespace Prax
