/*
 * Edits a boolean property with a check box that widget() creates on first use. Until then
 * setValue() does nothing and value() answers false.
 */
#include "property/vkBooleanPropertyEditor.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *BooleanPropertyEditor::Factory(Property *property)
{
    return new BooleanPropertyEditor(property);
}

QWidget *BooleanPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_checkBox) {
        const bool hideLabel = m_property->hint(kPropertyHintBoolHideLabel).toBool();
        m_checkBox = new QCheckBox(hideLabel ? QString() : m_property->label);
        m_checkBox->setEnabled(isEnabledByHint());
        connect(m_checkBox, &QCheckBox::toggled, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_checkBox;
    }
    return m_checkBox;
}

void BooleanPropertyEditor::propertyChanged()
{
    // Only the enabled state is read again; the label keeps the text it had at creation.
    if (m_checkBox)
        m_checkBox->setEnabled(isEnabledByHint());
}

void BooleanPropertyEditor::setValue(const QVariant &value)
{
    if (!m_checkBox)
        return;
    // Loading a value must not look like the user's edit, which toggled would report as
    // valueChanged.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(value.toBool());
}

QVariant BooleanPropertyEditor::value() const
{
    return m_checkBox && m_checkBox->isChecked();
}

} // namespace PropertyUI
} // namespace Vostrek
