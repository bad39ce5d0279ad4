#pragma once

#include "property/vkPropertyEditor.h"

class QLineEdit;

namespace Vostrek {
namespace PropertyUI {

// One line of text, reported when editing finishes (Return or focus out).
class StringPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    void propertyChanged() override;

private:
    QLineEdit *m_lineEdit = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
