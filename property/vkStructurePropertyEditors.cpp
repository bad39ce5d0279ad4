/*
 * Supplies the widgets that give a property panel its structure: tab groups and pages, separator
 * lines and group headers. Each widget() builds its widget once, picking the kind from the
 * property's type where there is a choice, and returns the same one afterwards. A tab switch or a
 * group toggle is reported through valueChanged. Only the tab group takes a value from outside.
 */
#include "property/vkStructurePropertyEditors.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QFrame>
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
        if (!position.isNull())
            m_tabWidget->setTabPosition(QTabWidget::TabPosition(position.toInt()));
        // Qt also emits currentChanged when the first page is added, so a report does not always
        // mean a click.
        connect(m_tabWidget, &QTabWidget::currentChanged, this, &PropertyEditor::valueChanged);
        m_editorWidget = m_tabWidget;
    } else if (m_property->type == kPropertyTypeTab) {
        m_editorWidget = new QWidget;
    }
    // Still null for types other than the two above, so callers must expect no widget.
    return m_editorWidget;
}

void TabPropertyEditor::setValue(const QVariant &value)
{
    if (!m_tabWidget || !value.canConvert<int>())
        return;
    const int index = value.toInt();
    // With three tabs only 0 to 2 pass, so the pages must be in place before an index can be
    // restored.
    if (index < 0 || index >= m_tabWidget->count())
        return;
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
        // Set before the connection below, so the initial open state is not reported as a change.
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

// Ignores its argument: a stored value never folds or unfolds a group.
void GroupPropertyEditor::setValue(const QVariant &)
{
}

QVariant GroupPropertyEditor::value() const
{
    return m_checkBox ? m_checkBox->isChecked() : true;
}

QVariant GroupPropertyEditor::hint(const QString &key)
{
    if (key == kPropertyHintFullWidth)
        return true;
    return PropertyEditor::hint(key);
}

} // namespace PropertyUI
} // namespace Vostrek
