/*
 * Shows a property's value as text in a label built on the first widget() call; until then
 * setValue() drops what it is given and value() returns an empty string.
 */
#include "property/vkStaticTextPropertyEditor.h"

#include <QLabel>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *StaticTextPropertyEditor::Factory(Property *property)
{
    return new StaticTextPropertyEditor(property);
}

QWidget *StaticTextPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_textLabel) {
        m_textLabel = new QLabel;
        applyAlignmentHint(m_textLabel);
        m_editorWidget = m_textLabel;
    }
    return m_textLabel;
}

void StaticTextPropertyEditor::setValue(const QVariant &value)
{
    if (m_textLabel)
        m_textLabel->setText(value.toString());
}

QVariant StaticTextPropertyEditor::value() const
{
    return m_textLabel ? m_textLabel->text() : QString();
}

} // namespace PropertyUI
} // namespace Vostrek
