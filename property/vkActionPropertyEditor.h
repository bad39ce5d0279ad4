#pragma once

#include "property/vkPropertyEditor.h"

class QPushButton;

namespace Vostrek {
namespace PropertyUI {

// A push button; a click reaches the delegate as a change with no value.
class ActionPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &) override {}
    QVariant value() const override { return QVariant(); }

private:
    QPushButton *m_button = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
