#pragma once

#include "property/vkPropertyEditor.h"

class QCheckBox;

namespace Vostrek {
namespace PropertyUI {

// A folding group: the check box that opens it ("begin_group"), or the
// empty frame that closes it ("end_group"). Always a full row.
class GroupPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    // Leaves the group as the user left it.
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    QVariant hint(const QString &key) override;

private:
    QCheckBox *m_checkBox = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
