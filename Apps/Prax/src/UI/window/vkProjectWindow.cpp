#include "UI/window/vkProjectWindow.h"

#include "UI/common/vkActionConnectionList.h"
#include "UI/common/vkActionIds.h"
#include "UI/common/vkActionManager.h"
#include "UI/common/vkApplicationServices.h"
#include "UI/common/vkApplicationStartupHandler.h"
#include "UI/viewer/vkButtonItem.h"
#include "UI/viewer/vkMaterialPicker.h"
#include "UI/viewer/vkPanZoomLayer.h"
#include "UI/panels/vkLightPanel.h"
#include "UI/panels/vkLookPanel.h"
#include "UI/panels/vkPartPanel.h"
#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewLayer.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkRecentFiles.h"
#include "UI/viewer/vkViewerButtonGroup.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTreeCommands.h"
#include "UI/models/vkTreeObjectModel.h"
#include "UI/viewer/vkViewerPanel.h"

#include "Model/vkIProgressListener.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartGroup.h"
#include "Model/vkPartState.h"
#include "Model/vkProject.h"
#include "Model/vkProjectFile.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkSettingsNames.h"
#include "Model/vkView.h"
#include "Model/vkTreeObjectNode.h"
#include "Model/vkZarnObjectHelpers.h"

#include "OpenGL/vkScopedGLContext.h"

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
#include <QTemporaryFile>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace Prax {

namespace {

// Until the panels' own classes exist each viewer panel hosts an empty
// client under the panel's object name and width bounds, which is what the
// panel's saved geometry is keyed and clamped by.
QWidget *makePanelClient(const char *name, int minimumWidth, int maximumWidth)
{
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
    // When it was the last project, the application's quit closes this
    // window too while the controller is half destroyed: by then the
    // window names no controller.
    ProjectController *controller = m_controller;
    m_controller = nullptr;
    if (controller)
        disconnect(controller, nullptr, this, nullptr);
    delete controller;
}

bool ProjectWindow::initialise(ProjectController *controller, IProgressListener *listener)
{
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
    QString title = QFileInfo(project ? project->projectFilePath() : QString()).baseName() + QStringLiteral("[*]");
    if (project && project->isReadOnly())
        title += tr(" [Read-only]");
    setWindowTitle(title);
    setWindowFilePath(project ? project->projectFilePath() : QString());

    // The previous viewer's scene took its picker along.
    m_materialPicker = nullptr;
    m_viewer = new ProjectViewer(m_controller);
    m_viewer->setParent(central);
    updateObjectIDs();

    if (listener) {
        if (listener->isCancelled())
            return false;
        listener->step(1);
    }

    setFocusProxy(m_viewer);

    createActions();

    struct PanelSpec
    {
        const char *name;
        int minimumWidth;
        int maximumWidth;
        ViewerPanel::Side side;
        PanelRow row;
    };
    static const PanelSpec kPanels[] = {
        {"lookPanel", 220, 350, ViewerPanel::Left, LooksRow},
        {"partPanel", 220, 350, ViewerPanel::Left, PartsRow},
        {"lightPanel", 220, 350, ViewerPanel::Right, LightsRow},
        {"materialPanel", 300, 500, ViewerPanel::Right, MaterialsRow},
        {"filterPanel", 300, 500, ViewerPanel::Right, EffectsRow},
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
        } else {
            client = makePanelClient(spec.name, spec.minimumWidth, spec.maximumWidth);
        }
        auto *host = new ViewerPanel(client, spec.side);
        m_viewer->addItem(host);
        m_panelRows[spec.row].panel = host;
        m_panelRows[spec.row].savedChecked = false;
    }
    m_panelRows[LooksRow].showAction = m_showLooksAction;
    m_panelRows[LightsRow].showAction = m_showLightsAction;
    m_panelRows[PartsRow].showAction = m_showPartsAction;
    m_panelRows[MaterialsRow].showAction = m_showMaterialsAction;
    m_panelRows[EffectsRow].showAction = m_showEffectsAction;

    createButtonGroup();

    layout->addWidget(m_viewer, 0);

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
    filterSelectionChanged();
    updateMaterialPicker();

    restoreGeometry();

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
    if (rect.top() < available.top())
        rect.moveTop(available.top());
    return rect;
}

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
    const QSize extra(frame.width() - client.width(), frame.height() - client.height());
    resize(rect.size() - extra);
    move(rect.topLeft());
}

void ProjectWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    updateButtonGroupPosition();
}

void ProjectWindow::projectChanged()
{
}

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

QVector<PartStateSP> ProjectWindow::selectedPartStates() const
{
    return m_partPanel ? m_partPanel->selectedPartStates() : QVector<PartStateSP>();
}

QVector<MaterialSP> ProjectWindow::selectedEditorMaterials() const
{
    return QVector<MaterialSP>();
}

void ProjectWindow::selectEditorMaterial(const MaterialSP &)
{
}

void ProjectWindow::updateMaterialPicker()
{
    if (!m_controller || !m_viewer)
        return;
    Project *project = m_controller->project.data();
    ProjectViewLayer *layer = m_viewer->viewLayer();
    const QVector<PartStateSP> states = selectedPartStates();

    const LookSP working = project ? project->workingLook() : LookSP();
    PartStateSP interactive;
    if (states.size() == 1 && !(working && working->partGroupStates.contains(states.first())))
        interactive = states.first();
    layer->renderer()->setInteractivePart(interactive);

    QVector<PartSP> parts;
    bool anyUnlocked = false;
    for (const PartStateSP &state : states) {
        parts.append(state->part);
        if (state->part && !state->part->locked)
            anyUnlocked = true;
    }
    layer->setSelectedParts(parts);

    if (!m_materialPicker) {
        m_materialPicker = new MaterialPicker(m_controller, m_viewer);
        m_materialPicker->setFlag(QGraphicsItem::ItemIsMovable);
        connect(m_materialPicker, &MaterialPicker::materialSelected, this, &ProjectWindow::applyMaterial);
        connect(m_materialPicker, &MaterialPicker::materialDoubleClicked, this, &ProjectWindow::editMaterial);
        connect(m_materialPicker, &MaterialPicker::materialRemoved, this, &ProjectWindow::removeValidMaterial);
        connect(m_materialPicker, &MaterialPicker::materialAdded, this, &ProjectWindow::addValidMaterial);
        connect(m_materialPicker, &MaterialPicker::beginColorChange, layer, &ProjectViewLayer::hideOverlaysTemporarily);
        connect(m_materialPicker, &MaterialPicker::endColorChange, layer, &ProjectViewLayer::showOverlaysTemporarily);
        connect(m_materialPicker, &MaterialPicker::addMaterialClicked, this, &ProjectWindow::addMaterial);
    }

    // The materials every selected part accepts: one part without valid
    // materials empties the set.
    QSet<MaterialSP> valid;
    if (!states.isEmpty() && project) {
        for (const MaterialSP &material : project->materials())
            valid.insert(material);
        for (const PartSP &part : qAsConst(parts)) {
            QSet<MaterialSP> accepted;
            if (part) {
                for (const MaterialSP &material : part->validMaterials)
                    accepted.insert(material);
            }
            valid &= accepted;
        }
    }

    MaterialSP current;
    bool taken = false;
    for (const PartStateSP &state : states) {
        if (!taken) {
            if (state->material) {
                current = state->material;
                taken = true;
            }
        } else if (state->material != current) {
            current.reset();
            break;
        }
    }
    if (valid.size() == 1)
        current = *valid.begin();

    if (states.isEmpty() || !anyUnlocked) {
        m_materialPicker->setShown(false);
    } else {
        QVector<MaterialSP> offered;
        for (const MaterialSP &material : project->materials()) {
            if (valid.contains(material))
                offered.append(material);
        }
        m_materialPicker->setMaterials(offered);
        m_materialPicker->selectMaterial(current);
        m_materialPicker->setShown(true);
    }
    if (current)
        selectEditorMaterial(current);
}

void ProjectWindow::partSelectionChanged()
{
    updateMaterialPicker();
}

void ProjectWindow::partLockChanged()
{
    updateMaterialPicker();
}

void ProjectWindow::propertyChanged(ObjectSP, QString name)
{
    if (name == QLatin1String("material"))
        updateMaterialPicker();
}

void ProjectWindow::lookChanged(LookSP)
{
    // Applying a look gives the working look new states.
    if (m_partPanel)
        m_partPanel->clearSelection();
}

void ProjectWindow::filterSelectionChanged()
{
    // No filter panel selection yet: no filter.
    const FilterSP filter;
    if (m_viewer)
        m_viewer->viewLayer()->setFilter(filter);
    if (m_controller && m_controller->project) {
        if (const LookSP working = m_controller->project->workingLook())
            working->filter = filter;
    }
}

void ProjectWindow::selectPart(const PartSP &part, bool add)
{
    if (m_partPanel)
        m_partPanel->selectPart(part, add);
}

void ProjectWindow::selectAllParts()
{
    if (m_partPanel)
        m_partPanel->selectAll();
}

void ProjectWindow::selectAllLooks()
{
    if (m_lookPanel)
        m_lookPanel->selectAll();
}

void ProjectWindow::selectAllLights()
{
    if (m_lightPanel)
        m_lightPanel->selectAll();
}

void ProjectWindow::selectNone()
{
    if (m_partPanel)
        m_partPanel->clearSelection();
}

void ProjectWindow::applyMaterial(MaterialSP material)
{
    const QVector<PartStateSP> states = selectedPartStates();
    // Nothing selected: no empty step on the undo stack.
    if (states.isEmpty() || !m_controller)
        return;
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"), QVariant::fromValue(material),
                                  false, nullptr);
    selectEditorMaterial(material);
}

void ProjectWindow::editMaterial(MaterialSP material)
{
    applyMaterial(material);
    if (m_controller && m_controller->editMode == kEditingMode) {
        if (ViewerPanel *panel = m_panelRows[MaterialsRow].panel)
            panel->setShown(true);
    }
}

void ProjectWindow::addMaterial()
{
    if (!m_controller || !m_controller->project)
        return;
    Project *project = m_controller->project.data();
    const QVector<MaterialSP> editorSelection = selectedEditorMaterials();
    const MaterialSP source = editorSelection.isEmpty() ? MaterialSP() : editorSelection.first();
    const QVector<PartStateSP> states = selectedPartStates();

    m_controller->undoStack->beginMacro(tr("Add Material"));
    MaterialSP material(source ? new Material(*source) : new Material);
    material->name = ZarnObjectHelpers::uniqueName(project->materials(), tr("Material"));
    material->identifier = ZarnObjectHelpers::uniqueIdentifier(project->materials());
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        material->thumbnail();
    }
    material->swatchEditable = m_controller->editMode != kEditingMode;
    if (source)
        material->color = source->color;
    if (m_controller->materialsModel)
        pushUndoAddTreeItem<MaterialSP>(m_controller, m_controller->materialsModel, QModelIndex(), material,
                                        tr("Add Material"));
    for (const PartStateSP &state : states) {
        if (!state->part)
            continue;
        m_controller->setValidMaterials(state->part, state->part->validMaterials + QVector<MaterialSP>{material},
                                        nullptr);
    }
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"), QVariant::fromValue(material),
                                  false, nullptr);
    m_controller->undoStack->endMacro();
    updateMaterialPicker();
}

void ProjectWindow::addValidMaterial(const QVector<MaterialSP> &materials)
{
    if (!m_controller)
        return;
    auto *command = new QUndoCommand(QStringLiteral("Add Valid Material"));
    for (const PartStateSP &state : selectedPartStates()) {
        if (!state->part)
            continue;
        const QVector<MaterialSP> before = state->part->validMaterials;
        QVector<MaterialSP> list = before;
        for (const MaterialSP &material : materials) {
            if (!before.contains(material))
                list.append(material);
        }
        if (list.size() > before.size())
            m_controller->setValidMaterials(state->part, list, command);
    }
    m_controller->undoStack->push(command);
}

void ProjectWindow::removeValidMaterial(MaterialSP material)
{
    if (!m_controller)
        return;
    auto *command = new QUndoCommand(QStringLiteral("Remove Valid Material"));
    for (const PartStateSP &state : selectedPartStates()) {
        if (!state->part)
            continue;
        QVector<MaterialSP> list = state->part->validMaterials;
        const bool removable = material && (m_controller->editMode != kPresentationMode || material->swatchEditable);
        if (!list.contains(material) || list.size() < 2 || !removable)
            continue;
        list.removeAll(material);
        m_controller->setValidMaterials(state->part, list, command);
        if (state->material == material) {
            m_controller->setPartProperty({state}, QStringLiteral("material"), tr("Material"),
                                          QVariant::fromValue(list.last()), false, command);
        }
    }
    m_controller->undoStack->push(command);
    updateMaterialPicker();
}

void ProjectWindow::applySelectedMaterialsToSelectedParts()
{
    if (!m_controller)
        return;
    const QVector<PartStateSP> states = selectedPartStates();
    const QVector<MaterialSP> materials = selectedEditorMaterials();
    if (states.isEmpty() || materials.isEmpty())
        return;
    auto *command = new QUndoCommand(QStringLiteral("Apply Materials to Selected Parts"));
    for (const PartStateSP &state : states) {
        if (!state->part)
            continue;
        QVector<MaterialSP> list = state->part->validMaterials;
        for (const MaterialSP &material : materials) {
            if (!list.contains(material))
                list.append(material);
        }
        m_controller->setValidMaterials(state->part, list, command);
    }
    m_controller->setPartProperty(states, QStringLiteral("material"), tr("Material"),
                                  QVariant::fromValue(materials.first()), false, command);
    m_controller->undoStack->push(command);
    updateMaterialPicker();
}

namespace {

using Vostrek::UI::ActionConnectionList;
using Vostrek::UI::ActionManager;

// Identifiers of the window's own commands.
constexpr char kRenderId[] = "vostrek.application.render";
constexpr char kExportToTavrineId[] = "vostrek.application.exportToTavrine";
constexpr char kImportImageId[] = "vostrek.application.importImage";
constexpr char kApplyMaterialsId[] = "vostrek.application.applyMaterialToSelectedParts";
constexpr char kExportTexturesId[] = "vostrek.application.exportProjectTextures";
constexpr char kLockPartId[] = "vostrek.application.lockPart";
constexpr char kLockLightId[] = "vostrek.application.lockLight";
constexpr char kShowMaterialsId[] = "vostrek.application.showMaterials";
constexpr char kShowEffectsId[] = "vostrek.application.showEffects";
constexpr char kEditModeId[] = "vostrek.application.editMode";
constexpr char kShowOverlaysId[] = "vostrek.application.showOverlays";
constexpr char kShowAlphaId[] = "vostrek.application.showAlpha";
constexpr char kShowDiffuseId[] = "vostrek.application.showDiffuse";
constexpr char kShowSurfaceIdId[] = "vostrek.application.showSurfaceID";
constexpr char kShowLooksId[] = "vostrek.application.showLooks";
constexpr char kShowPartsId[] = "vostrek.application.showParts";
constexpr char kShowLightsId[] = "vostrek.application.showLights";
constexpr char kEscapeId[] = "vostrek.application.escape";

// The same actions serve every window: the list is filled by the first one
// and bound to whichever window has the focus.
ActionConnectionList s_windowSlotConnections;
ActionConnectionList s_viewerSlotConnections;

struct ActionSpec
{
    const char *identifier;
    const char *text;
    const char *shortcut;
    bool checkable;
};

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

struct SlotSpec
{
    const char *identifier;
    const char *slot;
};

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
constexpr char kRecentMenu[] = "<recent>";
constexpr char kUndo[] = "<undo>";
constexpr char kRedo[] = "<redo>";

const char *const kFileEntries[] = {
    Vostrek::UI::ActionIds::kApplicationOpen, kRecentMenu, kSeparator, Vostrek::UI::ActionIds::kProjectSave,
    Vostrek::UI::ActionIds::kProjectSaveAs, Vostrek::UI::ActionIds::kProjectClose, kSeparator, kExportToTavrineId,
    kSeparator, Vostrek::UI::ActionIds::kApplicationQuit,
};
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
const char *const kLightsEntries[] = {
    "vostrek.application.previousLight", "vostrek.application.nextLight", "vostrek.application.selectAllLights",
    kSeparator, "vostrek.application.muteLight", "vostrek.application.soloLight",
};
const char *const kHelpEntries[] = {
    "vostrek.application.helpUserGuide", "vostrek.application.helpDemoContent", "vostrek.application.helpWebsite",
    kSeparator, Vostrek::UI::ActionIds::kApplicationAbout,
};

bool isOutputAction(const char *identifier)
{
    return qstrcmp(identifier, kShowAlphaId) == 0 || qstrcmp(identifier, kShowDiffuseId) == 0 ||
           qstrcmp(identifier, kShowSurfaceIdId) == 0;
}

QAction *registeredAction(const char *identifier)
{
    return ActionManager::instance()->action(QLatin1String(identifier));
}

// Sets a check mark without running the slot bound to the action.
void setCheckedQuietly(QAction *action, bool checked)
{
    if (!action)
        return;
    const bool blocked = action->blockSignals(true);
    action->setChecked(checked);
    action->blockSignals(blocked);
}

// Where the help commands lead.
const char kUserGuideUrl[] = "https://www.tavrine-lumidor.example/help/user-guide";
const char kDemoContentUrl[] = "https://www.tavrine-lumidor.example/help/demo-content";
const char kWebsiteUrl[] = "https://www.tavrine-lumidor.example/";

// A message box without parent and with only an OK button; the model's
// reason, when there is one, below the fixed text.
void reportError(const QString &text, const QString &reason = QString())
{
    MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = ProjectWindow::tr("Error");
    request.text = text;
    request.informativeText = reason;
    Prompt::message(request);
}

} // namespace

void ProjectWindow::createActions()
{
    ActionManager *manager = ActionManager::instance();
    if (m_controller->undoStack) {
        manager->undoGroup()->addStack(m_controller->undoStack);
        manager->undoGroup()->setActiveStack(m_controller->undoStack);
    }

    if (!manager->action(QLatin1String(kRenderId))) {
        QActionGroup *outputGroup = nullptr;
        for (const ActionSpec &spec : kWindowActions) {
            if (qstrcmp(spec.identifier, kShowAlphaId) == 0) {
                outputGroup = new QActionGroup(manager);
                outputGroup->setEnabled(true);
                outputGroup->setExclusive(false);
            }
            QAction *action = manager->createAction(QLatin1String(spec.identifier), tr(spec.text), spec.shortcut);
            action->setCheckable(spec.checkable);
            if (qstrcmp(spec.identifier, kShowOverlaysId) == 0)
                action->setChecked(m_viewer->viewLayer()->showOverlays());
            if (outputGroup && isOutputAction(spec.identifier))
                outputGroup->addAction(action);
            // Its shortcut works without a menu entry, in this window only.
            if (qstrcmp(spec.identifier, kEscapeId) == 0)
                addAction(action);
        }
    }
    if (!manager->action(QLatin1String(Vostrek::UI::ActionIds::kViewerZoomIn))) {
        for (const ActionSpec &spec : kZoomActions)
            manager->createAction(QLatin1String(spec.identifier), QLatin1String(spec.text), spec.shortcut);
    }
    m_editModeAction = registeredAction(kEditModeId);

    QMenuBar *bar = menuBar();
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
                m_undoAction = manager->undoGroup()->createUndoAction(this, QString());
                m_undoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
                menu->addAction(m_undoAction);
            } else if (entry == kRedo) {
                m_redoAction = manager->undoGroup()->createRedoAction(this, QString());
                m_redoAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
                menu->addAction(m_redoAction);
            } else {
                manager->addActionToWidget(QLatin1String(entry), menu);
            }
        }
        return menu;
    };
    m_fileMenu = buildMenu(tr("&File"), kFileEntries);
    m_editMenu = buildMenu(tr("&Edit"), kEditEntries);
    m_viewMenu = buildMenu(tr("&View"), kViewEntries);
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

    if (s_windowSlotConnections.isEmpty()) {
        for (const SlotSpec &spec : kWindowSlots)
            s_windowSlotConnections.connectAction(QLatin1String(spec.identifier), spec.slot);
    }
    if (s_viewerSlotConnections.isEmpty()) {
        for (const SlotSpec &spec : kViewerSlots)
            s_viewerSlotConnections.connectAction(QLatin1String(spec.identifier), spec.slot);
    }

    m_savedMenuHeight = menuWidget() ? menuWidget()->maximumHeight() : 0;
}

void ProjectWindow::setActive(bool active)
{
    if (!active) {
        s_windowSlotConnections.setTarget(nullptr);
        s_viewerSlotConnections.setTarget(nullptr);
        return;
    }
    // A window whose set-up was cancelled has nothing to bind.
    if (!m_controller || !m_viewer || !m_editModeAction)
        return;
    if (m_controller->undoStack)
        m_controller->undoStack->setActive(true);
    s_windowSlotConnections.setTarget(this);
    s_viewerSlotConnections.setTarget(m_viewer->panZoomLayer());
    setCheckedQuietly(registeredAction(kShowOverlaysId), m_viewer->viewLayer()->showOverlays());
    setCheckedQuietly(m_editModeAction, m_controller->project && m_controller->project->m_locked);
    if (m_controller->project && m_controller->project->isReadOnly()) {
        for (const char *identifier : {Vostrek::UI::ActionIds::kProjectSave, Vostrek::UI::ActionIds::kProjectSaveAs}) {
            if (QAction *action = registeredAction(identifier)) {
                const bool blocked = action->blockSignals(true);
                action->setEnabled(false);
                action->blockSignals(blocked);
            }
        }
    }
    for (const PanelRowEntry &row : m_panelRows)
        setCheckedQuietly(row.showAction, row.panel && row.panel->isShown());
}

bool ProjectWindow::checkProjectFile()
{
    const QString path = m_controller && m_controller->project ? m_controller->project->projectFilePath() : QString();
    // A file put in the project's place is not the project either: saving
    // would write to the file that is gone, a copy would copy the stranger.
    const ProjectFile *file =
        m_controller && m_controller->project ? m_controller->project->m_projectFile.data() : nullptr;
    if (!path.isEmpty() && QFile::exists(path) && !(file && file->hasMoved()))
        return true;
    reportError(tr("Unable to locate project file %1\n").arg(path));
    return false;
}

std::shared_ptr<void> ProjectWindow::beginSaving()
{
    m_saving = true;
    return std::shared_ptr<void>(nullptr, [this](void *) {
        m_saving = false;
        if (m_closeAfterSave) {
            m_closeAfterSave = false;
            QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        }
    });
}

void ProjectWindow::save()
{
    if (m_saving || !checkProjectFile())
        return;
    const std::shared_ptr<void> saving = beginSaving();
    Project *project = m_controller->project.data();
    QString reason;
    if (m_controller->save(&reason)) {
        const QFileInfo side(project->tmpFilePath());
        if (side.exists() && side.isReadable())
            QFile::remove(side.filePath());
        return;
    }
    reportError(tr("Can't write file %1\nCheck the permissions on the folder.").arg(project->projectPath()),
                reason);
}

void ProjectWindow::saveAs()
{
    if (!m_saving && checkProjectFile())
        saveToNewFile(true);
}

void ProjectWindow::saveCopyAs()
{
    if (!m_saving && checkProjectFile())
        saveToNewFile(false);
}


namespace {

// Streams source into the open temporary file; false on any read or write
// error.
bool copyInto(const QString &source, QTemporaryFile *copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !copy->open())
        return false;
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (copy->write(chunk) != chunk.size())
            return false;
    }
    if (!copy->flush())
        return false;
    copy->setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    copy->close();
    return copy->error() == QFileDevice::NoError;
}

// Replaces whatever is at target in one step, as QFile::rename will not.
bool replaceFile(const QString &from, const QString &target)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(target).constData()) == 0;
}

// Whether another project than own has target as its file, telling the user
// so: replacing that file would leave the other window's project with no
// file to save to.
bool refuseFileOfAnotherProject(const ProjectController *own, const QString &target)
{
    ApplicationServices *application = ApplicationServices::instance();
    if (!application)
        return false;
    const QFileInfo file(target);
    for (const ProjectController *other : application->controllers()) {
        if (other != own && other->project && QFileInfo(other->project->projectFilePath()) == file) {
            reportError(ProjectWindow::tr("The file %1 is open in another window.\nClose it there first or choose "
                                          "another name.")
                            .arg(target));
            return true;
        }
    }
    return false;
}

} // namespace

QString ProjectWindow::chooseExportFile(const QString &caption, const QString &defaultName,
                                        const QStringList &filters)
{
    if (m_exportFolder.isNull())
        m_exportFolder = QFileInfo(m_controller->project->projectFilePath()).absolutePath();
    QString selectedFilter = filters.value(0);
    return Prompt::getSaveFileName(this, caption, m_exportFolder + QDir::separator() + defaultName,
                                   filters.join(QStringLiteral(";;")), &selectedFilter);
}

void ProjectWindow::exportToTavrine()
{
    if (!m_controller || !m_controller->project)
        return;
    const QString path =
        chooseExportFile(tr("Export to Tavrine"), QStringLiteral("Export.lkx"), {tr("Lumidor Look files (*.lkx)")});
    if (path.isEmpty() || refuseFileOfAnotherProject(m_controller, path))
        return;
    if (m_controller->exportLumidorLooks(path, QVector<LookSP>()))
        Prompt::information(nullptr, tr("Success"), tr("The file %1 was successfully exported.").arg(path));
    else
        Prompt::critical(nullptr, tr("Error"), tr("Can't write file %1\nCheck the permissions on the folder.").arg(path));
    m_exportFolder = QFileInfo(path).absolutePath();
}

// The chosen file is never removed or written before the new content is
// complete beside it: the copy is made under a temporary name in the same
// folder and only then takes the chosen name.
void ProjectWindow::saveToNewFile(bool switchToNewFile)
{
    Project *project = m_controller->project.data();
    const QString current = project->projectFilePath();

    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.parent = this;
    request.caption = tr("Save Project");
    request.directory = QFileInfo(current).absoluteFilePath();
    request.selectedFilter = tr("PraxColor files (*.pxi)");
    request.filter = request.selectedFilter + QStringLiteral(";;") + tr("All files (*)");
    request.defaultSuffix = QStringLiteral("pxi");
    QString selectedFilter = request.selectedFilter;
    const QString chosen = Prompter::current()->showFileDialog(request, &selectedFilter).value(0);
    if (chosen.isEmpty())
        return;

    const QFileInfo target(chosen);
    if (target == QFileInfo(current)) {
        // The project already lives there: a copy of it is the file itself.
        if (switchToNewFile)
            save();
        return;
    }
    if (refuseFileOfAnotherProject(m_controller, chosen))
        return;
    const std::shared_ptr<void> saving = beginSaving();

    const QString copyFailed = tr("Can't write the file %1\nCheck the permissions on the folder.").arg(chosen);
    // A short hidden name: the chosen one may already be as long as a name
    // can be.
    QTemporaryFile copy(target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.completeBaseName().left(32))));
    if (!copyInto(current, &copy)) {
        reportError(copyFailed);
        return;
    }
    const QString copyPath = copy.fileName();

    if (!switchToNewFile) {
        if (!replaceFile(copyPath, chosen)) {
            reportError(copyFailed);
            return;
        }
        copy.setAutoRemove(false);
        return;
    }

    auto reopenPrevious = [project, current] {
        QString ignored;
        project->open(current, ignored, false);
    };
    // What was saved into the copy is not in the previous file.
    auto markUnsaved = [this, project] {
        project->m_dirty = true;
        if (m_controller->undoStack)
            m_controller->undoStack->resetClean();
    };
    QString reason;
    if (!project->open(copyPath, reason, false)) {
        reopenPrevious();
        reportError(tr("Can't open new project file %1.").arg(chosen), reason);
        return;
    }
    if (!m_controller->save(&reason)) {
        reopenPrevious();
        reportError(tr("Can't save to new project file %1.").arg(chosen), reason);
        return;
    }
    // The database lets go of the copy before the copy takes its name.
    reopenPrevious();
    const QString copyThumbnail = RecentFiles::thumbnailPath(copyPath);
    if (!replaceFile(copyPath, chosen)) {
        QFile::remove(copyThumbnail);
        markUnsaved();
        reportError(copyFailed);
        return;
    }
    copy.setAutoRemove(false);
    const QString thumbnail = RecentFiles::thumbnailPath(chosen);
    if (QFile::exists(copyThumbnail)) {
        QFile::remove(thumbnail);
        QFile::rename(copyThumbnail, thumbnail);
    }
    if (!project->open(chosen, reason, false)) {
        reopenPrevious();
        markUnsaved();
        reportError(tr("Can't open new project file %1.").arg(chosen), reason);
        return;
    }

    setWindowFilePath(project->projectFilePath());
    project->m_name = target.fileName();
    setWindowTitle(project->m_name + QStringLiteral("[*]"));
    ApplicationServices *application = ApplicationServices::instance();
    if (application && application->recentFiles())
        application->recentFiles()->addRecentFile(chosen);
}

void ProjectWindow::closeEvent(QCloseEvent *event)
{
    if (m_saving) {
        event->ignore();
        m_closeAfterSave = true;
        return;
    }
    saveGeometry();
    event->accept();
    if (!m_controller || !m_controller->isModified())
        return;
    Project *project = m_controller->project.data();
    const QString baseName = QFileInfo(project->projectFilePath()).baseName();
    if (project->isReadOnly()) {
        Prompt::information(nullptr, tr("Read-only file"),
                            tr("The file %1 was opened in read-only mode.\n Changes made during this session will "
                               "be discarded.")
                                .arg(baseName));
        return;
    }

    MessageRequest request;
    request.icon = QMessageBox::Warning;
    request.parent = this;
    request.title = tr("Unsaved Changes");
    request.text = tr("Save changes to '%1' before closing?").arg(baseName);
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.defaultButton = QMessageBox::Save;
    request.buttonTexts.insert(QMessageBox::Discard, tr("&Don't Save"));
    request.buttonTexts.insert(QMessageBox::Save, tr("&Save"));
    switch (Prompt::message(request)) {
    case QMessageBox::Save:
        event->ignore();
        save();
        // A failed save keeps the window and the side file: it may hold the
        // only copy of the work.
        if (!m_controller->isModified()) {
            event->accept();
            project->removeTmpFile();
        }
        break;
    case QMessageBox::Cancel:
        event->ignore();
        break;
    default:
        project->removeTmpFile();
        break;
    }
}

void ProjectWindow::saveGeometry()
{
    QSettings settings;
    settings.setValue(QLatin1String(SettingsNamesUI::kWindowGeometry), frameGeometry());
    for (const PanelRowEntry &row : m_panelRows) {
        QWidget *client = row.panel && row.panel->proxy() ? row.panel->proxy()->widget() : nullptr;
        if (client)
            settings.setValue(client->objectName() + QStringLiteral("/geometry"), client->geometry());
    }
}

void ProjectWindow::editModeChanged(Prax::Mode mode)
{
    const bool editing = mode == kEditingMode;
    for (QAction *action : {m_showMaterialsAction, m_showEffectsAction, m_importImageAction, m_applyMaterialsAction,
                            m_lockPartAction, m_lockLightAction}) {
        if (action)
            action->setEnabled(editing);
    }
    for (QAction *action : {m_showLightsAction, m_showLooksAction, m_showPartsAction}) {
        if (action)
            action->setEnabled(true);
    }

    // Not blocked: a bound panel action that changes moves its panel.
    if (mode == kPresentationMode) {
        for (PanelRowEntry &row : m_panelRows)
            row.savedChecked = row.showAction && row.showAction->isChecked();
        if (m_showMaterialsAction)
            m_showMaterialsAction->setChecked(false);
        if (m_showEffectsAction)
            m_showEffectsAction->setChecked(false);
    } else {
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

    m_noPanelShown = true;
    for (const PanelRowEntry &entry : m_panelRows) {
        const bool shown = entry.panel && entry.panel->isShown();
        setCheckedQuietly(entry.showAction, shown);
        if (shown)
            m_noPanelShown = false;
    }
    m_guiAutoHide = isFullScreen() && m_noPanelShown;
    applyGuiAutoHide();
}

void ProjectWindow::setGuiAutoHide(bool on)
{
    m_guiAutoHide = on;
    applyGuiAutoHide();
}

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
    if (QActionGroup *group = action->actionGroup()) {
        const QList<QAction *> members = group->actions();
        for (QAction *other : members) {
            if (other->objectName() != action->objectName() && other->isChecked())
                other->setChecked(false);
        }
    }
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

void ProjectWindow::setEditMode()
{
    const bool locked = m_controller->project && m_controller->project->m_locked;
    if (m_editModeAction)
        m_editModeAction->setChecked(!locked);
    m_controller->setEditMode(locked ? kEditingMode : kPresentationMode);
    QAction *overlays = registeredAction(kShowOverlaysId);
    if (overlays)
        overlays->setEnabled(locked);
    m_viewer->viewLayer()->setShowOverlays(locked && overlays && overlays->isChecked());
}

void ProjectWindow::toggleFullScreen()
{
    QWidget *menu = menuWidget();
    if (!isFullScreen()) {
        showFullScreen();
        if (menu) {
            m_savedMenuHeight = menu->maximumHeight();
            menu->setMaximumHeight(0);
        }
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
    connect(&m_hideGuiTimer, &QTimer::timeout, this, &ProjectWindow::hideGui);
}

void ProjectWindow::updateButtonGroupPosition()
{
    if (!m_buttonGroup)
        return;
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
    m_controller->undoStack->beginMacro(tr("Random look"));
    for (const PartStateSP &state : qAsConst(states)) {
        if (!state)
            continue;
        const QVector<MaterialSP> &candidates =
            state->part && !state->part->validMaterials.isEmpty() ? state->part->validMaterials : project->materials();
        if (candidates.isEmpty())
            continue;
        const MaterialSP material = candidates.at(std::rand() % candidates.size());
        m_controller->setPartProperty(QVector<PartStateSP>{state}, QStringLiteral("material"), tr("Material"),
                                      QVariant::fromValue(material), false, nullptr);
    }
    m_controller->undoStack->endMacro();
    m_controller->renderProject();
}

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
    if (materials.isEmpty() || !look)
        return;
    QSet<PartSP> chosen;
    for (const PartStateSP &state : selected) {
        if (state && state->part)
            chosen.insert(state->part);
    }
    for (const PartStateSP &state : qAsConst(look->partStates)) {
        if (state && state->part && state->material && materials.contains(state->material) &&
            !chosen.contains(state->part)) {
            chosen.insert(state->part);
            selectPartInPanel(state->part);
        }
    }
}

} // namespace Prax
