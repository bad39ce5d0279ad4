#pragma once

#include "UI/common/vkIActionTarget.h"
#include "UI/controller/vkProjectController.h"
#include "UI/widgets/vkSortFilterProxyModelWithRejectingID.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QModelIndex>
#include <QModelIndexList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVector>
#include <QWidget>

class QAction;

namespace Prax {

class FilteredTree;
class ToolButton;

// The look panel: the project's looks and look groups as a tree or a grid of
// thumbnails, where the user applies, adds, duplicates, updates, removes and
// regroups looks. Every change goes through the controller as one undo
// step. While it has the focus it takes the edit menu's delete and
// duplicate. Its list, proxy and buttons are its children; the controller
// is not owned. GUI thread only.
class LookPanel : public QWidget, public Vostrek::UI::IActionTarget
{
    Q_OBJECT

public:
    LookPanel(ProjectController *controller, QWidget *parent);
    ~LookPanel() override;

    // The next (previous) look row of the page shown, wrapping, group rows
    // skipped, then applied; with no other look the current one is applied
    // again.
    void nextLook();
    void previousLook();

    // The look the single-look commands act on: the current row's while it
    // is selected and shown, for such a group row the first look below it
    // that the list shows, else the first selected look shown; null when no
    // row shown is selected, and when no look the list shows answers.
    LookSP currentLook() const;

    // The looks behind the selected rows the list shows: a group row gives
    // every look below it; a row below another selected row counts only
    // through it.
    template <class T>
    QVector<T> selectedObjects() const;

    FilteredTree *looksList() const { return list; }
    SortFilterProxyModelWithRejectingID *proxyModel() const { return proxy; }
    ToolButton *addLookButton() const { return addButton; }
    ToolButton *removeLookButton() const { return removeButton; }
    ToolButton *updateLookButton() const { return updateButton; }
    ToolButton *duplicateLookButton() const { return duplicateButton; }
    ToolButton *addLookGroupButton() const { return addGroupButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void setActive(bool active) override;
    bool isActionEnabled(const QAction *action) const override;

Q_SIGNALS:
    // Source-model indexes of the list's selected rows.
    void selectionChanged(QModelIndexList indexes);

public Q_SLOTS:
    // A proxy index of the list; an invalid one stands for currentLook().
    void applyLook(const QModelIndex &index);
    void applyLook();
    void addLook();
    void addGroup();
    void duplicateLook();
    void removeLook();
    // The update command: the one selected look takes the working look.
    void copyLook();
    void editModeChanged(Prax::Mode mode);
    void resizeIcons();
    void selectAll();

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    // Rows dropped onto parent (a source index) at row.
    void moveLooks(const QModelIndex &parent, int row, const QModelIndexList &indexes);
    void enableControls();

private:
    // What the selection the list shows allows.
    struct CommandState
    {
        bool removable = false;
        bool any = false;
        bool single = false;
    };
    CommandState commandState() const;
    // The looks the user sees picked: the look rows selected and shown
    // (below a selected group too), and with throughGroups the looks shown
    // below each group row selected and shown; in tree order, each once.
    QVector<LookSP> shownPickedLooks(bool throughGroups) const;
    void appendShownPicked(const QModelIndex &parent, const QSet<QModelIndex> &selected, bool throughGroups,
                           bool belowPicked, QVector<LookSP> *looks) const;
    // Appends the looks the list shows below the looks-model group row, in
    // tree order, each once.
    void appendShownLooksBelow(const QModelIndex &group, QVector<LookSP> *looks) const;

    ProjectController *controller;
    QSharedPointer<Project> project;
    Vostrek::UI::ActionManager *actionManager = nullptr;
    FilteredTree *list = nullptr;
    QPointer<SortFilterProxyModelWithRejectingID> proxy;
    ToolButton *addButton = nullptr;
    ToolButton *removeButton = nullptr;
    ToolButton *updateButton = nullptr;
    ToolButton *duplicateButton = nullptr;
    ToolButton *addGroupButton = nullptr;
    // The window makes these before its panels; guarded all the same.
    QPointer<QAction> removeLookAction;
    QPointer<QAction> duplicateLookAction;
    QPointer<QAction> updateLookAction;
    QPointer<QAction> loadSelectedLookAction;
    // Between setActive(true) and setActive(false).
    bool isActive = false;
};

template <>
QVector<LookSP> LookPanel::selectedObjects<LookSP>() const;

} // namespace Prax
