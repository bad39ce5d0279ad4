/*
 * Edits a property as one line of text, in a box built on the first widget() call; before that,
 * setValue() has no effect and value() returns an empty string.
 */
#include "property/vkStringPropertyEditor.h"

#include <QLineEdit>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *StringPropertyEditor::Factory(Property *property)
{
    return new StringPropertyEditor(property);
}

QWidget *StringPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_lineEdit) {
        m_lineEdit = new QLineEdit;
        m_lineEdit->setEnabled(isEnabledByHint());
        connect(m_lineEdit, &QLineEdit::editingFinished, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_lineEdit;
    }
    return m_lineEdit;
}

void StringPropertyEditor::propertyChanged()
{
    if (m_lineEdit)
        m_lineEdit->setEnabled(isEnabledByHint());
}

void StringPropertyEditor::setValue(const QVariant &value)
{
    // Needs no signal blocking, because setText() does not emit editingFinished.
    if (m_lineEdit)
        m_lineEdit->setText(value.toString());
}

QVariant StringPropertyEditor::value() const
{
    return m_lineEdit ? m_lineEdit->text() : QString();
}

} // namespace PropertyUI
} // namespace Vostrek
