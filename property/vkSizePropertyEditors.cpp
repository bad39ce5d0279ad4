/*
 * Implements the plain size editor and the render-size editor built on it, which adds a preset
 * list. Both create their controls once in widget, and before that setValue does nothing and value
 * returns an invalid size. An edit in a spin box runs applyAspect and then emits valueChanged.
 * Picking a preset bypasses the aspect rule, fills both boxes and emits once, while setValue fills
 * them without emitting.
 */
#include "property/vkSizePropertyEditors.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *SizePropertyEditor::Factory(Property *property)
{
    return new SizePropertyEditor(property);
}

void SizePropertyEditor::makeSpinBoxes()
{
    m_widthSpinBox = new QSpinBox;
    m_heightSpinBox = new QSpinBox;
    for (QSpinBox *box : {m_widthSpinBox, m_heightSpinBox}) {
        // Raises the box from 0 to 1 while nothing is connected yet, so creating the editor
        // reports no change.
        box->setRange(1, 4096);
        box->installEventFilter(this);
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this, box](int v) {
            applyAspect(box, v);
            emit valueChanged();
        });
    }
}

bool SizePropertyEditor::hasAspectConstraint() const
{
    // Both sides serve as divisors in applyAspect, depending on which box was edited, so neither
    // may be zero.
    return m_aspectRatio.width() != 0 && m_aspectRatio.height() != 0;
}

QWidget *SizePropertyEditor::widget(PropertyEditorContext *)
{
    // A second call must not build again, or the members would point to new boxes while the old
    // ones are still on screen.
    if (m_editorWidget)
        return m_editorWidget;
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    makeSpinBoxes();
    layout->addWidget(new QLabel(QStringLiteral("w:")));
    layout->addWidget(m_widthSpinBox);
    layout->addWidget(new QLabel(QStringLiteral("h:")));
    layout->addWidget(m_heightSpinBox);
    m_aspectRatio = hint(kPropertyHintAspectRatio).toSize();
    if (hasAspectConstraint()) {
        m_constrainCheckBox = new QCheckBox(tr("Constrain Aspect"));
        m_constrainCheckBox->setChecked(true);
        layout->addWidget(m_constrainCheckBox);
    }
    layout->addStretch();
    m_editorWidget = container;
    return container;
}

void SizePropertyEditor::applyAspect(QSpinBox *changed, int value)
{
    if (!m_constrainCheckBox || !m_constrainCheckBox->isChecked() || !hasAspectConstraint() || !changed)
        return;
    QSpinBox *other = changed == m_widthSpinBox ? m_heightSpinBox : m_widthSpinBox;
    // The product is taken in 64 bits because a large ratio times 4096 can exceed an int. At 4:3 a
    // width of 800 gives 800 * 3 / 4 = 600.
    const qint64 product = changed == m_widthSpinBox ? qint64(value) * m_aspectRatio.height()
                                                     : qint64(value) * m_aspectRatio.width();
    const qint64 divisor = changed == m_widthSpinBox ? m_aspectRatio.width() : m_aspectRatio.height();
    // Blocking stops the change from coming back rounded: at 4:3 a height of 601 gives width 801,
    // which would in turn set the height to 600. It also keeps one edit to one valueChanged.
    const bool blocked = other->blockSignals(true);
    // The result is held within the range of the boxes, so at the limits the pair can leave the
    // ratio: at 1:2 a width of 4096 asks for 8192 and gets 4096.
    other->setValue(int(qBound<qint64>(1, product / divisor, 4096)));
    other->blockSignals(blocked);
}

void SizePropertyEditor::setValue(const QVariant &value)
{
    if (!m_widthSpinBox)
        return;
    const QSize size = value.canConvert<QSize>() ? value.toSize() : QSize(-1, -1);
    // Both boxes are silenced while they are filled, so a value from outside is neither bent by
    // the aspect rule nor reported back as an edit. The earlier blocking state is put back
    // afterwards.
    const bool bw = m_widthSpinBox->blockSignals(true);
    m_widthSpinBox->setValue(size.width());
    m_widthSpinBox->blockSignals(bw);
    const bool bh = m_heightSpinBox->blockSignals(true);
    m_heightSpinBox->setValue(size.height());
    m_heightSpinBox->blockSignals(bh);
}

QVariant SizePropertyEditor::value() const
{
    if (!m_widthSpinBox)
        return QSize();
    return QSize(m_widthSpinBox->value(), m_heightSpinBox->value());
}

PropertyEditor *RenderSizePropertyEditor::Factory(Property *property)
{
    return new RenderSizePropertyEditor(property);
}

QWidget *RenderSizePropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    auto *container = new QWidget;
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    m_fullSize = hint(kPropertyHintFullSize).toSize();
    int row = 0;
    // A hint that holds no size converts to -1 x -1, so the sign of the width tells whether
    // presets are possible.
    if (m_fullSize.width() >= 0) {
        m_presetMode = true;
        m_presetComboBox = new QComboBox;
        m_presetComboBox->addItems({QStringLiteral("Full Resolution"), QStringLiteral("Half Resolution"),
                                    QStringLiteral("Quarter Resolution"), QStringLiteral("Custom...")});
        // This has to follow addItems, which already changes the index from -1 to 0; the slot
        // would run before makeSpinBoxes.
        connect(m_presetComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &RenderSizePropertyEditor::comboBoxValueChanged);
        // A column span of -1 reaches to the right edge, so the list covers the whole row of boxes
        // below it.
        grid->addWidget(m_presetComboBox, 0, 0, 1, -1);
        row = 1;
    }
    makeSpinBoxes();
    for (QSpinBox *box : {m_widthSpinBox, m_heightSpinBox}) {
        // With presets the boxes start locked, and comboBoxValueChanged unlocks them for the
        // custom entry.
        box->setEnabled(!m_presetMode);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    grid->addWidget(new QLabel(QStringLiteral("w:")), row, 0);
    grid->addWidget(m_widthSpinBox, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("h:")), row, 2);
    grid->addWidget(m_heightSpinBox, row, 3);
    m_aspectRatio = hint(kPropertyHintAspectRatio).toSize();
    if (hasAspectConstraint()) {
        m_constrainCheckBox = new QCheckBox(tr("Constrain Aspect"));
        m_constrainCheckBox->setChecked(true);
        m_constrainCheckBox->setEnabled(!m_presetMode);
        grid->addWidget(m_constrainCheckBox, row, 4);
    }
    container->ensurePolished();
    m_editorWidget = container;
    return container;
}

void RenderSizePropertyEditor::comboBoxValueChanged(int index)
{
    if (!m_presetMode)
        return;
    if (index >= 0 && index <= 2) {
        // Both sides at once: the aspect rule applied to one side at a time
        // would bend a preset whose shape differs from the constraint.
        const int divisor = 1 << index;
        // The division drops remainders: 1366 x 768 at index 2 becomes 341 x 192.
        const bool bw = m_widthSpinBox->blockSignals(true);
        const bool bh = m_heightSpinBox->blockSignals(true);
        m_widthSpinBox->setValue(m_fullSize.width() / divisor);
        m_heightSpinBox->setValue(m_fullSize.height() / divisor);
        m_widthSpinBox->blockSignals(bw);
        m_heightSpinBox->blockSignals(bh);
    }
    const bool custom = index == 3;
    if (m_constrainCheckBox)
        m_constrainCheckBox->setEnabled(custom);
    m_widthSpinBox->setEnabled(custom);
    m_heightSpinBox->setEnabled(custom);
    // Sent once, after both numbers are in place, and also for the custom entry, which changes no
    // number.
    emit valueChanged();
}

} // namespace PropertyUI
} // namespace Vostrek
