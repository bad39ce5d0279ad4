/*
 * Wraps a filename field in directory mode as a property editor; the text lives only in the field,
 * so widget() has to run before setValue() can have an effect.
 */
#include "property/vkFilenamePropertyEditor.h"

#include "property/vkProperty.h"

#include <vkFilenameField.h>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *FilenamePropertyEditor::Factory(Property *property)
{
    return new FilenamePropertyEditor(property);
}

QWidget *FilenamePropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_field) {
        const QVariant native = m_property->hint(kPropertyHintUseNativeDialogs);
        // Native dialogs are used only when the hint is present and true; a missing hint means no.
        m_field = new UI::FilenameField(nullptr, QFileDialog::Directory, !native.isNull() && native.toBool());
        connect(m_field, &UI::FilenameField::filenameSet, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_field;
    }
    return m_field;
}

void FilenamePropertyEditor::setValue(const QVariant &value)
{
    if (m_field)
        m_field->setFilename(value.toString());
}

QVariant FilenamePropertyEditor::value() const
{
    // Before widget() has run the value is an empty string.
    return m_field ? m_field->filename() : QString();
}

} // namespace PropertyUI
} // namespace Vostrek
