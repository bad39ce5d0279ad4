/*
 * Assembles the main window around a project controller: title and change tracking, a viewer
 * filling the central widget, and five side panels handed to that viewer. initialise does the work
 * in a fixed order, from taking over the controller through building viewer and panels to
 * restoring the saved geometry, because the final zoom needs the real window size. The undo
 * stack's clean state then drives the modified mark in the title. Saved geometry passes through
 * clampGeometry first, so a rectangle stored for another screen layout still ends up reachable.
 */
#include "UI/vkProjectWindow.h"

#include "UI/vkApplicationStartupHandler.h"
#include "UI/vkPanZoomLayer.h"
#include "UI/vkProjectController.h"
#include "UI/vkProjectViewer.h"
#include "UI/vkViewerPanel.h"

#include "Model/vkIProgressListener.h"
#include "Model/vkProject.h"
#include "Model/vkSettingsNames.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QUndoStack>
#include <QVBoxLayout>

namespace Prax {

namespace {

// Until the panels' own classes exist each viewer panel hosts an empty
// client under the panel's object name and width bounds, which is what the
// panel's saved geometry is keyed and clamped by.
QWidget *makePanelClient(const char *name, int minimumWidth, int maximumWidth)
{
    // The width is set to the minimum here because ViewerPanel takes its own starting width from
    // the client: 220 here gives a panel 226 wide.
    auto *client = new QWidget;
    client->setObjectName(QLatin1String(name));
    client->setMinimumWidth(minimumWidth);
    client->setMaximumWidth(maximumWidth);
    client->resize(minimumWidth, client->height());
    return client;
}

} // namespace

ProjectWindow::ProjectWindow()
    : QMainWindow(nullptr, Qt::WindowFlags())
{
    m_hideGuiTimer.setSingleShot(true);
    m_hideGuiTimer.setInterval(2000);
}

ProjectWindow::~ProjectWindow()
{
    // The controller's destruction is what tells the application that the
    // project closed; the viewer and its scene go with the widget tree.
    delete m_controller;
    m_controller = nullptr;
}

bool ProjectWindow::initialise(ProjectController *controller, IProgressListener *listener)
{
    // A window can be initialised again. The old connections go first, since connecting the same
    // controller twice would run each slot twice per signal; a different controller replaces the
    // old one, which is deleted.
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        if (m_controller->undoStack)
            disconnect(m_controller->undoStack, nullptr, this, nullptr);
        if (m_controller != controller) {
            // The member is switched before the deletion, so that controller() already returns the
            // new controller to code that runs while the old one is destroyed.
            ProjectController *old = m_controller;
            m_controller = controller;
            delete old;
        }
    } else {
        m_controller = controller;
    }

    // Closing deletes the window, and the destructor then deletes the controller, so the window
    // must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFullScreenCapable(this, true);
    setWindowIcon(QIcon(QStringLiteral("icons:Tavrine.png")));

    connect(m_controller, &ProjectController::projectChanged, this,
            qOverload<>(&ProjectWindow::projectChanged));
    if (m_controller->undoStack)
        connect(m_controller->undoStack, &QUndoStack::cleanChanged, this, qOverload<bool>(&ProjectWindow::projectChanged));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    const Project *project = m_controller->project.data();
    // baseName stops at the first dot, so "chair.v2.ext" is titled "chair". Qt shows its modified
    // mark at "[*]", which therefore has to stay in the title for setWindowModified to have an
    // effect.
    QString title = QFileInfo(project ? project->projectFilePath() : QString()).baseName() + QStringLiteral("[*]");
    if (project && project->isReadOnly())
        title += tr(" [Read-only]");
    setWindowTitle(title);
    setWindowFilePath(project ? project->projectFilePath() : QString());

    m_viewer = new ProjectViewer(m_controller);
    m_viewer->setParent(central);

    // Cancelling leaves here with the viewer built but no panels and no restored geometry; the
    // controller stays with the window and is deleted by its destructor.
    if (listener) {
        if (listener->isCancelled())
            return false;
        listener->step(1);
    }

    setFocusProxy(m_viewer);

    struct PanelSpec
    {
        const char *name;
        int minimumWidth;
        int maximumWidth;
        ViewerPanel::Side side;
        PanelRow row;
    };
    // The rows here are not in PanelRow order, so each entry names its own row and the loop stores
    // the panel under that, not under its position in the table.
    static const PanelSpec kPanels[] = {
        {"lookPanel", 220, 350, ViewerPanel::Left, LooksRow},
        {"partPanel", 220, 350, ViewerPanel::Left, PartsRow},
        {"lightPanel", 220, 350, ViewerPanel::Right, LightsRow},
        {"materialPanel", 300, 500, ViewerPanel::Right, MaterialsRow},
        {"filterPanel", 300, 500, ViewerPanel::Right, EffectsRow},
    };
    for (const PanelSpec &spec : kPanels) {
        auto *host = new ViewerPanel(makePanelClient(spec.name, spec.minimumWidth, spec.maximumWidth), spec.side);
        m_viewer->addItem(host);
        m_panelRows[spec.row].panel = host;
        m_panelRows[spec.row].savedChecked = false;
    }

    layout->addWidget(m_viewer, 0);

    m_controller->changeEditMode(kPresentationMode);

    restoreGeometry();

    // The window's size is read here, so restoreGeometry must come first; otherwise the fit would
    // be computed for the size before restoring.
    m_viewer->panZoomLayer()->setGeometry(QRectF(0, 0, width(), height()));
    m_viewer->panZoomLayer()->zoomToFit();
    return true;
}

// Shrinks first, then moves. A rectangle that still overlaps the screen keeps its horizontal place
// even if partly outside; one fully outside is pulled to the nearest edge. With 1920x1080
// available at 0,0, an 800x600 window saved at 2000,100 has its right edge moved to 1919 and so
// starts at 1120,100.
QRect ProjectWindow::clampGeometry(const QRect &saved, const QRect &available)
{
    QRect rect = saved;
    rect.setWidth(qMin(rect.width(), available.width()));
    rect.setHeight(qMin(rect.height(), available.height()));
    if (!rect.intersects(available)) {
        if (rect.bottom() > available.bottom())
            rect.moveBottom(available.bottom());
        if (rect.left() < available.left())
            rect.moveLeft(available.left());
        if (rect.right() > available.right())
            rect.moveRight(available.right());
    }
    // Checked even for a rectangle that overlaps the screen, because a top edge above it would put
    // the title bar out of reach.
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    return rect;
}

void ProjectWindow::restoreGeometry()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // Only the first screen counts, so a window saved entirely on another one is brought back to
    // this one.
    const QRect available = screens.first()->availableGeometry();
    const QRect saved = QSettings().value(QLatin1String(SettingsNamesUI::kWindowGeometry)).toRect();
    // A first window would otherwise get the size hint of an empty viewer,
    // too small to show a product; it takes the screen instead.
    const QRect rect = saved.isValid() ? clampGeometry(saved, available) : available;
    // The rectangle describes the window with its frame, while resize takes the size without it. A
    // frame of 816x639 around a client of 800x600 gives an extra of 16x39 to subtract; move
    // already counts the frame.
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QSize extra(frame.width() - client.width(), frame.height() - client.height());
    resize(rect.size() - extra);
    move(rect.topLeft());
}

void ProjectWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void ProjectWindow::projectChanged()
{
}

// Follows the undo stack's cleanChanged: leaving the clean state marks the window modified, and
// returning to it by undo or save clears the mark.
void ProjectWindow::projectChanged(bool clean)
{
    setWindowModified(!clean);
}

void ProjectWindow::updateObjectIDs()
{
}

} // namespace Prax
