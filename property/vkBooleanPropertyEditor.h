#pragma once

#include "property/vkPropertyEditor.h"

class QCheckBox;

namespace Vostrek {
namespace PropertyUI {

// A check box, labelled with the Property's label unless hidden by a hint.
class BooleanPropertyEditor : public PropertyEditor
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
    QCheckBox *m_checkBox = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
