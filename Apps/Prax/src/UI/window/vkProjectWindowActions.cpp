/*
 * Builds the menus of a project window and decides which window the application's shared actions
 * act on. Static tables tie command identifiers to texts, shortcuts, slots and menu places;
 * createActions() registers the actions for the first window, then gives each calling window menus
 * of its own. setActive() points the two connection lists at a window and its viewer, or at
 * nothing, and brings check marks and enabled states in line with that window. createActions() has
 * to run before setActive(true), which returns early while m_editModeAction is null.
 */
#include "UI/window/vkProjectWindow.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkApplicationServices.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindowPrivate.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/viewer/vkViewerPanel.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkPartPanel.h"

#include "Model/project/vkProject.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUndoGroup>
#include <QUndoStack>

namespace Prax {

using namespace ProjectWindowCommands;

namespace {

using Vostrek::UI::ActionConnectionList;
using Vostrek::UI::ActionManager;

// Identifiers of the window's own commands.
constexpr char kRenderId[] = "vostrek.application.render";
// Identifiers join the tables below: an action is created, connected and placed in a menu by the
// same string. Some commands have no constant and appear as literals, which must be spelled alike
// in each table that names them.
constexpr char kExportToTavrineId[] = "vostrek.application.exportToTavrine";
constexpr char kImportImageId[] = "vostrek.application.importImage";
constexpr char kApplyMaterialsId[] = "vostrek.application.applyMaterialToSelectedParts";
constexpr char kExportTexturesId[] = "vostrek.application.exportProjectTextures";
constexpr char kLockPartId[] = "vostrek.application.lockPart";
constexpr char kLockLightId[] = "vostrek.application.lockLight";
constexpr char kShowMaterialsId[] = "vostrek.application.showMaterials";
constexpr char kShowEffectsId[] = "vostrek.application.showEffects";
constexpr char kEditModeId[] = "vostrek.application.editMode";
constexpr char kShowLooksId[] = "vostrek.application.showLooks";
constexpr char kShowPartsId[] = "vostrek.application.showParts";
constexpr char kShowLightsId[] = "vostrek.application.showLights";
constexpr char kEscapeId[] = "vostrek.application.escape";

// The same actions serve every window: the list is filled by the first one
// and bound to whichever window has the focus.
ActionConnectionList s_windowSlotConnections;
// Kept apart from the window list because a list has one target at a time: the zoom slots belong
// to the viewer's pan and zoom layer, the others to the window.
ActionConnectionList s_viewerSlotConnections;

// What createActions() needs to register one command. The pointers refer to strings of static
// lifetime, so nothing has to be copied or freed.
struct ActionSpec
{
    const char *identifier;
    // In kWindowActions this is the source text that tr() looks up at creation; in kZoomActions it
    // is shown as written.
    const char *text;
    // Null for a command without a shortcut.
    const char *shortcut;
    bool checkable;
};

// A row only creates an action; its slot comes from kWindowSlots and its menu place from the entry
// lists. QT_TRANSLATE_NOOP marks the text under the context in which tr() looks it up later. The
// Alpha row has to stay ahead of Diffuse and Surface ID, because createActions() makes their
// common group on reaching it.
const ActionSpec kWindowActions[] = {
    {kRenderId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Render..."), nullptr, false},
    {"vostrek.application.batchRender", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Batch Render..."), nullptr, false},
    {kExportToTavrineId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Export To Tavrine..."), "Ctrl+Shift+E", false},
    {"vostrek.application.exportTo3D", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Export To 3D..."), "Ctrl+E", false},
    {"vostrek.application.exportSelectedTo3D",
     QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Export Selected Looks to 3D..."), nullptr, false},
    {"vostrek.application.importFromLumidor", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Import From Lumidor..."),
     nullptr, false},
    {kImportImageId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Import Image..."), nullptr, false},
    {kApplyMaterialsId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Apply Materials to Selected Parts"), nullptr,
     false},
    {kExportTexturesId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Export textures to disk..."), nullptr, false},
    {"vostrek.application.purgeUnusedTextures", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Purge unused textures..."),
     nullptr, false},
    {"vostrek.application.purgeUnusedMaterials",
     QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Purge unused materials..."), nullptr, false},
    {kLockPartId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Lock Selected Part"), nullptr, false},
    {kLockLightId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Lock Selected Light"), nullptr, false},
    {kShowMaterialsId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Materials"), nullptr, true},
    {kShowEffectsId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Effects"), nullptr, true},
    {kEditModeId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "View in Lumidor Mode"), nullptr, true},
    {"vostrek.application.previousView", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Previous View"), nullptr, false},
    {"vostrek.application.nextView", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Next View"), nullptr, false},
    {"vostrek.application.previousFrame", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Previous Frame"), nullptr, false},
    {"vostrek.application.nextFrame", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Next Frame"), nullptr, false},
    {"vostrek.application.previousPart", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Previous Part"), "[", false},
    {"vostrek.application.nextPart", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Next Part"), "]", false},
    {"vostrek.application.selectPreviousMaterial", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Select Previous Material"),
     "Shift+[", false},
    {"vostrek.application.selectNextMaterial", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Select Next Material"),
     "Shift+]", false},
    {"vostrek.application.previousLight", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Previous Light"), ";", false},
    {"vostrek.application.nextLight", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Next Light"), "'", false},
    {"vostrek.application.previousLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Previous Look"), "Left", false},
    {"vostrek.application.nextLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Next Look"), "Right", false},
    {"vostrek.application.mutePart", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Mute Selected Part"), nullptr, false},
    {"vostrek.application.soloPart", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Solo Selected Part"), nullptr, false},
    {"vostrek.application.muteLight", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Mute Selected Light"), "Ctrl+L",
     false},
    {"vostrek.application.soloLight", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Solo Selected Light"), "Shift+L",
     false},
    {"vostrek.application.duplicateLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Duplicate Selected Look"), "Alt+=",
     false},
    {"vostrek.application.updateLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Update Selected Look"), "Shift+=",
     false},
    {"vostrek.application.addLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Create Look"), "Ctrl+=", false},
    {"vostrek.application.loadSelectedLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Load Selected Look"), "/",
     false},
    {"vostrek.application.removeLook", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Delete Selected Look"), "Ctrl+-",
     false},
    {"vostrek.application.selectAllLooks", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Select All Looks"), "Ctrl+A",
     false},
    {"vostrek.application.selectAllParts", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Select All Parts"),
     "Ctrl+Shift+A", false},
    {"vostrek.application.selectAllLights", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Select All Lights"),
     "Ctrl+Alt+A", false},
    {"vostrek.application.helpUserGuide", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "User Guide"), nullptr, false},
    {"vostrek.application.helpDemoContent", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Demo Content"), nullptr, false},
    {"vostrek.application.helpWebsite", QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Tavrine Website"), nullptr, false},
    {kShowOverlaysId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Show Overlays"), "O", true},
    {kShowAlphaId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Alpha Output"), "A", true},
    {kShowDiffuseId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Diffuse Output"), "D", true},
    {kShowSurfaceIdId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Surface ID Output"), "S", true},
    {kShowLooksId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Looks"), "Ctrl+1", true},
    {kShowPartsId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Parts"), "Ctrl+2", true},
    {kShowLightsId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Lights"), "Ctrl+3", true},
    {kEscapeId, QT_TRANSLATE_NOOP("Prax::ProjectWindow", "Escape"), "Esc", false},
};

// Plain texts: these are not translated.
const ActionSpec kZoomActions[] = {
    {Vostrek::UI::ActionIds::kViewerZoomIn, "Zoom In", "=", false},
    {Vostrek::UI::ActionIds::kViewerZoomOut, "Zoom Out", "-", false},
    {Vostrek::UI::ActionIds::kViewerZoomToFit, "Zoom To Fit", "F", false},
    {Vostrek::UI::ActionIds::kViewerZoomToFill, "Zoom To Fill", "H", false},
    {Vostrek::UI::ActionIds::kEditZoomToActualSize, "Actual Size", "1", false},
    {Vostrek::UI::ActionIds::kEditZoomToHalfSize, "Half Size", "2", false},
};

// The slot is the text made by SLOT(), a signature matched at run time. A renamed slot or a
// changed parameter list must be changed here too, since the compiler would not report it.
struct SlotSpec
{
    const char *identifier;
    const char *slot;
};

// Slots of ProjectWindow, connected once and redirected by setActive(). The three panel commands
// take a bool, so the new check state reaches them; the slots for overlays, alpha, surface ID and
// diffuse take no argument and are not told the state.
const SlotSpec kWindowSlots[] = {
    {Vostrek::UI::ActionIds::kProjectSave, SLOT(save())},
    {Vostrek::UI::ActionIds::kProjectSaveAs, SLOT(saveAs())},
    {Vostrek::UI::ActionIds::kProjectClose, SLOT(close())},
    {"vostrek.application.previousView", SLOT(prevView())},
    {"vostrek.application.nextView", SLOT(nextView())},
    {"vostrek.application.previousFrame", SLOT(prevFrame())},
    {"vostrek.application.nextFrame", SLOT(nextFrame())},
    {"vostrek.application.previousPart", SLOT(prevPart())},
    {"vostrek.application.nextPart", SLOT(nextPart())},
    {"vostrek.application.selectPreviousMaterial", SLOT(selectPreviousMaterial())},
    {"vostrek.application.selectNextMaterial", SLOT(selectNextMaterial())},
    {"vostrek.application.previousLight", SLOT(prevLight())},
    {"vostrek.application.nextLight", SLOT(nextLight())},
    {"vostrek.application.previousLook", SLOT(prevLook())},
    {"vostrek.application.nextLook", SLOT(nextLook())},
    {"vostrek.application.mutePart", SLOT(mutePart())},
    {"vostrek.application.soloPart", SLOT(soloPart())},
    {"vostrek.application.muteLight", SLOT(muteLight())},
    {"vostrek.application.soloLight", SLOT(soloLight())},
    {"vostrek.application.duplicateLook", SLOT(duplicateLook())},
    {"vostrek.application.updateLook", SLOT(updateLook())},
    {"vostrek.application.loadSelectedLook", SLOT(applyLook())},
    {"vostrek.application.addLook", SLOT(addLook())},
    {"vostrek.application.removeLook", SLOT(removeLook())},
    {"vostrek.application.selectAllParts", SLOT(selectAllParts())},
    {"vostrek.application.selectAllLooks", SLOT(selectAllLooks())},
    {"vostrek.application.selectAllLights", SLOT(selectAllLights())},
    {kShowLooksId, SLOT(showLooksEditor(bool))},
    {kShowPartsId, SLOT(showPartsEditor(bool))},
    {kShowLightsId, SLOT(showLightsEditor(bool))},
    {kEscapeId, SLOT(escapeKeyPressed())},
    {"vostrek.application.helpUserGuide", SLOT(helpUserGuide())},
    {"vostrek.application.helpDemoContent", SLOT(helpDemoContent())},
    {"vostrek.application.helpWebsite", SLOT(helpWebsite())},
    {kExportToTavrineId, SLOT(exportToTavrine())},
    {kShowOverlaysId, SLOT(showOverlays())},
    {kShowAlphaId, SLOT(showAlpha())},
    {kShowSurfaceIdId, SLOT(showSurfaceID())},
    {kShowDiffuseId, SLOT(showDiffuse())},
    {Vostrek::UI::ActionIds::kApplicationFullscreen, SLOT(toggleFullScreen())},
};

// Slots of the object returned by panZoomLayer(), which setActive() passes as the target of this
// list. The identifiers are the same six as in kZoomActions.
const SlotSpec kViewerSlots[] = {
    {Vostrek::UI::ActionIds::kViewerZoomIn, SLOT(zoomIn())},
    {Vostrek::UI::ActionIds::kViewerZoomOut, SLOT(zoomOut())},
    {Vostrek::UI::ActionIds::kViewerZoomToFit, SLOT(zoomToFit())},
    {Vostrek::UI::ActionIds::kViewerZoomToFill, SLOT(zoomToFill())},
    {Vostrek::UI::ActionIds::kEditZoomToActualSize, SLOT(zoomToActualSize())},
    {Vostrek::UI::ActionIds::kEditZoomToHalfSize, SLOT(zoomToHalfSize())},
};

// Menu entries: an identifier, or one of these markers.
constexpr char kSeparator[] = "-";
// Markers are recognised by address, not by content: buildMenu compares the entry pointer with
// these arrays. Lists must name the constant, because a separately written "-" would be taken for
// an action identifier.
constexpr char kRecentMenu[] = "<recent>";
// Undo and redo are markers because each window gets its own pair of actions, while an identifier
// stands for one action shared by the windows.
constexpr char kUndo[] = "<undo>";
constexpr char kRedo[] = "<redo>";

// The order here is the order in the menu. The recent-files marker becomes a submenu only when the
// application services offer such a list; otherwise it adds nothing.
const char *const kFileEntries[] = {
    Vostrek::UI::ActionIds::kApplicationOpen, kRecentMenu, kSeparator, Vostrek::UI::ActionIds::kProjectSave,
    Vostrek::UI::ActionIds::kProjectSaveAs, Vostrek::UI::ActionIds::kProjectClose, kSeparator, kExportToTavrineId,
    kSeparator, Vostrek::UI::ActionIds::kApplicationQuit,
};
// m_undoAction and m_redoAction get their values while this list is walked, so taking a marker out
// would leave its member unset.
const char *const kEditEntries[] = {
    kUndo,
    kRedo,
    kSeparator,
    Vostrek::UI::ActionIds::kEditCut,
    Vostrek::UI::ActionIds::kEditCopy,
    Vostrek::UI::ActionIds::kEditPaste,
    Vostrek::UI::ActionIds::kEditDelete,
    Vostrek::UI::ActionIds::kEditDuplicate,
    kSeparator,
    Vostrek::UI::ActionIds::kApplicationPreferences,
};
// createActions() registers the zoom, output and panel commands before it walks this list.
const char *const kViewEntries[] = {
    Vostrek::UI::ActionIds::kViewerZoomIn,
    Vostrek::UI::ActionIds::kViewerZoomOut,
    Vostrek::UI::ActionIds::kViewerZoomToFit,
    Vostrek::UI::ActionIds::kViewerZoomToFill,
    Vostrek::UI::ActionIds::kEditZoomToActualSize,
    Vostrek::UI::ActionIds::kEditZoomToHalfSize,
    Vostrek::UI::ActionIds::kApplicationFullscreen,
    kSeparator,
    kShowOverlaysId,
    kSeparator,
    kShowAlphaId,
    kShowSurfaceIdId,
    kShowDiffuseId,
    kSeparator,
    kShowLooksId,
    kShowPartsId,
    kShowLightsId,
};
// Load, remove, duplicate and update depend on the look panel's answer in isActionEnabled(); the
// other commands here are not tied to a panel there.
const char *const kLooksEntries[] = {
    "vostrek.application.previousLook", "vostrek.application.nextLook",   "vostrek.application.selectAllLooks",
    kSeparator,                         "vostrek.application.loadSelectedLook", kSeparator,
    "vostrek.application.addLook",      "vostrek.application.removeLook", kSeparator,
    "vostrek.application.duplicateLook", "vostrek.application.updateLook",
};
const char *const kPartsEntries[] = {
    "vostrek.application.previousPart", "vostrek.application.nextPart", "vostrek.application.selectAllParts", kSeparator,
    "vostrek.application.selectPreviousMaterial", "vostrek.application.selectNextMaterial",
};
// Mute and solo are answered for by the light panel in isActionEnabled(), so they count as
// disabled in a window without one.
const char *const kLightsEntries[] = {
    "vostrek.application.previousLight", "vostrek.application.nextLight", "vostrek.application.selectAllLights",
    kSeparator, "vostrek.application.muteLight", "vostrek.application.soloLight",
};
const char *const kHelpEntries[] = {
    "vostrek.application.helpUserGuide", "vostrek.application.helpDemoContent", "vostrek.application.helpWebsite",
    kSeparator, Vostrek::UI::ActionIds::kApplicationAbout,
};

// Picks the three commands that share the output group. It compares text rather than addresses,
// unlike the test for menu markers, so an equal string stored elsewhere also matches.
bool isOutputAction(const char *identifier)
{
    return qstrcmp(identifier, kShowAlphaId) == 0 || qstrcmp(identifier, kShowDiffuseId) == 0 ||
           qstrcmp(identifier, kShowSurfaceIdId) == 0;
}

} // namespace

namespace ProjectWindowCommands {

// Finds the shared action by identifier. Callers that go on to use the result allow for null.
QAction *registeredAction(const char *identifier)
{
    return ActionManager::instance()->action(QLatin1String(identifier));
}

// Sets a check mark without running the slot bound to the action.
void setCheckedQuietly(QAction *action, bool checked)
{
    // Null is accepted so that the result of registeredAction() can be passed straight in.
    if (!action)
        return;
    // The earlier blocking state is put back instead of simply unblocking, so an action that was
    // already blocked stays blocked. While blocked, changed() is held back as well as toggled().
    const bool blocked = action->blockSignals(true);
    action->setChecked(checked);
    action->blockSignals(blocked);
}

} // namespace ProjectWindowCommands

// Parts of this take effect once and parts for every window. The first window creates the actions
// and fills the connection lists, and later ones find them in place; menus, undo and redo actions
// and the cached pointers are set up for each window. m_controller must be set beforehand, and for
// the first window m_viewer as well.
void ProjectWindow::createActions()
{
    ActionManager *manager = ActionManager::instance();
    // The undo group is shared through the manager and gathers the stacks of the windows; the undo
    // and redo actions made below follow whichever stack in it is active.
    if (m_controller->undoStack) {
        manager->undoGroup()->addStack(m_controller->undoStack);
        manager->undoGroup()->setActiveStack(m_controller->undoStack);
    }

    // Render is the first row of the table and serves as the sign that the table has been
    // registered: if it exists, an earlier window did the work.
    if (!manager->action(QLatin1String(kRenderId))) {
        // Stays null until the loop meets the Alpha row; an output row placed ahead of it would
        // not join the group.
        QActionGroup *outputGroup = nullptr;
        for (const ActionSpec &spec : kWindowActions) {
            if (qstrcmp(spec.identifier, kShowAlphaId) == 0) {
                // Parented to the manager, not to this window, because its actions go on serving
                // other windows after this one is gone.
                outputGroup = new QActionGroup(manager);
                outputGroup->setEnabled(true);
                // Not exclusive: the group does not uncheck one output when another is switched
                // on, and all three may be off.
                outputGroup->setExclusive(false);
            }
            QAction *action = manager->createAction(QLatin1String(spec.identifier), tr(spec.text), spec.shortcut);
            action->setCheckable(spec.checkable);
            // The first mark comes from this window's viewer; setActive() sets it again for
            // whichever window becomes active.
            if (qstrcmp(spec.identifier, kShowOverlaysId) == 0)
                action->setChecked(m_viewer->viewLayer()->showOverlays());
            if (outputGroup && isOutputAction(spec.identifier))
                outputGroup->addAction(action);
            // Its shortcut works without a menu entry, in this window only.
            if (qstrcmp(spec.identifier, kEscapeId) == 0)
                addAction(action);
        }
    }
    // Tested apart from the window commands, with Zoom In standing for the whole table: if it is
    // already registered, none of the six is created here.
    if (!manager->action(QLatin1String(Vostrek::UI::ActionIds::kViewerZoomIn))) {
        for (const ActionSpec &spec : kZoomActions)
            manager->createAction(QLatin1String(spec.identifier), QLatin1String(spec.text), spec.shortcut);
    }
    // Besides giving access to the action, a non-null value tells setActive() that the actions
    // have been set up.
    m_editModeAction = registeredAction(kEditModeId);

    QMenuBar *bar = menuBar();
    // The list is taken by reference so that the array keeps its length, which lets one lambda
    // loop over lists of different sizes.
    auto buildMenu = [this, bar, manager](const QString &title, const auto &entries) {
        QMenu *menu = bar->addMenu(title);
        for (const char *entry : entries) {
            if (entry == kSeparator) {
                menu->addSeparator();
            } else if (entry == kRecentMenu) {
                // Without a user interface there is no recent-files list.
                ApplicationServices *application = ApplicationServices::instance();
                if (application && application->recentFiles())
                    menu->addMenu(application->recentFiles()->createMenu());
            } else if (entry == kUndo) {
                // Owned by this window, so it goes away with it, yet it follows the group's active
                // stack. The empty prefix lets Qt supply its standard text along with the name of
                // the command.
                m_undoAction = manager->undoGroup()->createUndoAction(this, QString());
                m_undoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
                menu->addAction(m_undoAction);
            } else if (entry == kRedo) {
                m_redoAction = manager->undoGroup()->createRedoAction(this, QString());
                m_redoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
                menu->addAction(m_redoAction);
            } else {
                // Whatever is not a marker is taken for an identifier, and a mistyped one gets no
                // message here.
                manager->addActionToWidget(QLatin1String(entry), menu);
            }
        }
        return menu;
    };
    // The bar shows the menus in the order of the buildMenu calls.
    m_fileMenu = buildMenu(tr("&File"), kFileEntries);
    m_editMenu = buildMenu(tr("&Edit"), kEditEntries);
    m_viewMenu = buildMenu(tr("&View"), kViewEntries);
    // These lookups must come after the registration above. The pointers lead to shared actions,
    // so enabling or checking one through this window shows in the others too, which is why
    // setActive() refreshes them.
    m_importImageAction = registeredAction(kImportImageId);
    m_applyMaterialsAction = registeredAction(kApplyMaterialsId);
    m_exportTexturesAction = registeredAction(kExportTexturesId);
    m_lockPartAction = registeredAction(kLockPartId);
    m_lockLightAction = registeredAction(kLockLightId);
    m_showPartsAction = registeredAction(kShowPartsId);
    m_showLightsAction = registeredAction(kShowLightsId);
    m_showLooksAction = registeredAction(kShowLooksId);
    m_showMaterialsAction = registeredAction(kShowMaterialsId);
    m_showEffectsAction = registeredAction(kShowEffectsId);
    m_looksMenu = buildMenu(QStringLiteral("&Looks"), kLooksEntries);
    m_partsMenu = buildMenu(QStringLiteral("&Parts"), kPartsEntries);
    m_lightsMenu = buildMenu(QStringLiteral("&Lights"), kLightsEntries);
    m_helpMenu = buildMenu(QStringLiteral("&Help"), kHelpEntries);

    // connectAction() is given a slot but no object; the target comes later from setTarget(). The
    // emptiness test keeps a second window from adding the same connections again.
    if (s_windowSlotConnections.isEmpty()) {
        for (const SlotSpec &spec : kWindowSlots)
            s_windowSlotConnections.connectAction(QLatin1String(spec.identifier), spec.slot);
    }
    if (s_viewerSlotConnections.isEmpty()) {
        for (const SlotSpec &spec : kViewerSlots)
            s_viewerSlotConnections.connectAction(QLatin1String(spec.identifier), spec.slot);
    }

    // This is the upper limit on the height, not the present height, and 0 if the window has no
    // menu widget.
    m_savedMenuHeight = menuWidget() ? menuWidget()->maximumHeight() : 0;
}

// Becomes true with setActive(true) and ends when the target is cleared or another window takes
// it.
bool ProjectWindow::holdsActions() const
{
    return s_windowSlotConnections.target() == this;
}

// Answers for this window without changing the action. The identifier is read from objectName(),
// so an action whose object name is something else falls through to the final true. Commands on a
// selected look, part or light are passed to the panel concerned, and a missing panel gives false.
bool ProjectWindow::isActionEnabled(const QAction *action) const
{
    if (!action)
        return false;
    const QString identifier = action->objectName();
    if (identifier == QLatin1String("vostrek.application.loadSelectedLook")
        || identifier == QLatin1String("vostrek.application.removeLook")
        || identifier == QLatin1String("vostrek.application.duplicateLook")
        || identifier == QLatin1String("vostrek.application.updateLook"))
        return m_lookPanel && m_lookPanel->isActionEnabled(action);
    if (identifier == QLatin1String("vostrek.application.mutePart")
        || identifier == QLatin1String("vostrek.application.soloPart"))
        return m_partPanel && m_partPanel->isActionEnabled(action);
    if (identifier == QLatin1String("vostrek.application.muteLight")
        || identifier == QLatin1String("vostrek.application.soloLight"))
        return m_lightPanel && m_lightPanel->isActionEnabled(action);
    // What acts only in the editing mode, as editModeChanged enables it.
    for (const char *editing :
         {kShowMaterialsId, kShowEffectsId, kImportImageId, kApplyMaterialsId, kLockPartId, kLockLightId}) {
        // Without a controller the editing commands are off; with one they need exactly
        // kEditingMode.
        if (identifier == QLatin1String(editing))
            return m_controller && m_controller->editMode == kEditingMode;
    }
    // Also the answer for identifiers this method does not know.
    return true;
}

// Applies the mode rule of isActionEnabled() to the six cached actions. They are shared, so one
// window's result stays in force until it is worked out again, as setActive() does on activation.
void ProjectWindow::enableEditingActions()
{
    for (QAction *action : {m_showMaterialsAction, m_showEffectsAction, m_importImageAction, m_applyMaterialsAction,
                            m_lockPartAction, m_lockLightAction}) {
        if (action)
            action->setEnabled(isActionEnabled(action));
    }
}

// The order between windows matters: passing false clears both targets without asking
// holdsActions(). The window losing the focus must be deactivated before the next one is
// activated, or the new binding would be lost.
void ProjectWindow::setActive(bool active)
{
    if (!active) {
        // Unbinding comes ahead of the set-up test below, so a window that was never fully set up
        // can be deactivated too.
        s_windowSlotConnections.setTarget(nullptr);
        s_viewerSlotConnections.setTarget(nullptr);
        // Unbound, the panel actions stand for no window's panels.
        for (const PanelRowEntry &row : m_panelRows)
            setCheckedQuietly(row.showAction, false);
        return;
    }
    // A window whose set-up was cancelled has nothing to bind.
    if (!m_controller || !m_viewer || !m_editModeAction)
        return;
    // Makes this the active stack of its group, which turns the undo and redo actions towards this
    // window's history.
    if (m_controller->undoStack)
        m_controller->undoStack->setActive(true);
    s_windowSlotConnections.setTarget(this);
    s_viewerSlotConnections.setTarget(m_viewer->panZoomLayer());
    // The slots are bound to this window by now, so the marks are set quietly: they should show
    // its state, not run a command on it.
    setCheckedQuietly(registeredAction(kShowOverlaysId), m_viewer->viewLayer()->showOverlays());
    // Checked stands for a locked project; a window without a project shows the command unchecked.
    setCheckedQuietly(m_editModeAction, m_controller->project && m_controller->project->m_locked);
    enableEditingActions();
    // A file open for writing elsewhere keeps Save, which says so, and Save
    // As, which gives the work a file of its own.
    if (m_controller->project && m_controller->project->isReadOnly()
        && m_controller->project->heldElsewhereBy().isEmpty()) {
        // Reached only for a read-only project that is not held elsewhere. A writable project, or
        // a read-only one held elsewhere, skips this loop and both actions keep the state they
        // had.
        for (const char *identifier : {Vostrek::UI::ActionIds::kProjectSave, Vostrek::UI::ActionIds::kProjectSaveAs}) {
            if (QAction *action = registeredAction(identifier)) {
                const bool blocked = action->blockSignals(true);
                action->setEnabled(false);
                action->blockSignals(blocked);
            }
        }
    }
    // Counterpart of the clearing above: each row's command takes the state of this window's own
    // panel, and a row without a panel is unchecked.
    for (const PanelRowEntry &row : m_panelRows)
        setCheckedQuietly(row.showAction, row.panel && row.panel->isShown());
}

} // namespace Prax
