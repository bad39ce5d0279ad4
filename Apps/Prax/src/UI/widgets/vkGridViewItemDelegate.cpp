/*
 * Puts the rename editor of a group where its header shows the name. The view finds the group's
 * branch, the branch its header, and the header tells the font and the start of the name; the base
 * delegate then does the placing with an adjusted option. Rows without a branch or header keep the
 * base placement.
 */
#include "UI/widgets/vkGridViewItemDelegate.h"

#include "UI/widgets/vkGridView.h"
#include "UI/widgets/vkGridViewBranch.h"
#include "UI/widgets/vkGridViewHeader.h"

#include <QLabel>

GridViewItemDelegate::GridViewItemDelegate(GridView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

void GridViewItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    GridViewBranch *branch = m_view ? m_view->branchFor(index) : nullptr;
    if (!editor || !branch || !branch->header()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    GridViewHeader *header = branch->header();
    editor->setFont(header->label()->font());
    // The geometry set below cannot go under this minimum: in a row 300 wide with the name at 80,
    // the placed rectangle is 225 wide, yet the editor gets at least 300.
    editor->setMinimumWidth(option.rect.width());
    // Over the group's own name, after its path.
    const QRect r = header->editorRect();
    QStyleOptionViewItem placed(option);
    placed.rect = QRect(QPoint(r.left(), option.rect.top() + r.top()),
                        QPoint(option.rect.right() + 5, option.rect.bottom()));
    QStyledItemDelegate::updateEditorGeometry(editor, placed, index);
}
