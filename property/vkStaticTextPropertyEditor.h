#pragma once

#include "property/vkPropertyEditor.h"

class QLabel;

namespace Vostrek {
namespace PropertyUI {

// Text shown in a label; never changes by the user.
class StaticTextPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

private:
    QLabel *m_textLabel = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
