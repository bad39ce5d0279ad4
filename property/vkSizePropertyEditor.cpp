/*
 * Edits a QSize in two spin boxes. widget must run first, since it creates the boxes that setValue
 * and value work on. A user's change goes through applyAspect, which adjusts the other side, and
 * then out as valueChanged; values set by the program go through showSize and emit nothing.
 */
#include "property/vkSizePropertyEditor.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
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
        // The range is set before connecting, because it moves the box from its default 0 to 1,
        // which would otherwise count as a change.
        box->setRange(1, 4096);
        box->installEventFilter(this);
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this, box](int v) {
            // The other side is adjusted before the signal, so a listener that calls value reads
            // the finished pair.
            applyAspect(box, v);
            emit valueChanged();
        });
    }
}

QCheckBox *SizePropertyEditor::makeConstrainCheckBox()
{
    m_aspectRatio = hint(kPropertyHintAspectRatio).toSize();
    if (!hasAspectConstraint())
        return nullptr;
    m_constrainCheckBox = new QCheckBox(tr("Constrain Aspect"));
    m_constrainCheckBox->setChecked(true);
    return m_constrainCheckBox;
}

bool SizePropertyEditor::hasAspectConstraint() const
{
    return m_aspectRatio.width() != 0 && m_aspectRatio.height() != 0;
}

QWidget *SizePropertyEditor::widget(PropertyEditorContext *)
{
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
    if (QCheckBox *constrain = makeConstrainCheckBox())
        layout->addWidget(constrain);
    layout->addStretch();
    m_editorWidget = container;
    return container;
}

void SizePropertyEditor::applyAspect(QSpinBox *changed, int value)
{
    if (!m_constrainCheckBox || !m_constrainCheckBox->isChecked() || !hasAspectConstraint() || !changed)
        return;
    QSpinBox *other = changed == m_widthSpinBox ? m_heightSpinBox : m_widthSpinBox;
    const qint64 product = changed == m_widthSpinBox ? qint64(value) * m_aspectRatio.height()
                                                     : qint64(value) * m_aspectRatio.width();
    const qint64 divisor = changed == m_widthSpinBox ? m_aspectRatio.width() : m_aspectRatio.height();
    // Unblocked, the other box would answer and spoil the typed number through rounding. At 16:9 a
    // width of 100 gives 900 / 16 = 56, and 56 would turn the width back into 99.
    const bool blocked = other->blockSignals(true);
    other->setValue(int(qBound<qint64>(1, product / divisor, 4096)));
    other->blockSignals(blocked);
}

void SizePropertyEditor::showSize(const QSize &size)
{
    const QSignalBlocker bw(m_widthSpinBox);
    const QSignalBlocker bh(m_heightSpinBox);
    m_widthSpinBox->setValue(size.width());
    m_heightSpinBox->setValue(size.height());
}

void SizePropertyEditor::setValue(const QVariant &value)
{
    if (!m_widthSpinBox)
        return;
    // A value that is no size becomes -1 x -1, which the range of the boxes raises to 1 x 1.
    showSize(value.canConvert<QSize>() ? value.toSize() : QSize(-1, -1));
}

QVariant SizePropertyEditor::value() const
{
    // Before widget has run there is nothing to read, and the invalid size says so.
    if (!m_widthSpinBox)
        return QSize();
    return QSize(m_widthSpinBox->value(), m_heightSpinBox->value());
}

} // namespace PropertyUI
} // namespace Vostrek
