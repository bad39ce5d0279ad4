#pragma once

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QPointer>
#include <QWidget>

class QAction;
class QSplitter;

namespace Prax {

class LightEditor;
class LightList;
class LightProxyModel;
class ToolButton;

// The light panel: the project's light tree above the light editor. The
// user selects lights here, mutes, solos and locks them, groups them and,
// in the editing mode, reorders them; the editor edits the selected
// states. Every change goes through the controller. Its list, proxy and
// editor are its children; the controller is not owned. GUI thread only.
class LightPanel : public QWidget
{
    Q_OBJECT

public:
    LightPanel(ProjectController *controller, QWidget *parent);
    ~LightPanel() override;

    // Light rows of the page shown, wrapping, group rows skipped; nothing
    // is applied.
    void nextLight();
    void previousLight();
    // Each selected state flips its own flag; lock only in the editing mode.
    void muteSelected();
    void soloSelected();
    void lockSelected();

    LightList *lightList() const { return list; }
    LightProxyModel *proxyModel() const { return proxy; }
    LightEditor *lightEditor() const { return editor; }
    QSplitter *lightSplitter() const { return splitter; }
    ToolButton *removeGroupButton() const { return removeButton; }
    ToolButton *addLightGroupButton() const { return addGroupButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Whether the window's light command can run now: mute and solo while a
    // light is selected, lock in the editing mode.
    bool isActionEnabled(const QAction *action) const;

public Q_SLOTS:
    void lightSelectionChanged();
    void editModeChanged(Prax::Mode mode);
    void lightLockChanged();
    void addGroup();
    void removeGroup();
    void enableControls();
    void selectAll();

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    void moveItems(const QModelIndex &target, int row, const QModelIndexList &indexes);
    void splitterMoved();
    void resizeIcons();

private:
    LightList *list = nullptr;
    LightProxyModel *proxy = nullptr;
    LightEditor *editor = nullptr;
    ToolButton *removeButton = nullptr;
    ToolButton *addGroupButton = nullptr;
    QSplitter *splitter = nullptr;
    ProjectController *controller;
    Vostrek::UI::ActionManager *actionManager = nullptr;
    // The window makes these before its panels; guarded all the same.
    QPointer<QAction> muteLightAction;
    QPointer<QAction> soloLightAction;
    QPointer<QAction> lockLightAction;
};

} // namespace Prax
