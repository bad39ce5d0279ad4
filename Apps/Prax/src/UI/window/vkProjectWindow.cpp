/*
 * Runs the top-level window of one open project. initialise() takes over the controller, builds
 * the viewer, the panels hosted in its scene and the button row, then connects the controller's
 * signals to the slots below, several of which use the viewer without testing it and so need that
 * call first. m_panelRows ties each panel to its show action, and showPanel() settles panel
 * visibility, check marks and auto-hide together. The actions are shared between windows, so
 * showPanel() and editModeChanged() set panel check marks only while holdsActions() is true.
 * Navigation, mute, solo and lock commands go to the panel concerned, while frame stepping, random
 * looks and same-material selection work on the project itself.
 */
#include "UI/window/vkProjectWindow.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkApplicationStartupHandler.h"
#include "UI/editors/vkFilterEditor.h"
#include "UI/editors/vkFilterPanel.h"
#include "UI/editors/vkMaterialEditor.h"
#include "UI/viewer/vkButtonItem.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindowPrivate.h"
#include "UI/window/vkViewerPopupHost.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/viewer/vkViewerButtonGroup.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/common/vkWindowGeometry.h"
#include "UI/common/vkWindowTitle.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkScopedGLContext.h"

#include <property/vkProperty.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace Prax {

using namespace ProjectWindowCommands;

namespace {

// Where the help commands lead.
const char kUserGuideUrl[] = "https://www.tavrine-lumidor.example/help/user-guide";
const char kDemoContentUrl[] = "https://www.tavrine-lumidor.example/help/demo-content";
const char kWebsiteUrl[] = "https://www.tavrine-lumidor.example/";

} // namespace

ProjectWindow::ProjectWindow()
    : QMainWindow(nullptr, Qt::WindowFlags())
{
    // One start gives one hide. While auto-hide is on, eventFilter() restarts the countdown at
    // each hover movement, so the controls go 2000 ms after the last one.
    m_hideGuiTimer.setSingleShot(true);
    m_hideGuiTimer.setInterval(2000);
}

ProjectWindow::~ProjectWindow()
{
    // The controller's destruction is what tells the application that the
    // project closed; the viewer and its scene go with the widget tree.
    // When it was the last project, the application's quit closes this
    // window too while the controller is half destroyed: by then the
    // window names no controller.
    // The shared actions would go on showing this window's panels, bound to
    // nothing, in the next window until it is activated.
    if (holdsActions())
        setActive(false);
    ProjectController *controller = m_controller;
    m_controller = nullptr;
    // Signals sent while the controller is being destroyed must not reach slots of a window that
    // is itself being taken down.
    if (controller)
        disconnect(controller, nullptr, this, nullptr);
    delete controller;
}

// Takes ownership of the controller, which the destructor deletes, and builds the window around
// it. False means the listener was cancelled part way: the controller already belongs to the
// window by then, but the panels and most connections have not been made.
bool ProjectWindow::initialise(ProjectController *controller, IProgressListener *listener)
{
    // A window may be given a new controller. The old one is cut off first, then replaced in
    // m_controller before it is deleted, so nothing that runs during the deletion finds a dying
    // controller there. Passing the same controller again drops its connections, which are made
    // anew below, and deletes nothing.
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        if (m_controller->undoStack)
            disconnect(m_controller->undoStack, nullptr, this, nullptr);
        if (m_controller != controller) {
            ProjectController *old = m_controller;
            m_controller = controller;
            delete old;
        }
    } else {
        m_controller = controller;
    }

    setAttribute(Qt::WA_DeleteOnClose);
    setFullScreenCapable(this, true);
    setParentTarget(ApplicationServices::instance());
    setWindowIcon(QIcon(QStringLiteral("icons:Tavrine.png")));

    connect(qApp, &QCoreApplication::aboutToQuit, this, &ProjectWindow::saveGeometry);
    // projectChanged() has two overloads: the one without arguments is picked here, and the bool
    // one below for the undo stack's cleanChanged().
    connect(m_controller, &ProjectController::projectChanged, this,
            qOverload<>(&ProjectWindow::projectChanged));
    if (m_controller->undoStack)
        connect(m_controller->undoStack, &QUndoStack::cleanChanged, this, qOverload<bool>(&ProjectWindow::projectChanged));
    connect(m_controller, &ProjectController::editModeChanged, this, &ProjectWindow::editModeChanged);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(central);

    const Project *project = m_controller->project.data();
    // baseName() stops at the first dot, so a file called "shoe.v2.ext" is titled "shoe". Without
    // a project the path is empty, and so is the name.
    QString title = titleWithModifiedMark(QFileInfo(project ? project->projectFilePath() : QString()).baseName());
    if (project && project->isReadOnly())
        title += tr(" [Read-only]");
    // Set before setWindowModified(), because Qt shows the modified state at the [*] placeholder
    // of the current title.
    setWindowTitle(title);
    // Setting the project may have left it unsaved already (a referenced
    // texture read from its changed file).
    setWindowModified(m_controller->isModified());
    setWindowFilePath(project ? project->projectFilePath() : QString());

    // The previous viewer's scene took its picker along.
    m_materialPicker = nullptr;
    m_viewer = new ProjectViewer(m_controller);
    // From here the widget tree owns the viewer, so it is destroyed with the central widget.
    m_viewer->setParent(central);
    // The thumbnails would delay the product's first image by seconds, and
    // the picking picture by a render of its own; a pick before then
    // renders the picture itself.
    connect(m_viewer, &ProjectViewer::firstFrameShown, m_controller, &ProjectController::startThumbnails);
    ProjectViewLayer *layer = m_viewer->viewLayer();
    layer->updateObjectIDsLater();
    // Queued, so the work runs once the event loop is reached again and not inside the signal that
    // announces the first frame. The layer is also the context object, which ends the connection
    // when the layer is destroyed and keeps the captured pointer from outliving it.
    connect(
        m_viewer, &ProjectViewer::firstFrameShown, layer, [layer] { layer->updateObjectIDsIfOwed(); },
        Qt::QueuedConnection);

    // The one point where a cancel is honoured: the viewer exists, and the panels have not been
    // built yet.
    if (listener) {
        if (listener->isCancelled())
            return false;
        listener->step(1);
    }

    setFocusProxy(m_viewer);

    // Comes before the panels and the buttons, since the panel rows and createButtonGroup() copy
    // the show action pointers further down.
    createActions();

    // Each panel names itself and bounds its own width, which is what its
    // saved geometry is keyed and clamped by.
    struct PanelSpec
    {
        ViewerPanel::Side side;
        PanelRow row;
    };
    // The side decides which panels exclude each other: showPanel() hides the others on the same
    // side. Looks and parts share the left, while lights, materials and effects share the right.
    static const PanelSpec kPanels[] = {
        {ViewerPanel::Left, LooksRow},      {ViewerPanel::Left, PartsRow},    {ViewerPanel::Right, LightsRow},
        {ViewerPanel::Right, MaterialsRow}, {ViewerPanel::Right, EffectsRow},
    };
    for (const PanelSpec &spec : kPanels) {
        QWidget *client = nullptr;
        if (spec.row == LooksRow) {
            m_lookPanel = new LookPanel(m_controller, nullptr);
            client = m_lookPanel;
        } else if (spec.row == PartsRow) {
            m_partPanel = new PartPanel(m_controller, nullptr);
            client = m_partPanel;
        } else if (spec.row == LightsRow) {
            m_lightPanel = new LightPanel(m_controller, nullptr);
            connect(m_controller, &ProjectController::lookChanged, m_lightPanel.data(),
                    &LightPanel::lightSelectionChanged);
            client = m_lightPanel;
        } else if (spec.row == MaterialsRow) {
            m_materialEditor = new MaterialEditor(m_controller, nullptr);
            client = m_materialEditor;
        } else if (spec.row == EffectsRow) {
            m_filterPanel = new FilterPanel(m_controller, nullptr);
            client = m_filterPanel;
        }
        Q_ASSERT(client);
        if (!client)
            continue;
        // The client widget is created without a parent and handed to its host, which is the item
        // placed in the viewer's scene. saveGeometry() later finds the client again through the
        // host's proxy.
        auto *host = new ViewerPanel(client, spec.side);
        m_viewer->addItem(host);
        if (spec.row == MaterialsRow && m_materialEditor) {
            // The popup host is built on this panel's host item, so it can be made only after the
            // item, and is replaced whenever the panel is.
            m_materialPopups.reset(new ViewerPopupHost(host));
            m_materialEditor->setPopupHost(m_materialPopups.get());
            m_materialEditor->setParentTarget(this);
        }
        m_panelRows[spec.row].panel = host;
        // Leaving presentation mode restores this flag, so false means that no panel opens by
        // itself until a state has been saved.
        m_panelRows[spec.row].savedChecked = false;
    }
    m_panelRows[LooksRow].showAction = m_showLooksAction;
    m_panelRows[LightsRow].showAction = m_showLightsAction;
    m_panelRows[PartsRow].showAction = m_showPartsAction;
    m_panelRows[MaterialsRow].showAction = m_showMaterialsAction;
    m_panelRows[EffectsRow].showAction = m_showEffectsAction;

    // Must follow the filling of m_panelRows: each button copies its panel pointer once, and a
    // pointer copied earlier would be null and leave the button unchecked for good.
    createButtonGroup();

    layout->addWidget(m_viewer, 0);

    // By now the rows, actions and buttons that editModeChanged() goes through are in place.
    m_controller->changeEditMode(kPresentationMode);
    if (m_partPanel)
        m_partPanel->clearSelection();

    connect(m_controller, &ProjectController::validMaterialsChanged, this, [this] { partSelectionChanged(); });
    connect(m_controller, &ProjectController::partLockChanged, this, &ProjectWindow::partLockChanged);
    connect(m_controller, &ProjectController::propertyChanged, this, &ProjectWindow::propertyChanged);
    connect(m_controller, &ProjectController::lookChanged, this, &ProjectWindow::lookChanged);
    connect(m_viewer->viewLayer(), &ProjectViewLayer::partSelected, this, &ProjectWindow::selectPart);
    if (m_partPanel)
        connect(m_partPanel, &PartPanel::selectionChanged, this, &ProjectWindow::partSelectionChanged);
    // The look panel's commands stay bound with the window's while it has
    // the focus.
    if (m_lookPanel) {
        m_lookPanel->setParentTarget(this);
        connect(m_lookPanel, &LookPanel::selectionChanged, m_controller, &ProjectController::onLooksSelectionChanged);
    }
    if (m_filterPanel) {
        connect(m_filterPanel, &FilterPanel::selectionChanged, this, &ProjectWindow::filterSelectionChanged);
        connect(m_filterPanel->filterEditor(), &FilterEditor::effectSelectionChanged, this,
                &ProjectWindow::updateEffectHandles);
        connect(m_filterPanel->filterEditor(), &FilterEditor::effectUpdateHandles, this,
                &ProjectWindow::updateEffectHandles);
    }
    // Called once by hand, as the connections above react only to later changes.
    filterSelectionChanged();
    updateMaterialPicker();

    restoreGeometry();

    // Uses the window's size, so it has to come after restoreGeometry(); zoomToFit() then fits to
    // the area just set.
    m_viewer->panZoomLayer()->setGeometry(QRectF(0, 0, width(), height()));
    m_viewer->panZoomLayer()->zoomToFit();
    return true;
}

PartPanel *ProjectWindow::partPanel() const
{
    return m_partPanel;
}

LightPanel *ProjectWindow::lightPanel() const
{
    return m_lightPanel;
}

LookPanel *ProjectWindow::lookPanel() const
{
    return m_lookPanel;
}

FilterPanel *ProjectWindow::filterPanel() const
{
    return m_filterPanel;
}

MaterialEditor *ProjectWindow::materialEditor() const
{
    return m_materialEditor;
}

QRect ProjectWindow::clampGeometry(const QRect &saved, const QRect &available)
{
    return clampWindowGeometry(saved, available);
}

// Restores the outer frame rectangle that saveGeometry() stored, clamped to the first screen's
// available area. A missing or invalid setting yields an invalid rectangle, and the window then
// takes that whole area.
void ProjectWindow::restoreGeometry()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect available = screens.first()->availableGeometry();
    const QRect saved = QSettings().value(QLatin1String(SettingsNamesUI::kWindowGeometry)).toRect();
    // A first window would otherwise get the size hint of an empty viewer,
    // too small to show a product; it takes the screen instead.
    const QRect rect = saved.isValid() ? clampGeometry(saved, available) : available;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // resize() sets the client size while the stored rectangle includes the frame, so the
    // decorations are taken off. With a stored 1280 x 800 and a frame adding 2 x 30, the client
    // becomes 1278 x 770. move() places the frame's corner and needs no such correction.
    const QSize extra(frame.width() - client.width(), frame.height() - client.height());
    resize(rect.size() - extra);
    move(rect.topLeft());
}

void ProjectWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updateButtonGroupPosition();
}

void ProjectWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window system may never activate a window opened from elsewhere
    // (a later launch's file): with no other window holding them, the
    // commands, their check marks and the button row are this one's.
    if (!Vostrek::UI::ActionManager::currentTarget())
        Vostrek::UI::ActionManager::makeTargetActive(this);
}

void ProjectWindow::projectChanged()
{
}

// Follows QUndoStack::cleanChanged(), whose argument is the reverse of the modified state: clean
// true clears the mark, clean false sets it.
void ProjectWindow::projectChanged(bool clean)
{
    setWindowModified(!clean);
}

void ProjectWindow::updateObjectIDs()
{
    if (m_viewer)
        m_viewer->viewLayer()->updateObjectIDs();
}

void ProjectWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_materialPicker) {
        m_materialPicker->setShown(false);
        event->accept();
    }
    QMainWindow::keyPressEvent(event);
}

// Stores the window's frame and each panel client's geometry, the latter under the client's object
// name. Two clients with the same name would overwrite each other, and renaming one loses its
// stored geometry.
void ProjectWindow::saveGeometry()
{
    QSettings settings;
    // The frame rectangle, not the client one: restoreGeometry() subtracts the decorations, and
    // storing the client size would shrink the window at each start.
    settings.setValue(QLatin1String(SettingsNamesUI::kWindowGeometry), frameGeometry());
    for (const PanelRowEntry &row : m_panelRows) {
        // A row may have lost its panel, and a panel its proxy or widget; such a row is passed
        // over and its earlier setting stays.
        QWidget *client = row.panel && row.panel->proxy() ? row.panel->proxy()->widget() : nullptr;
        if (client)
            settings.setValue(client->objectName() + QStringLiteral("/geometry"), client->geometry());
    }
}

// Entering presentation mode remembers which panels are open and closes materials and effects;
// leaving it puts the remembered state back. With materials open on entry, its row saves true, the
// action is unchecked, and the return to editing checks it again.
void ProjectWindow::editModeChanged(Prax::Mode mode)
{
    enableEditingActions();
    for (QAction *action : {m_showLightsAction, m_showLooksAction, m_showPartsAction}) {
        if (action)
            action->setEnabled(true);
    }

    // Not blocked: a bound panel action that changes moves its panel. The
    // check marks are another window's while that one holds the actions.
    const bool holds = holdsActions();
    if (mode == kPresentationMode) {
        // The whole state is saved before the two actions below are unchecked; the other way
        // round, materials and effects would be remembered as closed.
        for (PanelRowEntry &row : m_panelRows) {
            // When another window holds the actions, their check marks describe that window, so
            // this one asks its own panels.
            row.savedChecked = holds ? row.showAction && row.showAction->isChecked()
                                     : row.panel && row.panel->isShown();
        }
        if (holds && m_showMaterialsAction)
            m_showMaterialsAction->setChecked(false);
        if (holds && m_showEffectsAction)
            m_showEffectsAction->setChecked(false);
    } else if (holds) {
        // setChecked() signals only a real change, so a row already in its saved state moves no
        // panel.
        for (PanelRowEntry &row : m_panelRows) {
            if (row.showAction)
                row.showAction->setChecked(row.savedChecked);
        }
    }

    for (ButtonItem *button : {m_lightsButton, m_looksButton, m_partsButton}) {
        if (button)
            button->setVisible(true);
    }
    if (m_editModeAction)
        m_editModeAction->setChecked(mode == kPresentationMode);
    updateButtonGroupPosition();
    // The add slot and the swatch-editable rule follow the mode.
    updateMaterialPicker();
}

// Shows or hides one panel and brings the rest of the interface in line. At most one panel per
// side stays open after a show: opening looks hides parts, both on the left, and leaves lights on
// the right alone. A row out of range, or one without a panel, changes nothing.
void ProjectWindow::showPanel(int row, bool show)
{
    Q_ASSERT(row >= 0 && row < PanelRowCount);
    ViewerPanel *panel = row >= 0 && row < PanelRowCount ? m_panelRows[row].panel : nullptr;
    if (!panel)
        return;
    if (show) {
        for (int other = 0; other < PanelRowCount; ++other) {
            ViewerPanel *otherPanel = m_panelRows[other].panel;
            if (other != row && otherPanel && otherPanel->side() == panel->side())
                otherPanel->setShown(false);
        }
    }
    panel->setShown(show);

    // Worked out afresh from the panels themselves, since the call may have hidden others besides
    // the one asked for: true is assumed until a shown panel is met.
    m_noPanelShown = true;
    const bool holds = holdsActions();
    for (const PanelRowEntry &entry : m_panelRows) {
        const bool shown = entry.panel && entry.panel->isShown();
        if (holds)
            setCheckedQuietly(entry.showAction, shown);
        if (shown)
            m_noPanelShown = false;
    }
    // The buttons read their checked state from the panels when asked, so they have to be
    // repainted after a panel has changed.
    for (ButtonItem *button : {m_looksButton, m_partsButton, m_lightsButton}) {
        if (button)
            button->update();
    }
    // The button row hides itself only in full screen with no panel open; opening a panel there
    // brings it back and keeps it.
    m_guiAutoHide = isFullScreen() && m_noPanelShown;
    applyGuiAutoHide();
}

void ProjectWindow::setGuiAutoHide(bool on)
{
    m_guiAutoHide = on;
    applyGuiAutoHide();
}

// Puts m_guiAutoHide into effect, and may be called repeatedly with the same value: Qt does not
// register the same event filter twice, and starting a running timer restarts its 2000 ms. Turning
// it off also shows the button row, which may be hidden at that moment.
void ProjectWindow::applyGuiAutoHide()
{
    if (m_guiAutoHide) {
        m_viewer->installEventFilter(this);
        m_hideGuiTimer.start();
    } else {
        m_viewer->removeEventFilter(this);
        m_hideGuiTimer.stop();
        if (m_buttonGroup)
            m_buttonGroup->setShown(true);
    }
}

void ProjectWindow::showLooksEditor(bool show)
{
    showPanel(LooksRow, show);
}

void ProjectWindow::showLightsEditor(bool show)
{
    showPanel(LightsRow, show);
}

void ProjectWindow::showPartsEditor(bool show)
{
    showPanel(PartsRow, show);
}

void ProjectWindow::showMaterialsEditor(bool show)
{
    showPanel(MaterialsRow, show);
}

void ProjectWindow::showEffectsEditor(bool show)
{
    showPanel(EffectsRow, show);
}

void ProjectWindow::showOverlays()
{
    if (QAction *action = registeredAction(kShowOverlaysId))
        m_viewer->viewLayer()->setShowOverlays(action->isChecked());
}

// At most one output is on; unchecking the others runs none of their slots,
// which follow the actions' trigger.
void ProjectWindow::showOutput(const char *identifier, int output)
{
    QAction *action = registeredAction(identifier);
    if (!action)
        return;
    // An action without a group has no rivals to uncheck; its own output is still set below.
    if (QActionGroup *group = action->actionGroup()) {
        const QList<QAction *> members = group->actions();
        for (QAction *other : members) {
            if (other->objectName() != action->objectName() && other->isChecked())
                other->setChecked(false);
        }
    }
    // The action's own mark decides: checked selects the given output, and unchecked goes back to
    // 0. Triggering the alpha action on gives 1, and triggering it off gives 0.
    m_viewer->viewLayer()->setOutput(action->isChecked() ? output : 0);
}

void ProjectWindow::showAlpha()
{
    showOutput(kShowAlphaId, 1);
}

void ProjectWindow::showDiffuse()
{
    showOutput(kShowDiffuseId, 2);
}

void ProjectWindow::showSurfaceID()
{
    showOutput(kShowSurfaceIdId, 5);
}

// Switches to the other mode, going by the project's m_locked: set leads to kEditingMode, clear to
// kPresentationMode.
void ProjectWindow::setEditMode()
{
    // Read once up front, as the steps after the mode change still go by the earlier value.
    // Without a project it counts as false, which selects presentation mode.
    const bool locked = m_controller->project && m_controller->project->m_locked;
    if (m_editModeAction)
        m_editModeAction->setChecked(!locked);
    m_controller->setEditMode(locked ? kEditingMode : kPresentationMode);
    QAction *overlays = registeredAction(kShowOverlaysId);
    if (overlays)
        overlays->setEnabled(locked);
    // Overlays show only in editing mode. Disabling the action leaves its check mark alone, so
    // overlays that were on come back with the next switch to editing.
    m_viewer->viewLayer()->setShowOverlays(locked && overlays && overlays->isChecked());
}

// Enters or leaves full screen. The menu bar is collapsed through its maximum height, and the
// former limit, kept on the way in, is put back on the way out.
void ProjectWindow::toggleFullScreen()
{
    QWidget *menu = menuWidget();
    if (!isFullScreen()) {
        showFullScreen();
        if (menu) {
            m_savedMenuHeight = menu->maximumHeight();
            menu->setMaximumHeight(0);
        }
        // With a panel open the button row stays; showPanel() turns hiding on once the last panel
        // closes.
        m_guiAutoHide = m_noPanelShown;
    } else {
        showNormal();
        if (menu)
            menu->setMaximumHeight(m_savedMenuHeight);
        m_guiAutoHide = false;
    }
    applyGuiAutoHide();
    updateButtonGroupPosition();
}

// One step at a time: in full screen the key just leaves it, and the effect handles stay. Outside
// full screen an empty list removes the handles from the viewer.
void ProjectWindow::escapeKeyPressed()
{
    if (isFullScreen())
        toggleFullScreen();
    else
        m_viewer->viewLayer()->setEffectHandles(QVector<ViewerHandle *>());
}

void ProjectWindow::helpUserGuide()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kUserGuideUrl)));
}

void ProjectWindow::helpDemoContent()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kDemoContentUrl)));
}

void ProjectWindow::helpWebsite()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kWebsiteUrl)));
}

// Needs the viewer's scene, the show actions and the filled panel rows, and starts the row's hide
// timer connection last.
void ProjectWindow::createButtonGroup()
{
    m_buttonGroup = new ViewerButtonGroup(m_viewer->scene());
    m_buttonGroup->setFlag(QGraphicsItem::ItemIsMovable);
    auto makeButton = [this](QAction *action, const char *icon, const QString &toolTip) {
        auto *button = new ButtonItem(action, QIcon(QLatin1String(icon)), m_buttonGroup);
        button->setToolTip(toolTip);
        button->setHoverEnabled(true);
        return button;
    };
    m_looksButton = makeButton(m_showLooksAction, "icons:LooksButton.png", tr("Show the looks editor."));
    m_partsButton = makeButton(m_showPartsAction, "icons:PartsButton.png", tr("Show the parts editor."));
    m_lightsButton = makeButton(m_showLightsAction, "icons:LightsButton.png", tr("Show the lights editor."));
    // The actions' check marks follow the window that holds them.
    for (auto pair : {qMakePair(m_looksButton, LooksRow), qMakePair(m_partsButton, PartsRow),
                      qMakePair(m_lightsButton, LightsRow)}) {
        const QPointer<ViewerPanel> panel = m_panelRows[pair.second].panel;
        // Captures the guarded pointer by value, so a button whose panel has been destroyed reads
        // as unchecked instead of following a dangling pointer.
        pair.first->setCheckedState([panel] { return panel && panel->isShown(); });
    }
    connect(&m_hideGuiTimer, &QTimer::timeout, this, &ProjectWindow::hideGui);
}

void ProjectWindow::updateButtonGroupPosition()
{
    // Resize events can arrive before initialise() has built the row.
    if (!m_buttonGroup)
        return;
    // The buttons are laid out first, because the placement is worked out from the width of the
    // group's bounding rectangle.
    m_buttonGroup->layoutButtons();
    m_buttonGroup->setPos(ViewerButtonGroup::placement(size(), m_buttonGroup->boundingRect().width()));
}

void ProjectWindow::hideGui()
{
    if (m_buttonGroup)
        m_buttonGroup->setShown(false);
    m_hideGuiTimer.stop();
}

// Installed on the viewer only while the controls hide themselves: a
// movement brings them back for another 2000 ms.
bool ProjectWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::HoverMove) {
        if (m_buttonGroup)
            m_buttonGroup->setShown(true);
        if (m_guiAutoHide)
            m_hideGuiTimer.start();
    }
    // The movement is observed and not consumed: the base implementation lets it through, so the
    // viewer still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void ProjectWindow::prevView()
{
}

void ProjectWindow::nextView()
{
}

void ProjectWindow::prevFrame()
{
    stepFrame(-1);
}

void ProjectWindow::nextFrame()
{
    stepFrame(1);
}

// Moves the current view's frame by delta and stays inside startFrame to endFrame, both included,
// without wrapping. In a view of frames 1 to 36, a step of +1 from 35 reaches 36, and a further
// one does nothing.
void ProjectWindow::stepFrame(int delta)
{
    if (!m_controller || !m_controller->project)
        return;
    Project *project = m_controller->project.data();
    const ViewSP view = project->currentView();
    if (!view)
        return;
    const int frame = project->currentFrame();
    const int next = frame + delta;
    if (next < view->startFrame || next > view->endFrame)
        return;
    // The frame is stored before frameChanged() is called and the object IDs are updated last, so
    // both work from the new frame.
    project->setProperty(QStringLiteral("frame"), next);
    m_controller->frameChanged();
    // Picking reads the object IDs of the frame shown.
    updateObjectIDs();
}

void ProjectWindow::prevPart()
{
    if (m_partPanel)
        m_partPanel->previousPart();
}

void ProjectWindow::nextPart()
{
    if (m_partPanel)
        m_partPanel->nextPart();
}

void ProjectWindow::selectPreviousMaterial()
{
    // The picker applies the material it steps to.
    if (m_materialPicker)
        m_materialPicker->selectPreviousMaterial();
}

void ProjectWindow::selectNextMaterial()
{
    if (m_materialPicker)
        m_materialPicker->selectNextMaterial();
}

void ProjectWindow::prevLight()
{
    if (m_lightPanel)
        m_lightPanel->previousLight();
}

void ProjectWindow::nextLight()
{
    if (m_lightPanel)
        m_lightPanel->nextLight();
}

void ProjectWindow::prevLook()
{
    if (m_lookPanel)
        m_lookPanel->previousLook();
}

void ProjectWindow::nextLook()
{
    if (m_lookPanel)
        m_lookPanel->nextLook();
}

void ProjectWindow::mutePart()
{
    if (m_partPanel)
        m_partPanel->muteSelected();
}

void ProjectWindow::soloPart()
{
    if (m_partPanel)
        m_partPanel->soloSelected();
}

void ProjectWindow::lockPart()
{
    if (m_partPanel)
        m_partPanel->lockSelected();
}

void ProjectWindow::muteLight()
{
    if (m_lightPanel)
        m_lightPanel->muteSelected();
}

void ProjectWindow::soloLight()
{
    if (m_lightPanel)
        m_lightPanel->soloSelected();
}

void ProjectWindow::lockLight()
{
    if (m_lightPanel)
        m_lightPanel->lockSelected();
}

void ProjectWindow::duplicateLook()
{
    if (m_lookPanel)
        m_lookPanel->duplicateLook();
}

void ProjectWindow::updateLook()
{
    if (m_lookPanel)
        m_lookPanel->copyLook();
}

void ProjectWindow::applyLook()
{
    if (m_lookPanel)
        m_lookPanel->applyLook(QModelIndex());
}

void ProjectWindow::addLook()
{
    if (m_lookPanel)
        m_lookPanel->addLook();
}

void ProjectWindow::removeLook()
{
    if (m_lookPanel)
        m_lookPanel->removeLook();
}

void ProjectWindow::selectPartInPanel(const PartSP &part)
{
    if (m_partPanel)
        m_partPanel->selectPart(part, true);
}

// Gives each selected part a random material, or each part of the working look when nothing is
// selected. The changes form one undo step.
void ProjectWindow::randomLook()
{
    if (!m_controller || !m_controller->project || !m_controller->undoStack)
        return;
    Project *project = m_controller->project.data();
    QVector<PartStateSP> states = selectedPartStates();
    if (states.isEmpty()) {
        if (const LookSP look = project->workingLook())
            states = look->partStates;
    }
    // Nothing between here and endMacro() may return early: an open macro would swallow the
    // commands that follow. Entries that cannot be changed are therefore skipped with continue.
    m_controller->undoStack->beginMacro(tr("Random look"));
    for (const PartStateSP &state : qAsConst(states)) {
        if (!state)
            continue;
        // A part with its own list of valid materials draws from that list alone; otherwise all
        // the project's materials are candidates.
        const QVector<MaterialSP> &candidates =
            state->part && !state->part->validMaterials.isEmpty() ? state->part->validMaterials : project->materials();
        if (candidates.isEmpty())
            continue;
        // The remainder is a valid index because an empty list was skipped above: with 5
        // candidates it runs from 0 to 4. The current material may be drawn again.
        const MaterialSP material = candidates.at(std::rand() % candidates.size());
        m_controller->setPartProperty(QVector<PartStateSP>{state}, QStringLiteral("material"), tr("Material"),
                                      QVariant::fromValue(material), false, nullptr);
    }
    m_controller->undoStack->endMacro();
    // Requested once after the loop, not for each part.
    m_controller->renderProject();
}

// Extends the selection to the parts of the working look that use a material found in the
// selection. With one part in rubber and another in cotton selected, parts in either material are
// added.
void ProjectWindow::selectSameMaterial()
{
    const QVector<PartStateSP> selected = selectedPartStates();
    if (selected.isEmpty() || !m_controller || !m_controller->project)
        return;
    QSet<MaterialSP> materials;
    for (const PartStateSP &state : selected) {
        if (state && state->material)
            materials.insert(state->material);
    }
    const LookSP look = m_controller->project->workingLook();
    // When no selected part has a material there is nothing to match, and the selection stays as
    // it is.
    if (materials.isEmpty() || !look)
        return;
    // Starts with the parts already selected, so that these are not sent to the panel again.
    QSet<PartSP> chosen;
    for (const PartStateSP &state : selected) {
        if (state && state->part)
            chosen.insert(state->part);
    }
    for (const PartStateSP &state : qAsConst(look->partStates)) {
        if (state && state->part && state->material && materials.contains(state->material) &&
            !chosen.contains(state->part)) {
            // Recorded as it is selected, so a part that occurs in several states of the look is
            // passed on once.
            chosen.insert(state->part);
            selectPartInPanel(state->part);
        }
    }
}

} // namespace Prax
