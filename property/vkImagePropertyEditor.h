/*
 * Declares a display editor whose one label is both its widget and the store of its current
 * picture.
 */
#pragma once

#include "property/vkPropertyEditor.h"

class QLabel;

namespace Vostrek {
namespace PropertyUI {

// A picture in a label.
class ImagePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

private:
    // Null until widget() is called; setValue() does nothing before then.
    QLabel *m_label = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
