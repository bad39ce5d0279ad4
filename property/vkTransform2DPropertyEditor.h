#pragma once

#include "property/vkPropertyEditor.h"

#include <QGenericMatrix>

class QDoubleSpinBox;
class QLabel;
class QSlider;

namespace Vostrek {
namespace UI {
class DisclosureButton;
}
namespace PropertyUI {

// A 2D texture transform (a 3x3 matrix) edited as offset, rotation in
// degrees and scale. The matrix maps a row vector (u, v, 1); its
// translation sits in row 2. Always a full row.
class Transform2DPropertyEditor : public PropertyEditor
{
    Q_OBJECT
public:
    explicit Transform2DPropertyEditor(Property *property);
    static PropertyEditor *Factory(Property *property);
    QWidget *widget(PropertyEditorContext *context) override;
    void setValue(const QVariant &value) override;
    QVariant value() const override;

    bool isScaleExpanded() const;
    int rowCount() const { return m_rowCount; }
    QSlider *rowSlider(int row) const { return m_sliders[row]; }
    QDoubleSpinBox *rowField(int row) const { return m_fields[row]; }
    QLabel *rowLabel(int row) const { return m_labels[row]; }
    UI::DisclosureButton *scaleButton() const { return m_scaleButton; }

    // A zero scale is taken as the smallest scale the editor offers
    // (0.0001, keeping its sign); a matrix with a zero column gives scale 0
    // and no offset along that axis rather than infinities.
    static void XfrmToMatrix(double offsetX, double offsetY, double rotation, double scaleX, double scaleY, QMatrix3x3 &m);
    static void MatrixToXfrm(QMatrix3x3 m, double *offsetX, double *offsetY, double *rotation, double *scaleX,
                             double *scaleY);
    static void MatrixCalculateRotation(double angle, int axis, QMatrix3x3 &m);

public slots:
    void setScaleExpanded(bool expanded);

protected slots:
    void spinBoxChanged(double value);
    void sliderChanged(int value);

private:
    void setRow(int row, double x);
    int scaleRow() const;

    QLabel *m_labels[5] = {};
    QSlider *m_sliders[5] = {};
    QDoubleSpinBox *m_fields[5] = {};
    int m_rowCount = 0;
    bool m_updating = false;
    bool m_showRotation = true;
    bool m_showScale = true;
    bool m_showPosition = true;
    bool m_uniformScale = false;
    bool m_collapsibleScale = false;
    UI::DisclosureButton *m_scaleButton = nullptr;
};

} // namespace PropertyUI
} // namespace Vostrek
