/*
 * Edits a tab group as the index of its current tab; a tab page has no index and reports true
 * instead. The widget is built once, from the property's type, and any type other than these two
 * gets a null widget.
 */
#include "property/vkTabPropertyEditor.h"

#include "property/vkProperty.h"

#include <QTabWidget>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *TabPropertyEditor::Factory(Property *property)
{
    return new TabPropertyEditor(property);
}

QWidget *TabPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    if (m_property->type == kPropertyTypeBeginTabGroup) {
        m_tabWidget = new QTabWidget;
        const QVariant position = m_property->hint(kPropertyHintTabPosition);
        // Without a position hint the tabs stay where Qt puts them by default.
        if (!position.isNull())
            m_tabWidget->setTabPosition(QTabWidget::TabPosition(position.toInt()));
        connect(m_tabWidget, &QTabWidget::currentChanged, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_tabWidget;
    } else if (m_property->type == kPropertyTypeTab) {
        m_editorWidget = new QWidget;
    }
    return m_editorWidget;
}

void TabPropertyEditor::setValue(const QVariant &value)
{
    if (!m_tabWidget || !value.canConvert<int>())
        return;
    const int index = value.toInt();
    if (index < 0 || index >= m_tabWidget->count())
        return;
    // Selecting from code must not come back as valueChanged. The earlier blocking state is
    // restored, not simply cleared.
    const bool blocked = m_tabWidget->blockSignals(true);
    m_tabWidget->setCurrentIndex(index);
    m_tabWidget->blockSignals(blocked);
}

QVariant TabPropertyEditor::value() const
{
    if (m_tabWidget)
        return m_tabWidget->currentIndex();
    return true;
}

QVariant TabPropertyEditor::hint(const QString &key)
{
    if (key == kPropertyHintFullWidth)
        return true;
    return PropertyEditor::hint(key);
}

} // namespace PropertyUI
} // namespace Vostrek
