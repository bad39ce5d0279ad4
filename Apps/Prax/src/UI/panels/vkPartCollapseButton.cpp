/*
 * Draws the collapse switch of a group row and turns a click on it into one collapseParts call on
 * the controller. The base class picks the states a click reaches, and the click handler narrows
 * them to part groups before passing them on. Colour, arrow and tool tip are worked out from the
 * index at each call, so the button remembers nothing about a row.
 */
#include "UI/panels/vkPartCollapseButton.h"

#include "UI/panels/vkPartList.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/project/vkProject.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>

namespace Prax {

PartCollapseButton::PartCollapseButton(PartList *list_, int position_)
    : PartPanelButton(list_, position_)
    , m_collapse(QApplication::translate("QApplication", "Collapse this group"))
    , m_uncollapse(QApplication::translate("QApplication", "Uncollapse this part"))
{
}

void PartCollapseButton::clicked(bool alternate, const QModelIndex &index)
{
    // isVisible also proves that list and its controller are not null, so it has to be tested
    // before the project is reached through them.
    if (!isVisible(index) || !list->controller->project)
        return;
    const LookSP look = list->controller->project->workingLook();
    if (!look)
        return;
    // Only the groups among the targets: the parts of a mixed selection
    // stay as they are.
    QVector<PartGroupSP> groups;
    for (const PartStateSP &state : targetStates(alternate, index)) {
        // The look's own group list decides what counts as a group. With two groups and one part
        // selected, three states come in and two groups go out.
        if (!look->partGroupStates.contains(state))
            continue;
        if (const PartGroupSP group = qSharedPointerDynamicCast<PartGroup>(state->part))
            groups.append(group);
    }
    if (!groups.isEmpty())
        list->controller->collapseParts(groups, alternate);
}

bool PartCollapseButton::isVisible(const QModelIndex &index) const
{
    return isEditing() && !index.data(TreeObjectModelBase::IsItemRole).toBool();
}

const QString &PartCollapseButton::toolTip(const QModelIndex &index) const
{
    // The result is a reference, so both texts are members that live as long as the button.
    return TreeObjectModelBase::isCollapsed(index) ? m_uncollapse : m_collapse;
}

void PartCollapseButton::paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const
{
    const bool collapsed = TreeObjectModelBase::isCollapsed(index);
    QFont font;
    font.setPixelSize(11);
    painter->setFont(font);
    const QPalette palette = QApplication::palette();
    painter->setPen(palette.color(palette.currentColorGroup(), collapsed ? QPalette::Highlight : QPalette::Text));
    painter->drawText(buttonRect, Qt::AlignHCenter | Qt::AlignVCenter,
                      collapsed ? QStringLiteral("v") : QStringLiteral("^"));
}

} // namespace Prax
