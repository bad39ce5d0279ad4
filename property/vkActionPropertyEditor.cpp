/*
 * Offers a property as a push button, created on the first call of widget() and returned again on
 * later calls; each click is passed on as valueChanged.
 */
#include "property/vkActionPropertyEditor.h"

#include "property/vkProperty.h"

#include <QPushButton>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *ActionPropertyEditor::Factory(Property *property)
{
    return new ActionPropertyEditor(property);
}

QWidget *ActionPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_button) {
        m_button = new QPushButton(m_property->label);
        connect(m_button, &QPushButton::clicked, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_button;
    }
    return m_button;
}

} // namespace PropertyUI
} // namespace Vostrek
