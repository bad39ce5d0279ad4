#include "property/vkPropertyEditor.h"

#include "property/vkProperty.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMap>
#include <QSlider>
#include <QWidget>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor::PropertyEditor(Property *property)
    : m_property(property)
{
}

PropertyEditor::~PropertyEditor() = default;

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
    setValue(m_property->defaultValue);
    emit valueChanged();
}

bool PropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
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
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit endInteractiveChange();
            emit startInteractiveChange();
        }
        break;
    }
    default:
        break;
    }
    return false;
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
