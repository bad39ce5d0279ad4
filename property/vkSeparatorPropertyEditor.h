/*
 * Declares an editor that only decorates: it ignores values set on it and reports an invalid
 * QVariant, so no property data passes through it.
 */
#pragma once

#include "property/vkPropertyEditor.h"

namespace Vostrek {
namespace PropertyUI {

// A horizontal line between rows.
class SeparatorPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &) override {}
    QVariant value() const override { return QVariant(); }
};

} // namespace PropertyUI
} // namespace Vostrek
