/*
 * Joins the light tree and the light editor into one panel and keeps the two in step. A selection
 * change hands the selected rows' states to the editor, and a lock or look change does so again
 * for the same rows. The commands keep no copy of the selection: they ask the list for it when
 * they run and pass it to the controller. The edit mode decides whether locking and moving are
 * allowed and which controls are shown.
 */
#include "UI/panels/vkLightPanel.h"

#include "UI/common/vkActionManager.h"
#include "UI/widgets/vkFilteredGridView.h"
#include "UI/widgets/vkFilteredTreeView.h"
#include "UI/common/vkIcons.h"
#include "UI/panels/vkLightEditor.h"
#include "UI/panels/vkLightList.h"
#include "UI/models/vkLightModel.h"
#include "UI/panels/vkLightProxyModel.h"
#include "UI/common/vkToolButton.h"
#include "UI/models/vkTreeSelection.h"

#include "Model/looks/vkLightState.h"
#include "Model/objects/vkLight.h"
#include "Model/project/vkProject.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace Prax {

namespace {

const char kSplitterSizesKey[] = "lightPanel.splitterSizes";

} // namespace

LightPanel::LightPanel(ProjectController *controller_, QWidget *parent)
    : QWidget(parent)
    , controller(controller_)
{
    setObjectName(QStringLiteral("lightPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    setMinimumWidth(220);
    setMaximumWidth(350);

    // Made before the list, whose constructor takes it.
    proxy = new LightProxyModel(controller, this);
    auto *upper = new QWidget;
    list = new LightList(controller, upper, proxy);
    connect(list, qOverload<>(&FilteredTree::selectionChanged), this, &LightPanel::lightSelectionChanged);
    connect(list, &FilteredTree::viewChanged, this, &LightPanel::enableControls);
    connect(list, &FilteredTree::moveItems, this, &LightPanel::moveItems);

    removeButton = new ToolButton(upper);
    removeButton->setIcon(standardIcon(RemoveIcon, QPalette::Shadow));
    removeButton->setProperty("group", QStringLiteral("round"));
    removeButton->setToolTip(tr("Remove the selected light group."));
    connect(removeButton, &QAbstractButton::clicked, this, &LightPanel::removeGroup);
    addGroupButton = new ToolButton(upper);
    addGroupButton->setIcon(makeIcon(QStringLiteral("icons:folderNew.png"), QPalette::Shadow));
    addGroupButton->setProperty("group", QStringLiteral("round"));
    addGroupButton->setToolTip(tr("Create a new light group."));
    connect(addGroupButton, &QAbstractButton::clicked, this, &LightPanel::addGroup);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 2, 6, 6);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(addGroupButton);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(list);
    upperLayout->addLayout(buttons);

    // Made without a parent, like the upper half: the splitter becomes the parent of both when
    // they are added.
    editor = new LightEditor(controller, nullptr);
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(upper);
    splitter->addWidget(editor);
    // With factors 100 and 0 the list takes the extra height when the panel grows, and the editor
    // keeps its own.
    splitter->setStretchFactor(0, 100);
    splitter->setStretchFactor(1, 0);
    connect(splitter, &QSplitter::splitterMoved, this, &LightPanel::splitterMoved);
    // Restored after both halves are in, so the saved sizes have widgets to apply to. With nothing
    // saved yet the value is empty and the splitter keeps its default split.
    const QByteArray state = QSettings().value(QLatin1String(kSplitterSizesKey)).toByteArray();
    if (!state.isEmpty())
        splitter->restoreState(state);
    layout->addWidget(splitter);

    if (controller) {
        // The list is the context object, so the connection ends with it and the lambda can't run
        // on a deleted list.
        connect(controller, &ProjectController::lookChanged, list, [this] { list->update(); });
        // Applying a look, or undoing that, gives the working look new
        // states: the editor takes the ones the selected rows show now.
        connect(controller, &ProjectController::lookChanged, this, &LightPanel::lightLockChanged);
        connect(controller, &ProjectController::lightThumbnailsChanged, list, [this] { list->update(); });
        connect(controller, &ProjectController::editModeChanged, this, &LightPanel::editModeChanged);
        connect(controller, &ProjectController::lightLockChanged, this, &LightPanel::lightLockChanged);
    }

    actionManager = Vostrek::UI::ActionManager::instance();
    muteLightAction = actionManager->action(QStringLiteral("vostrek.application.muteLight"));
    soloLightAction = actionManager->action(QStringLiteral("vostrek.application.soloLight"));
    lockLightAction = actionManager->action(QStringLiteral("vostrek.application.lockLight"));
    // The bar can show or hide without a resize of the panel, so resizeEvent() alone would miss
    // the change.
    list->gridView()->verticalScrollBar()->installEventFilter(this);

    // Brings the editor and the controls in line with the initial selection. It has to follow the
    // action lookup above, since enableControls() skips actions that are still null.
    lightSelectionChanged();
    enableControls();
}

LightPanel::~LightPanel() = default;

void LightPanel::nextLight()
{
    list->selectNext(FilteredTree::ItemRows);
}

void LightPanel::previousLight()
{
    list->selectPrevious(FilteredTree::ItemRows);
}

// Passes false for the controller's second argument, as a plain click on the row's mute button
// does. Unlike locking, muting and soloing are not tied to an edit mode.
void LightPanel::muteSelected()
{
    const QVector<LightStateSP> states = list->selectedLightStates();
    if (controller && !states.isEmpty())
        controller->muteLights(states, false);
}

void LightPanel::soloSelected()
{
    const QVector<LightStateSP> states = list->selectedLightStates();
    if (controller && !states.isEmpty())
        controller->soloLights(states, false);
}

void LightPanel::lockSelected()
{
    // Tested here as well as in isActionEnabled(), so a direct call outside the editing mode
    // changes nothing either.
    if (!controller || controller->editMode != kEditingMode)
        return;
    const QVector<LightStateSP> states = list->selectedLightStates();
    if (!states.isEmpty())
        controller->lockLights(states, false);
}

void LightPanel::selectAll()
{
    list->selectAll();
}

void LightPanel::lightSelectionChanged()
{
    editor->setLightStates(list->selectedLightStates());
    enableControls();
}

// The rows stay the same, but the state the editor shows may not: with A and B selected and A
// shown, locking A makes setLightStates() pick B, and locking both disables the editor.
void LightPanel::lightLockChanged()
{
    editor->setLightStates(list->selectedLightStates());
}

bool LightPanel::isActionEnabled(const QAction *action) const
{
    // Has to come first: the stored actions may be null, and a null argument would then compare
    // equal to one of them.
    if (!action)
        return false;
    if (action == muteLightAction || action == soloLightAction)
        return !list->selectedLightStates().isEmpty();
    // The selection is not looked at, so the lock command can be enabled with no row selected;
    // lockSelected() then does nothing.
    if (action == lockLightAction)
        return controller && controller->editMode == kEditingMode;
    // An action this panel doesn't know is left enabled.
    return true;
}

void LightPanel::enableControls()
{
    for (QAction *action : {muteLightAction.data(), soloLightAction.data(), lockLightAction.data()}) {
        if (action)
            action->setEnabled(isActionEnabled(action));
    }
    const LightModel *model = controller ? controller->lightsModel : nullptr;
    // Needs at least one group among the selected rows; a selection of lights alone leaves the
    // button disabled.
    removeButton->setEnabled(model && !selectedGroupNodes<LightSP>(model, list->selectedIndexes()).isEmpty());
}

// Uses two separate tests: the proxy is editing only in the editing mode, while the buttons and
// in-place editing go away only in the presentation mode. A mode that is neither would keep the
// buttons but have moveItems() refuse every move.
void LightPanel::editModeChanged(Mode mode)
{
    proxy->setEditing(mode == kEditingMode);
    const bool presenting = mode == kPresentationMode;
    const QAbstractItemView::EditTriggers triggers = presenting
        ? QAbstractItemView::NoEditTriggers
        : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed;
    // Set on both pages, so switching between tree and grid can't bring in-place editing back
    // while presenting.
    list->treeView()->setEditTriggers(triggers);
    list->gridView()->setEditTriggers(triggers);
    removeButton->setVisible(!presenting);
    addGroupButton->setVisible(!presenting);
}

void LightPanel::addGroup()
{
    if (controller)
        controller->addLightGroup(list->selectedIndexes());
}

void LightPanel::removeGroup()
{
    if (controller)
        controller->removeLightGroups(list->selectedIndexes());
    // The removed groups may have been the selected ones, so the remove button is evaluated again.
    enableControls();
}

void LightPanel::moveItems(const QModelIndex &target, int row, const QModelIndexList &indexes)
{
    // Lights are regrouped and reordered only while editing.
    if (!controller || !proxy->isEditing())
        return;
    // The target is split into its parent and its row there: the third child of X gives X and 2,
    // with the drop row passed on unchanged. An invalid target gives an invalid parent and -1,
    // which the controller has to handle.
    controller->moveLights(indexes, target.parent(), target.row(), row);
}

void LightPanel::splitterMoved()
{
    // Stored on every move of the handle, not when the panel closes, under the key the constructor
    // reads.
    QSettings().setValue(QLatin1String(kSplitterSizesKey), splitter->saveState());
}

void LightPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    resizeIcons();
}

bool LightPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's scroll bar coming or going changes the tiles' width.
    if (watched == list->gridView()->verticalScrollBar()
        && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        resizeIcons();
    // The event is only observed; the base class decides the result, so the scroll bar still gets
    // it.
    return QWidget::eventFilter(watched, event);
}

void LightPanel::resizeIcons()
{
    // Measures the panel's width, which the constructor limits to 220 to 350 pixels, and not the
    // list's. Without a project the size passed is an invalid QSize.
    list->fitIconsTo(width(), controller && controller->project ? controller->project->m_size : QSize());
}

} // namespace Prax
