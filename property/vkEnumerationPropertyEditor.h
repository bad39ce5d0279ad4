#pragma once

#include "property/vkPropertyEditor.h"

class QButtonGroup;
class QComboBox;

namespace Vostrek {
namespace PropertyUI {

// One of several choices, in a combo box or a row of radio buttons. With
// the "values" hint the value is the chosen entry of it, else the index.
class EnumerationPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    QComboBox *comboBox() const { return m_comboBox; }
    QButtonGroup *buttonGroup() const { return m_buttonGroup; }

private:
    QComboBox *m_comboBox = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
