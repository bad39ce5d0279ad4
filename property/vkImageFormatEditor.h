/*
 * Declares the editor that pairs a choice of image format with a quality setting. The controls
 * exist once widget() has been called; before that the accessors return null.
 */
#pragma once

#include "property/vkPropertyEditor.h"

#include <QStringList>

class QButtonGroup;
class QLabel;
class QSlider;
class QSpinBox;

namespace Vostrek {
namespace PropertyUI {

// An image file format and, for JPEG, its quality.
class ImageFormatEditor : public PropertyEditor
{
    Q_OBJECT
public:
    explicit ImageFormatEditor(Property *property);
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    // With no format chosen the format is empty.
    QVariant value() const override;

    QButtonGroup *buttonGroup() const { return m_buttonGroup; }
    QWidget *qualityRow() const { return m_qualityRow; }
    QSlider *qualitySlider() const { return m_qualitySlider; }
    QSpinBox *qualityField() const { return m_qualityField; }

protected slots:
    void compressionRateChanged(int quality);
    void buttonChecked(int id);

private:
    void showQuality(int quality);

    // The order matters: a format's index here is its radio button's id. Being const, the list
    // cannot drift from the buttons after they are built.
    const QStringList m_formats;
    // Doubles as the sign that the controls exist: setValue() returns early while it is null.
    QButtonGroup *m_buttonGroup = nullptr;
    QWidget *m_qualityRow = nullptr;
    QLabel *m_qualityLabel = nullptr;
    QSlider *m_qualitySlider = nullptr;
    QSpinBox *m_qualityField = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
