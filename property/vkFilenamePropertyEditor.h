#pragma once

#include "property/vkPropertyEditor.h"

namespace Vostrek {
namespace UI {
class FilenameField;
}
namespace PropertyUI {

// A folder, typed or chosen in a dialog.
class FilenamePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    UI::FilenameField *field() const { return m_field; }

private:
    UI::FilenameField *m_field = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
