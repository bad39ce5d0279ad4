#pragma once

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <QWidget>

class QAction;

namespace Prax {

class PartList;
class PartProxyModel;
class ToolButton;

// The part panel: the project's part tree, where the user selects the parts
// that the material picker, the viewer and the window's part commands act
// on; it mutes, solos and locks the selection and, in the editing mode,
// groups and reorders parts. Every change goes through the controller. Its
// list and proxy are its children; the controller is not owned. GUI thread
// only.
class PartPanel : public QWidget
{
    Q_OBJECT

public:
    PartPanel(ProjectController *controller, QWidget *parent);
    ~PartPanel() override;

    QVector<PartStateSP> selectedPartStates() const;
    // For parts picked in the viewer.
    void selectPart(const PartSP &part, bool add);
    void nextPart();
    void previousPart();
    // Each selected row flips its own flag, as one undo step; a group row
    // acts on the group's own state. Locking only in the editing mode.
    void muteSelected();
    void soloSelected();
    void lockSelected();

    PartList *partList() const { return list; }
    PartProxyModel *proxyModel() const { return proxy; }
    ToolButton *removeGroupButton() const { return removeButton; }
    ToolButton *addPartGroupButton() const { return addGroupButton; }
    // The valid materials of the first selected part (all the project's
    // when it names none), as of the last selection change.
    const QSet<Material *> &validMaterialSet() const { return validMaterials; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    // Whether the window's part command can run now: mute and solo while a
    // row is selected, lock in the editing mode.
    bool isActionEnabled(const QAction *action) const;

Q_SIGNALS:
    void selectionChanged();

public Q_SLOTS:
    void partSelectionChanged();
    void editModeChanged(Prax::Mode mode);
    void addGroup();
    void removeGroup();
    void selectAll();
    void clearSelection();
    void updateThumbnails();
    // Adds the material to the first selected part's valid materials, or
    // takes it out, as one undo step when exactly one row is selected; a
    // list holding every project material is stored empty (every material).
    void toggleValidMaterial(const Prax::MaterialSP &material);

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    // Rows dropped onto target (a source index) at row; only while editing.
    void moveItems(QModelIndex target, int row, QModelIndexList indexes);
    void resizeIcons();

private:
    void updateActions();

    PartList *list = nullptr;
    PartProxyModel *proxy = nullptr;
    QSet<Material *> validMaterials;
    ToolButton *removeButton = nullptr;
    ToolButton *addGroupButton = nullptr;
    ProjectController *controller;
    Vostrek::UI::ActionManager *actionManager = nullptr;
    // The window makes these before its panels; guarded all the same.
    QPointer<QAction> mutePartAction;
    QPointer<QAction> soloPartAction;
    QPointer<QAction> lockPartAction;
};

} // namespace Prax
