#pragma once

#include "UI/widgets/vkGenericPanelButton.h"

#include "Model/objects/vkModelFwd.h"

#include <QIcon>
#include <QString>
#include <QVector>

namespace Prax {

class LightList;

// The light rows' buttons: solo (position 0), mute (1) and, in the editing
// mode, lock (2). They act on the row's working-look state, on the whole
// selection when the row is one of several selected rows, or with Alt on
// every light and light-group state of the working look, through the
// controller's undo commands. GUI thread only.
class LightPanelButton : public GenericPanelButton
{
public:
    LightPanelButton(LightList *list, int position);

    // The clicked row's state first and once, then the others a click on
    // that row acts on.
    void targetStates(QVector<LightStateSP> &states, bool alternate, const QModelIndex &index) const;

protected:
    static LightStateSP stateAt(const QModelIndex &index);
    const QString &pick(const QModelIndex &index, bool on) const;

    LightList *list;
    // Light row off and on, group row off and on.
    QString m_texts[4];
};

class LightSoloButton : public LightPanelButton
{
public:
    explicit LightSoloButton(LightList *list);
    void clicked(bool alternate, const QModelIndex &index) override;
    const QString &toolTip(const QModelIndex &index) const override;
    void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const override;
};

class LightMuteButton : public LightPanelButton
{
public:
    explicit LightMuteButton(LightList *list);
    void clicked(bool alternate, const QModelIndex &index) override;
    const QString &toolTip(const QModelIndex &index) const override;
    void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const override;
};

class LightLockButton : public LightPanelButton
{
public:
    explicit LightLockButton(LightList *list);
    void clicked(bool alternate, const QModelIndex &index) override;
    bool isVisible(const QModelIndex &index) const override;
    const QString &toolTip(const QModelIndex &index) const override;
    void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const override;

private:
    QIcon m_icon;
};

} // namespace Prax
