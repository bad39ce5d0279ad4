#pragma once

#include "property/vkPropertyEditor.h"

#include <QSize>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace Vostrek {
namespace PropertyUI {

// Width and height, 1..4096 each, with an optional aspect constraint.
class SizePropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    using PropertyEditor::PropertyEditor;
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    QSpinBox *widthSpinBox() const { return m_widthSpinBox; }
    QSpinBox *heightSpinBox() const { return m_heightSpinBox; }
    QCheckBox *constrainCheckBox() const { return m_constrainCheckBox; }

protected:
    void makeSpinBoxes();
    // The aspect hint as a constraint; a ratio with a zero side constrains
    // nothing (it would divide by zero).
    bool hasAspectConstraint() const;
    void applyAspect(QSpinBox *changed, int value);

    QSpinBox *m_widthSpinBox = nullptr;
    QSpinBox *m_heightSpinBox = nullptr;
    QSize m_aspectRatio;
    QCheckBox *m_constrainCheckBox = nullptr;
};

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
