#pragma once

#include "property/vkPropertyEditor.h"

#include <QSize>

class QCheckBox;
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
    // Reads the aspect hint; the check box (checked) exists only when the
    // hint constrains, otherwise this returns null.
    QCheckBox *makeConstrainCheckBox();
    // The aspect hint as a constraint; a ratio with a zero side constrains
    // nothing (it would divide by zero).
    bool hasAspectConstraint() const;
    void applyAspect(QSpinBox *changed, int value);
    // Shows both sides at once, so the aspect rule does not bend the pair.
    void showSize(const QSize &size);

    QSpinBox *m_widthSpinBox = nullptr;
    QSpinBox *m_heightSpinBox = nullptr;
    QSize m_aspectRatio;
    QCheckBox *m_constrainCheckBox = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
