#pragma once

#include "UI/panels/vkPartPanelButton.h"

#include <QString>

namespace Prax {

// The collapse switch of a part group row in the editing mode: a collapsed
// group hides its parts and stands for them (it takes the material for all
// of them).
class PartCollapseButton : public PartPanelButton
{
public:
    PartCollapseButton(PartList *list, int position);

    void clicked(bool alternate, const QModelIndex &index) override;
    bool isVisible(const QModelIndex &index) const override;
    const QString &toolTip(const QModelIndex &index) const override;
    void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const override;

private:
    QString m_collapse;
    QString m_uncollapse;
};

} // namespace Prax
