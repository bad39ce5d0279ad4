#pragma once

#include "property/vkSizePropertyEditor.h"

class QComboBox;

namespace Vostrek {
namespace PropertyUI {

// The size editor with render presets (full, half, quarter, custom) when
// the full size is known.
class RenderSizePropertyEditor : public SizePropertyEditor
{
    Q_OBJECT
public:
    using SizePropertyEditor::SizePropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;

    QComboBox *presetComboBox() const { return m_presetComboBox; }

protected slots:
    void comboBoxValueChanged(int index);

private:
    QSize m_fullSize;
    bool m_presetMode = false;
    QComboBox *m_presetComboBox = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
