#pragma once

#include "property/vkPropertyEditor.h"

class QTabWidget;

namespace Vostrek {
namespace PropertyUI {

// Tab groups: "begin_tab_group" makes the tab widget, "tab" a page and
// "end_tab_group" nothing; the panel arranges them. Always a full row.
class TabPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    // Selects the tab of a tab group (an index in range); pages ignore it.
    void setValue(const QVariant &value) override;
    QVariant value() const override;
    QVariant hint(const QString &key) override;

private:
    QTabWidget *m_tabWidget = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
