/*
 * Draws a horizontal line as a row of its own kind, creating the frame on the first call and
 * returning the same one afterwards.
 */
#include "property/vkSeparatorPropertyEditor.h"

#include <QFrame>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *SeparatorPropertyEditor::Factory(Property *property)
{
    return new SeparatorPropertyEditor(property);
}

QWidget *SeparatorPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_editorWidget) {
        auto *line = new QFrame;
        line->setFrameStyle(QFrame::HLine);
        m_editorWidget = line;
    }
    return m_editorWidget;
}

} // namespace PropertyUI
} // namespace Vostrek
