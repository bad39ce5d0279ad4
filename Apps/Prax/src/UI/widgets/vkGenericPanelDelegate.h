#pragma once

#include "UI/common/vkUIFwd.h"

#include <QSharedPointer>
#include <QStyledItemDelegate>
#include <QVector>

class QAbstractItemView;

namespace Prax {

class GenericPanelButton;

// Item delegate of the panels' tree views: draws the row, then its buttons
// over it, hands mouse input on a button to that button and shows the
// buttons' tool tips. A press on a button marks the host with the dynamic
// property "ignoreNextMouseRelease", so the view keeps its selection on the
// release that follows. A QObject child of its host; the view and the
// controller are not owned. GUI thread only.
class GenericPanelDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    GenericPanelDelegate(ProjectController *controller, QObject *parent, QAbstractItemView *view);
    ~GenericPanelDelegate() override;

    // Appends; the order of addition is the hit-test order.
    void addButton(const QSharedPointer<GenericPanelButton> &button);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // True when a button took the event: the view then neither selects nor
    // edits on it.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

public Q_SLOTS:
    // Rows show tool tips over their buttons only; the model's tool-tip
    // role is never shown.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

public:
    // Draws the row itself, under the buttons.
    virtual void paintItem(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A grid tile for which this is true is dimmed in the editing mode.
    virtual bool isItemLocked(const QModelIndex &index) const;

    // The first button that is visible at the index and whose square holds
    // the point (item coordinates, edges included); null for none.
    QSharedPointer<GenericPanelButton> buttonAt(const QPoint &point, const QRect &itemRect,
                                                const QModelIndex &index) const;

    QObject *host;
    QAbstractItemView *view;
    ProjectController *controller;
    QVector<QSharedPointer<GenericPanelButton>> buttons;
};

} // namespace Prax
