/*
 * Paints a row's padlock and passes a click on it to the controller's lockParts, along with the
 * states the base class picks. The lock flag is read through the row's state each time it is
 * needed, so picture and tool tip follow the model without a copy kept here. The button itself
 * writes no flag.
 */
#include "UI/panels/vkPartLockButton.h"

#include "UI/panels/vkPartList.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkPartState.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTreeObjectModelBase.h"

#include <QApplication>
#include <QPainter>

namespace Prax {

PartLockButton::PartLockButton(PartList *list_, int position_)
    : PartPanelButton(list_, position_)
    , m_lockPart(QApplication::translate("QApplication", "Lock this part"))
    , m_unlockPart(QApplication::translate("QApplication", "Unlock this part"))
    , m_lockGroup(QApplication::translate("QApplication", "Lock this group"))
    , m_unlockGroup(QApplication::translate("QApplication", "Unlock this group"))
{
    // One icon carries both pictures: Off is the open padlock and On the closed one. paintContents
    // chooses between them with isLocked.
    m_icon.addPixmap(QPixmap(QStringLiteral("icons:Unlocked.png")), QIcon::Normal, QIcon::Off);
    m_icon.addPixmap(QPixmap(QStringLiteral("icons:Locked.png")), QIcon::Normal, QIcon::On);
}

bool PartLockButton::isLocked(const QModelIndex &index)
{
    const PartStateSP state = stateOf(index);
    // A row without a state, or a state without a part, counts as unlocked.
    return state && state->part && state->part->locked;
}

void PartLockButton::clicked(bool alternate, const QModelIndex &index)
{
    // Besides the mode, this establishes that list and its controller exist, which the call below
    // relies on.
    if (!isVisible(index))
        return;
    const QVector<PartStateSP> states = targetStates(alternate, index);
    if (!states.isEmpty())
        list->controller->lockParts(states, alternate);
}

bool PartLockButton::isVisible(const QModelIndex &) const
{
    return isEditing();
}

const QString &PartLockButton::toolTip(const QModelIndex &index) const
{
    const bool locked = isLocked(index);
    if (index.data(TreeObjectModelBase::IsItemRole).toBool())
        return locked ? m_unlockPart : m_lockPart;
    return locked ? m_unlockGroup : m_lockGroup;
}

void PartLockButton::paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const
{
    // Two pixels are kept free on each side: a 20 by 20 button leaves 16 by 16 for the icon.
    m_icon.paint(painter, buttonRect.adjusted(2, 2, -2, -2), Qt::AlignCenter, QIcon::Normal,
                 isLocked(index) ? QIcon::On : QIcon::Off);
}

} // namespace Prax
