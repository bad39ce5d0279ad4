/*
 * Supplies the behaviour shared by the property editors and the table that finds an editor's
 * factory from a type string. Subclasses provide setValue and value; the base adds default
 * handling, hint lookup and the event filter that turns focus, Return and slider drags into start
 * and end signals. Those signals only mark a sequence, while the change itself travels through
 * valueChanged.
 */
#include "property/vkPropertyEditor.h"

#include "property/vkProperty.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QSlider>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor::PropertyEditor(Property *property)
    : m_property(property)
{
}

PropertyEditor::~PropertyEditor() = default;

// An empty list leaves the shown value as it is.
void PropertyEditor::setValues(const QVector<QVariant> &values)
{
    if (!values.isEmpty())
        setValue(values.first());
}

QWidget *PropertyEditor::widget(PropertyEditorContext *)
{
    return nullptr;
}

void PropertyEditor::propertyChanged()
{
}

QVariant PropertyEditor::hint(const QString &key)
{
    return m_property ? m_property->hint(key) : QVariant();
}

void PropertyEditor::revertToDefaultValue()
{
    if (!m_property || m_property->defaultValue.isNull())
        return;
    // setValue is silent by contract, so the signal must be emitted by hand or the receiver would
    // never learn of the reset.
    setValue(m_property->defaultValue);
    emit valueChanged();
}

bool PropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Sliders are exempt and keep their wheel handling; they leave at the spin box test below with
    // false.
    if (event->type() == QEvent::Wheel && !qobject_cast<QSlider *>(watched)) {
        // Left unaccepted, Qt hands the wheel to the parent: the panel
        // scrolls instead of a field changing under the pointer.
        event->ignore();
        return true;
    }
    if (!qobject_cast<QAbstractSpinBox *>(watched))
        return false;
    switch (event->type()) {
    case QEvent::FocusIn:
        emit startInteractiveChange();
        break;
    case QEvent::FocusOut:
        emit endInteractiveChange();
        break;
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return closes the running sequence and opens another, since the field keeps the focus:
        // what is typed next must not merge with what was just confirmed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit endInteractiveChange();
            emit startInteractiveChange();
        }
        break;
    }
    default:
        break;
    }
    // Focus and key events are only observed; returning true would keep them from the spin box.
    return false;
}

bool PropertyEditor::isEnabledByHint() const
{
    const QVariant enabled = m_property->hint(kPropertyHintEnabled);
    return enabled.isNull() || enabled.toBool();
}

void PropertyEditor::applyAlignmentHint(QLabel *label) const
{
    const QVariant alignment = m_property->hint(kPropertyHintAlignment);
    if (!alignment.isNull())
        label->setAlignment(Qt::Alignment(alignment.toInt()));
}

void PropertyEditor::watchSlider(QSlider *slider)
{
    slider->installEventFilter(this);
    // Only pressing and releasing the slider brackets a sequence. Steps made with the arrow keys
    // emit valueChanged without one.
    connect(slider, &QSlider::sliderPressed, this, &PropertyEditor::startInteractiveChange);
    connect(slider, &QSlider::sliderReleased, this, &PropertyEditor::endInteractiveChange);
}

void PropertyEditor::fixFieldWidth(QWidget *field)
{
    // The height is read from the size hint once, so whatever affects that hint has to be set
    // before this call.
    field->setFixedSize(70, field->sizeHint().height());
}

QWidget *PropertyEditor::sliderFieldRow(QSlider *slider, QWidget *field)
{
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout is already installed on the container, so adding the widgets makes them its
    // children. The container itself has no parent yet.
    layout->addWidget(slider);
    layout->addWidget(field);
    return container;
}

int PropertyEditor::toSliderPosition(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamping comes before the cast because converting a double outside int's range is undefined:
    // 1e12 gives 2147483647. Truncation goes towards zero, so 2.9 gives 2 and -2.9 gives -2. NaN
    // and infinities have already returned 0.
    return int(std::trunc(std::clamp(value, -2147483647.0, 2147483647.0)));
}

PropertyEditorRegistry &PropertyEditorRegistry::Instance()
{
    static PropertyEditorRegistry registry;
    return registry;
}

void PropertyEditorRegistry::registerPropertyEditor(const QString &type, PropertyEditorFactory editorFactory)
{
    m_factories.insert(type, editorFactory);
}

PropertyEditorFactory PropertyEditorRegistry::factory(Property *property) const
{
    return property ? m_factories.value(property->type, nullptr) : nullptr;
}

} // namespace PropertyUI
} // namespace Vostrek
