/*
 * Draws the bar above an effect's rows and reports clicks on it, keeping no selection state of its
 * own. A press becomes effectSelected, the filter editor sets the flag on the effect editors, and
 * the next paint reads it back. Folding runs apart from this, from the disclosure button straight
 * to EffectEditor::setExpanded.
 */
#include "UI/editors/vkEffectEditorTitleBar.h"

#include "UI/editors/vkEffectEditor.h"

#include "Model/effects/vkEffect.h"

#include <vkDisclosureButton.h>

#include <QMouseEvent>
#include <QPainter>

namespace Prax {

EffectEditorTitleBar::EffectEditorTitleBar(EffectEditor *editor)
    : QWidget(editor)
    , m_editor(editor)
{
    setMinimumHeight(22);
    m_disclosure = new Vostrek::UI::DisclosureButton(this);
    // Checked before connecting: the effect editor makes its title bar before its panel, so a
    // toggled signal now would reach setExpanded while the panel is still null.
    m_disclosure->setChecked(true);
    connect(m_disclosure, &QCheckBox::toggled, editor, &EffectEditor::setExpanded);
}

void EffectEditorTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // With Control, a selected effect sends (false, false) and an unselected one (true, false). A
    // plain click sends (true, true), even on a selected effect.
    Q_EMIT effectSelected(m_editor->effect(), !(ctrl && m_editor->isSelected()), !ctrl);
}

void EffectEditorTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Button).darker(115));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), h / 2, h / 2, Qt::AbsoluteSize);
    painter.setPen(palette().color(m_editor->isSelected() ? QPalette::Highlight : QPalette::Text));
    const EffectSP effect = m_editor->effect();
    painter.drawText(QRect(24, 0, w - 24, h), Qt::AlignVCenter | Qt::AlignLeft, effect ? effect->name : QString());
}

void EffectEditorTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the button, so it is centred by hand, one pixel low: a bar of 22 with a
    // button of 16 puts it at y = 4.
    m_disclosure->move(6, (height() - m_disclosure->sizeHint().height()) / 2 + 1);
}

} // namespace Prax
