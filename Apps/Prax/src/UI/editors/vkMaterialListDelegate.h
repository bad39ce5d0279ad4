#pragma once

#include <QStyledItemDelegate>

namespace Prax {

class ProjectController;
class ValidMaterialsPanel;

// Draws a material of the valid-materials panel with its badge at the top
// right and turns a click released on the badge into a toggle; any other
// click goes to the view. Owned by the panel; GUI thread only.
class MaterialListDelegate : public QStyledItemDelegate
{
public:
    MaterialListDelegate(ValidMaterialsPanel *panel, ProjectController *controller);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    static const int kBadgeSize = 24;

private:
    ValidMaterialsPanel *m_panel;
    // The project whose materials the rows are.
    ProjectController *m_controller;
    // Clicks are tested against the badge where the last paint drew it.
    mutable int m_lastItemWidth = 0;
};

} // namespace Prax
