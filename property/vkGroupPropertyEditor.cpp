/*
 * Provides the two marker rows of a group: a check box whose state is the value, and an empty
 * frame. The property's type decides which one widget() builds, and toggling the box is announced
 * through valueChanged.
 */
#include "property/vkGroupPropertyEditor.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QFrame>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *GroupPropertyEditor::Factory(Property *property)
{
    return new GroupPropertyEditor(property);
}

QWidget *GroupPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    if (m_property->type == kPropertyTypeBeginGroup) {
        m_checkBox = new QCheckBox(m_property->label);
        m_checkBox->setProperty("disclosure", true);
        m_checkBox->setProperty("beginGroup", true);
        // Groups start open. The box is checked before toggled is connected, so this is not
        // announced as a change.
        m_checkBox->setChecked(true);
        connect(m_checkBox, &QCheckBox::toggled, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_checkBox;
    } else {
        auto *frame = new QFrame;
        frame->setFrameStyle(QFrame::NoFrame);
        frame->setProperty("endGroup", true);
        m_editorWidget = frame;
    }
    return m_editorWidget;
}

void GroupPropertyEditor::setValue(const QVariant &)
{
}

QVariant GroupPropertyEditor::value() const
{
    // The closing frame, or an editor whose widget is not built yet, reports true.
    return m_checkBox ? m_checkBox->isChecked() : true;
}

QVariant GroupPropertyEditor::hint(const QString &key)
{
    // Answered before the base class is asked, so a full-width hint on the property cannot change
    // it.
    if (key == kPropertyHintFullWidth)
        return true;
    return PropertyEditor::hint(key);
}

} // namespace PropertyUI
} // namespace Vostrek
