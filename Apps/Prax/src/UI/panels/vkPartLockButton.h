#pragma once

#include "UI/panels/vkPartPanelButton.h"

#include <QIcon>
#include <QString>

namespace Prax {

// The padlock of a part row in the editing mode: locks or unlocks the
// row's part or group (with the selection, or everything with Alt).
class PartLockButton : public PartPanelButton
{
public:
    PartLockButton(PartList *list, int position);

    void clicked(bool alternate, const QModelIndex &index) override;
    bool isVisible(const QModelIndex &index) const override;
    const QString &toolTip(const QModelIndex &index) const override;
    void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const override;

private:
    // The row's own lock, not the one an enclosing group gives it.
    static bool isLocked(const QModelIndex &index);

    QIcon m_icon;
    QString m_lockPart;
    QString m_unlockPart;
    QString m_lockGroup;
    QString m_unlockGroup;
};

} // namespace Prax
