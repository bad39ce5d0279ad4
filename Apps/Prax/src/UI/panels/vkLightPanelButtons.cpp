/*
 * Implements the solo, mute and lock buttons drawn in the light rows. One button object serves all
 * rows: painting and tooltips read the row's state from the index each time, so nothing per row is
 * stored that could go stale. A click collects its targets through targetStates() and hands them
 * to the controller in a single call.
 */
#include "UI/panels/vkLightPanelButtons.h"

#include "UI/panels/vkLightList.h"
#include "UI/controller/vkProjectController.h"

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/project/vkProject.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>

namespace Prax {

namespace {

// The S and M glyphs: the highlight colour while the flag is on.
void paintLetter(QPainter *painter, const QRect &rect, const QString &letter, bool on)
{
    // Sized in pixels, so the letter keeps its height whatever the application font's point size.
    QFont font;
    font.setPixelSize(11);
    painter->setFont(font);
    const QPalette palette = QApplication::palette();
    painter->setPen(palette.color(palette.currentColorGroup(), on ? QPalette::Highlight : QPalette::Text));
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, letter);
}

} // namespace

LightPanelButton::LightPanelButton(LightList *list_, int position_)
    : GenericPanelButton(position_)
    , list(list_)
{
}

// Gives a null pointer when the row holds no light state, so callers test the result before using
// it.
LightStateSP LightPanelButton::stateAt(const QModelIndex &index)
{
    return index.data(TreeObjectModelBase::ObjectRole).value<LightStateSP>();
}

// Adds 2 for a group row and 1 for a flag that is on: a muted group gives 3, an unmuted light 0.
// The reference points into this button and is valid only as long as the button lives.
const QString &LightPanelButton::pick(const QModelIndex &index, bool on) const
{
    const int group = TreeObjectModelBase::isGroup(index) ? 2 : 0;
    return m_texts[group + (on ? 1 : 0)];
}

// Expects an empty list, since the removal of duplicates at the end counts on the clicked state
// being at index 0.
void LightPanelButton::targetStates(QVector<LightStateSP> &states, bool alternate, const QModelIndex &index) const
{
    const LightStateSP clicked = stateAt(index);
    if (!clicked)
        return;
    states.append(clicked);
    if (!alternate) {
        const QVector<LightStateSP> selected = list ? list->selectedLightStates() : QVector<LightStateSP>();
        // A click on a row outside the selection acts on that row alone. So does a click on a
        // light below a selected group, because selectedLightStates() leaves such rows out.
        if (selected.size() > 1 && selected.contains(clicked))
            states += selected;
    } else {
        ProjectController *controller = list ? list->controller : nullptr;
        const LookSP look = controller && controller->project ? controller->project->workingLook() : LookSP();
        if (look) {
            // The selection plays no part here. Without a look only the clicked state remains.
            states += look->lightStates;
            states += look->lightGroupStates;
        }
    }
    // The clicked state was put in front and may have come in again with the others. Clicking B
    // with A, B and C selected gives B, A, B, C; the last B is at 2 and is removed, leaving B, A,
    // C. An index of 0 means there is no second copy.
    const int last = states.lastIndexOf(clicked);
    if (last > 0)
        states.remove(last);
}

LightSoloButton::LightSoloButton(LightList *list_)
    : LightPanelButton(list_, 0)
{
    // Each text names what the click will do, so the entries for a flag that is on hold the
    // undoing text.
    m_texts[0] = QApplication::translate("QApplication", "Make this light solo");
    m_texts[1] = QApplication::translate("QApplication", "Unmake this light solo");
    m_texts[2] = QApplication::translate("QApplication", "Make this lights' group solo");
    m_texts[3] = QApplication::translate("QApplication", "Unmake this lights' group solo");
}

void LightSoloButton::clicked(bool alternate, const QModelIndex &index)
{
    QVector<LightStateSP> states;
    targetStates(states, alternate, index);
    // The alternate flag has widened the targets already and is also passed on, so the controller
    // can tell the two kinds of click apart.
    if (!states.isEmpty() && list && list->controller)
        list->controller->soloLights(states, alternate);
}

const QString &LightSoloButton::toolTip(const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    // A row without a state reads as off, here and in the painting.
    return pick(index, state && state->solo);
}

void LightSoloButton::paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    paintLetter(painter, buttonRect, QStringLiteral("S"), state && state->solo);
}

LightMuteButton::LightMuteButton(LightList *list_)
    : LightPanelButton(list_, 1)
{
    m_texts[0] = QApplication::translate("QApplication", "Mute this light");
    m_texts[1] = QApplication::translate("QApplication", "Unmute this light");
    m_texts[2] = QApplication::translate("QApplication", "Mute this lights' group");
    m_texts[3] = QApplication::translate("QApplication", "Unmute this lights' group");
}

void LightMuteButton::clicked(bool alternate, const QModelIndex &index)
{
    QVector<LightStateSP> states;
    targetStates(states, alternate, index);
    // The list stays empty when the row has no state, and the controller is then not called.
    if (!states.isEmpty() && list && list->controller)
        list->controller->muteLights(states, alternate);
}

const QString &LightMuteButton::toolTip(const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    return pick(index, state && state->mute);
}

void LightMuteButton::paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    paintLetter(painter, buttonRect, QStringLiteral("M"), state && state->mute);
}

LightLockButton::LightLockButton(LightList *list_)
    : LightPanelButton(list_, 2)
{
    // The two pixmaps are told apart by the icon's Off and On states, which paintContents()
    // selects from the lock flag.
    m_icon.addPixmap(QPixmap(QStringLiteral("icons:Unlocked.png")), QIcon::Normal, QIcon::Off);
    m_icon.addPixmap(QPixmap(QStringLiteral("icons:Locked.png")), QIcon::Normal, QIcon::On);
    m_texts[0] = QApplication::translate("QApplication", "Lock this light");
    m_texts[1] = QApplication::translate("QApplication", "Unlock this light");
    m_texts[2] = QApplication::translate("QApplication", "Lock this group");
    m_texts[3] = QApplication::translate("QApplication", "Unlock this group");
}

bool LightLockButton::isVisible(const QModelIndex &) const
{
    // Depends on the mode alone, so the button appears on all rows or on none.
    return list && list->controller && list->controller->editMode == kEditingMode;
}

void LightLockButton::clicked(bool alternate, const QModelIndex &index)
{
    // Repeats the mode test, so a click delivered outside the editing mode locks nothing.
    if (!isVisible(index))
        return;
    QVector<LightStateSP> states;
    targetStates(states, alternate, index);
    if (!states.isEmpty() && list && list->controller)
        list->controller->lockLights(states, alternate);
}

const QString &LightLockButton::toolTip(const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    // The flag is read from the light, where solo and mute are read from the state. It is the
    // light's own flag and not effectiveLocked, which the editor goes by: a light with only the
    // latter set shows as unlocked here.
    return pick(index, state && state->light && state->light->locked);
}

void LightLockButton::paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const
{
    const LightStateSP state = stateAt(index);
    const bool locked = state && state->light && state->light->locked;
    // Leaves a margin of 2 pixels on each side, so a 16 by 16 button draws a 12 by 12 icon.
    m_icon.paint(painter, buttonRect.adjusted(2, 2, -2, -2), Qt::AlignCenter, QIcon::Normal,
                 locked ? QIcon::On : QIcon::Off);
}

} // namespace Prax
