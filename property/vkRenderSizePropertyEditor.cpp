/*
 * Edits a render size through a preset list above the two spin boxes, which are locked unless the
 * custom preset is chosen. A full-size hint of non-negative width turns the list on; otherwise the
 * plain boxes remain. A preset writes both boxes silently and then reports one change.
 */
#include "property/vkRenderSizePropertyEditor.h"

#include "property/vkProperty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

namespace Vostrek {
namespace PropertyUI {

PropertyEditor *RenderSizePropertyEditor::Factory(Property *property)
{
    return new RenderSizePropertyEditor(property);
}

QWidget *RenderSizePropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    auto *container = new QWidget;
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    m_fullSize = hint(kPropertyHintFullSize).toSize();
    int row = 0;
    if (m_fullSize.width() >= 0) {
        m_presetMode = true;
        m_presetComboBox = new QComboBox;
        m_presetComboBox->addItems({QStringLiteral("Full Resolution"), QStringLiteral("Half Resolution"),
                                    QStringLiteral("Quarter Resolution"), QStringLiteral("Custom...")});
        // Connected only after the items are in: filling an empty combo box selects index 0 and
        // emits the signal, and the slot would then use spin boxes that do not exist yet.
        connect(m_presetComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &RenderSizePropertyEditor::comboBoxValueChanged);
        grid->addWidget(m_presetComboBox, 0, 0, 1, -1);
        row = 1;
    }
    makeSpinBoxes();
    for (QSpinBox *box : {m_widthSpinBox, m_heightSpinBox}) {
        box->setEnabled(!m_presetMode);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    grid->addWidget(new QLabel(QStringLiteral("w:")), row, 0);
    grid->addWidget(m_widthSpinBox, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("h:")), row, 2);
    grid->addWidget(m_heightSpinBox, row, 3);
    if (QCheckBox *constrain = makeConstrainCheckBox()) {
        constrain->setEnabled(!m_presetMode);
        grid->addWidget(constrain, row, 4);
    }
    container->ensurePolished();
    m_editorWidget = container;
    return container;
}

void RenderSizePropertyEditor::comboBoxValueChanged(int index)
{
    if (!m_presetMode)
        return;
    if (index >= 0 && index <= 2) {
        // Index 0, 1, 2 gives divisor 1, 2, 4, so 1920 x 1080 at index 2 shows 480 x 270. Custom
        // keeps the numbers shown and just unlocks the boxes.
        const int divisor = 1 << index;
        showSize(QSize(m_fullSize.width() / divisor, m_fullSize.height() / divisor));
    }
    const bool custom = index == 3;
    if (m_constrainCheckBox)
        m_constrainCheckBox->setEnabled(custom);
    m_widthSpinBox->setEnabled(custom);
    m_heightSpinBox->setEnabled(custom);
    emit valueChanged();
}

} // namespace PropertyUI
} // namespace Vostrek
