/*
 * Shows a list of labels as radio buttons or a combo box and translates between the chosen
 * position and the property's value. widget() picks the control from the hints, leaving the other
 * pointer null, and setValue() and value() go by whichever exists. Both work on an index first;
 * the values hint, when present, maps it to or from an entry at the same position in its list.
 */
#include "property/vkEnumerationPropertyEditor.h"

#include "property/vkProperty.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSignalBlocker>

namespace Vostrek {
namespace PropertyUI {

namespace {
QVariantList listHint(const Property *property, const QString &key)
{
    const QVariant v = property->hint(key);
    if (v.userType() == QMetaType::QVariantList)
        return v.toList();
    // Accepts other list types too, such as a QStringList; a hint that cannot be converted counts
    // as an empty list.
    if (v.canConvert<QVariantList>())
        return v.toList();
    return QVariantList();
}
} // namespace

PropertyEditor *EnumerationPropertyEditor::Factory(Property *property)
{
    return new EnumerationPropertyEditor(property);
}

QWidget *EnumerationPropertyEditor::widget(PropertyEditorContext *)
{
    if (!m_editorWidget) {
        const QVariantList labels = listHint(m_property, kPropertyHintDisplayValues);
        const QVariant widgetHint = m_property->hint(kPropertyHintWidget);
        if (!widgetHint.isNull() && widgetHint.toString() == kWidgetTypeRadioButtons) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            m_buttonGroup = new QButtonGroup(this);
            for (int i = 0; i < labels.size(); ++i) {
                auto *button = new QRadioButton(labels.at(i).toString());
                layout->addWidget(button, 0);
                // The id equals the label's position, so checkedId() can serve directly as the
                // index in value().
                m_buttonGroup->addButton(button, i);
            }
            layout->addStretch();
            connect(m_buttonGroup, &QButtonGroup::idClicked, this, &PropertyEditor::valueChanged);
            m_editorWidget = row;
        } else {
            m_comboBox = new QComboBox;
            for (const QVariant &label : labels)
                m_comboBox->addItem(label.toString());
            // Connected after filling, because the first item added moves the current index from
            // -1 to 0 and would be announced as an edit.
            connect(m_comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &PropertyEditor::valueChanged);
            m_editorWidget = m_comboBox;
        }
    }
    m_editorWidget->ensurePolished();
    return m_editorWidget;
}

void EnumerationPropertyEditor::setValue(const QVariant &value)
{
    int index;
    const QVariant valuesHint = m_property->hint(kPropertyHintValues);
    if (valuesHint.isNull()) {
        index = value.toInt();
    } else {
        // The first equal entry wins if the list has duplicates. A value not in the list leaves
        // the current choice as it is.
        index = listHint(m_property, kPropertyHintValues).indexOf(value);
        if (index < 0)
            return;
    }
    if (m_comboBox) {
        // currentIndexChanged also fires for changes made in code, so it is blocked here to keep a
        // value from outside from coming back as an edit.
        const QSignalBlocker blocker(m_comboBox);
        m_comboBox->setCurrentIndex(index);
    }
    if (m_buttonGroup) {
        const QList<QAbstractButton *> buttons = m_buttonGroup->buttons();
        // A number past the buttons selects nothing rather than reading
        // outside the list.
        if (index < 0 || index >= buttons.size())
            return;
        const QSignalBlocker blocker(m_buttonGroup);
        buttons.at(index)->setChecked(true);
    }
}

QVariant EnumerationPropertyEditor::value() const
{
    // Stays -1 when nothing is chosen or no control exists yet. Without a values hint that -1 is
    // returned as it is; with one the result is an invalid QVariant. For values 10 and 20, index 1
    // gives 20.
    int index = -1;
    if (m_buttonGroup)
        index = m_buttonGroup->checkedId();
    else if (m_comboBox)
        index = m_comboBox->currentIndex();
    if (m_property->hint(kPropertyHintValues).isNull())
        return index;
    const QVariantList values = listHint(m_property, kPropertyHintValues);
    if (index < 0 || index >= values.size())
        return QVariant();
    return values.at(index);
}

} // namespace PropertyUI
} // namespace Vostrek
