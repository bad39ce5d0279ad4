/*
 * Edits a 2D placement, held as a 3x3 matrix, in rows that pair a slider with a number field.
 * setValue() splits the matrix into offset, rotation and scale and fills the rows. A user edit
 * copies sliders to fields or fields to sliders and reports the change, and value() builds a
 * matrix from the fields. Hints read in widget() decide which rows exist; widget(), setValue() and
 * value() must agree on their order: offset X and Y, rotation, scale X, scale Y.
 */
#include "property/vkTransform2DPropertyEditor.h"

#include "property/vkProperty.h"
#include "property/vkPropertyConverters.h"

#include <vkDisclosureButton.h>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace Vostrek {
namespace PropertyUI {

namespace {
const double kDegreesToRadians = 0.01745329251;
const double kRadiansToDegrees = 57.2957795131;
const double kSmallestScale = 0.0001;

// Keeps the divisors in XfrmToMatrix() away from zero while preserving sign: 0 becomes 0.0001 and
// -0.00001 becomes -0.0001. Infinity and NaN become 1.
double safeScale(double s)
{
    if (std::fabs(s) >= kSmallestScale || !std::isfinite(s))
        return std::isfinite(s) ? s : 1.0;
    return s < 0.0 ? -kSmallestScale : kSmallestScale;
}

// Slider positions are thousandths of the field value, so the two ranges must be changed together:
// rotation runs -180000..180000 on the slider and -180..180 in the field.
struct RowSpec
{
    const char *label;
    int sliderMin, sliderMax, sliderStart, singleStep, pageStep;
    double fieldMin, fieldMax;
    int decimals;
    double start;
    const char *suffix;
};
} // namespace

Transform2DPropertyEditor::Transform2DPropertyEditor(Property *property)
    : PropertyEditor(property)
{
    if (property)
        property->setHint(kPropertyHintFullWidth, true);
}

PropertyEditor *Transform2DPropertyEditor::Factory(Property *property)
{
    return new Transform2DPropertyEditor(property);
}

// Written for row vectors, with the translation in row 2. The matrix undoes the placement: point
// (ox + 0.5, oy + 0.5) lands on the centre (0.5, 0.5), and scale enters as a reciprocal. With
// scale 2, no offset and no rotation, a is 0.5 and m(2, 0) is 0.5 - 0.5 * 0.5 = 0.25, so 0..1 maps
// to 0.25..0.75.
void Transform2DPropertyEditor::XfrmToMatrix(double ox, double oy, double rotation, double sx, double sy, QMatrix3x3 &m)
{
    const double theta = rotation * kDegreesToRadians;
    const double c = std::cos(theta), s = std::sin(theta);
    const double a = 1.0 / safeScale(sx), b = 1.0 / safeScale(sy);
    m(0, 0) = float(a * c);
    m(0, 1) = float(b * s);
    m(0, 2) = 0;
    m(1, 0) = float(-a * s);
    m(1, 1) = float(b * c);
    m(1, 2) = 0;
    m(2, 0) = float(0.5 - a * (c * (ox + 0.5) - s * (oy + 0.5)));
    m(2, 1) = float(0.5 - b * (s * (ox + 0.5) + c * (oy + 0.5)));
    m(2, 2) = 1;
}

void Transform2DPropertyEditor::MatrixToXfrm(QMatrix3x3 m, double *ox, double *oy, double *rotation, double *sx,
                                             double *sy)
{
    // Column 1 holds sine and cosine times the same factor, so for a positive scale atan2 gives
    // the angle whatever its size.
    const double theta = std::atan2(double(m(0, 1)), double(m(1, 1)));
    *rotation = theta * kRadiansToDegrees;
    // Column lengths are the reciprocal scales. A zero column gives scale 0 instead of a division
    // by zero.
    const double lx = std::sqrt(double(m(0, 0)) * m(0, 0) + double(m(1, 0)) * m(1, 0));
    const double ly = std::sqrt(double(m(0, 1)) * m(0, 1) + double(m(1, 1)) * m(1, 1));
    *sx = lx > 0.0 ? 1.0 / lx : 0.0;
    *sy = ly > 0.0 ? 1.0 / ly : 0.0;
    // Solves the translation row for the offsets. Offset X 0.1 at scale 2 is stored as m(2, 0) =
    // 0.2, and -(2 * 0.2 + 0.5 - 0.5 * 2) gives 0.1 back.
    const double c = std::cos(theta), s = std::sin(theta);
    const double x = *sx, y = *sy;
    *ox = -(x * c * m(2, 0) + y * s * m(2, 1) + (0.5 - 0.5 * x * c - 0.5 * y * s) * m(2, 2));
    *oy = -(-x * s * m(2, 0) + y * c * m(2, 1) + (0.5 + 0.5 * x * s - 0.5 * y * c) * m(2, 2));
}

// Takes radians, unlike the degrees used above. Axis values other than 0 and 1 turn about axis 2,
// with the same signs as XfrmToMatrix().
void Transform2DPropertyEditor::MatrixCalculateRotation(double angle, int axis, QMatrix3x3 &m)
{
    m.setToIdentity();
    int i = 1, j = 0;
    if (axis == 0) {
        i = 2;
        j = 1;
    } else if (axis == 1) {
        i = 0;
        j = 2;
    }
    m(j, i) = float(std::sin(angle));
    m(i, j) = float(-std::sin(angle));
    m(i, i) = m(j, j) = float(std::cos(angle));
}

QWidget *Transform2DPropertyEditor::widget(PropertyEditorContext *)
{
    if (m_editorWidget)
        return m_editorWidget;
    m_showRotation = !m_property->hint(kPropertyHintXfrmNoRotation).toBool();
    m_showPosition = !m_property->hint(kPropertyHintXfrmNoPosition).toBool();
    m_showScale = !m_property->hint(kPropertyHintXfrmNoScale).toBool();
    m_uniformScale = m_property->hint(kPropertyHintXfrmUniformScale).toBool();
    m_collapsibleScale = m_property->hint(kPropertyHintXfrmCollapsibleScale).toBool();

    QVector<RowSpec> specs;
    if (m_showPosition) {
        specs.append({"Offset X:", -1000, 1000, 0, 2, 20, -1.0, 1.0, 4, 0.0, ""});
        specs.append({"Y:", -1000, 1000, 0, 2, 20, -1.0, 1.0, 4, 0.0, ""});
    }
    if (m_showRotation)
        specs.append({"Rotation:", -180000, 180000, 0, 360, 3600, -180.0, 180.0, 2, 0.0, " \u00b0"});
    if (m_showScale) {
        specs.append({m_uniformScale ? "Scale:" : "Scale X:", 0, 5000, 1000, 10, 100, kSmallestScale, 5.0, 4, 1.0, ""});
        if (!m_uniformScale)
            specs.append({"Y:", 0, 5000, 1000, 10, 100, kSmallestScale, 5.0, 4, 1.0, ""});
    }
    m_rowCount = specs.size();
    for (int r = 0; r < m_rowCount; ++r) {
        const RowSpec &spec = specs[r];
        m_labels[r] = new QLabel(tr(spec.label));
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setRange(spec.sliderMin, spec.sliderMax);
        slider->setValue(spec.sliderStart);
        slider->setSingleStep(spec.singleStep);
        slider->setPageStep(spec.pageStep);
        // Connected only after the start position is set: sliderChanged() walks all m_rowCount
        // rows, and the later ones are not built yet.
        connect(slider, &QSlider::valueChanged, this, &Transform2DPropertyEditor::sliderChanged);
        watchSlider(slider);
        m_sliders[r] = slider;
        auto *field = new QDoubleSpinBox;
        field->setRange(spec.fieldMin, spec.fieldMax);
        field->setSingleStep((spec.fieldMax - spec.fieldMin) / 100.0);
        field->setDecimals(spec.decimals);
        field->setValue(spec.start);
        field->setSuffix(QString::fromUtf8(spec.suffix));
        field->installEventFilter(this);
        connect(field, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Transform2DPropertyEditor::spinBoxChanged);
        m_fields[r] = field;
    }

    auto *container = new QWidget;
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    const int firstScale = scaleRow();
    // The button takes column 1 of the first scale row, so scale sliders move to column 2 while
    // the others span both.
    if (m_showScale && m_collapsibleScale && !m_uniformScale) {
        m_scaleButton = new UI::DisclosureButton(nullptr, true);
        m_scaleButton->setCheckable(true);
        m_scaleButton->setChecked(false);
        m_scaleButton->setProperty("group", QStringLiteral("round"));
        grid->addWidget(m_scaleButton, firstScale, 1);
        connect(m_scaleButton, &QAbstractButton::toggled, this, &Transform2DPropertyEditor::setScaleExpanded);
    }
    for (int r = 0; r < m_rowCount; ++r) {
        grid->addWidget(m_labels[r], r, 0, Qt::AlignRight);
        if (m_scaleButton && r >= firstScale)
            grid->addWidget(m_sliders[r], r, 2);
        else
            grid->addWidget(m_sliders[r], r, 1, 1, 2);
        grid->addWidget(m_fields[r], r, 3);
    }
    m_editorWidget = container;
    // Needs the finished rows. Both scales start at 1, so hiding the Y row here reports no change.
    setScaleExpanded(false);
    return container;
}

// Index of the first scale row, in the grid and in the row arrays; 3 when position and rotation
// are both shown.
int Transform2DPropertyEditor::scaleRow() const
{
    return (m_showPosition ? 2 : 0) + (m_showRotation ? 1 : 0);
}

void Transform2DPropertyEditor::setRow(int row, double x)
{
    if (row >= m_rowCount)
        return;
    // Blocked so that filling a row from code is not reported as an edit. The widgets clamp values
    // outside their range.
    const QSignalBlocker bf(m_fields[row]);
    const QSignalBlocker bs(m_sliders[row]);
    m_fields[row]->setValue(x);
    m_sliders[row]->setValue(toSliderPosition(x * 1000.0));
}

void Transform2DPropertyEditor::setValue(const QVariant &value)
{
    // Ignores a value written back while an edit is being reported, so the numbers being edited
    // are not replaced by recomputed ones.
    if (m_updating || !m_editorWidget)
        return;
    // Starts as the identity, so a value that is neither text nor a matrix shows offset 0,
    // rotation 0 and scale 1.
    QMatrix3x3 m;
    if (value.userType() == QMetaType::QString)
        m = QMatrix3x3_fromString(value.toString());
    else if (value.canConvert<QMatrix3x3>())
        m = value.value<QMatrix3x3>();
    double ox, oy, rotation, sx, sy;
    MatrixToXfrm(m, &ox, &oy, &rotation, &sx, &sy);
    int k = 0;
    if (m_showPosition) {
        setRow(0, ox);
        setRow(1, oy);
        k = 2;
    }
    if (m_showRotation) {
        setRow(k, rotation);
        ++k;
    }
    if (m_showScale) {
        setRow(k, sx);
        if (!m_uniformScale)
            setRow(k + 1, sy);
    }
    // Unequal scales open the Y row, because value() uses X for both while it is folded. A row
    // already open stays open.
    if (m_scaleButton && !m_scaleButton->isChecked())
        setScaleExpanded(sx != sy);
}

QVariant Transform2DPropertyEditor::value() const
{
    // Parts without a row keep these neutral values in the matrix.
    double ox = 0, oy = 0, rotation = 0, sx = 1, sy = 1;
    int k = 0;
    if (m_showPosition && m_rowCount >= 2) {
        ox = m_fields[0]->value();
        oy = m_fields[1]->value();
        k = 2;
    }
    if (m_showRotation && k < m_rowCount) {
        rotation = m_fields[k]->value();
        ++k;
    }
    if (m_showScale && k < m_rowCount) {
        sx = m_fields[k]->value();
        const bool separateY = !m_uniformScale && (!m_scaleButton || m_scaleButton->isChecked()) && k + 1 < m_rowCount;
        sy = separateY ? m_fields[k + 1]->value() : sx;
    }
    QMatrix3x3 m;
    XfrmToMatrix(ox, oy, rotation, sx, sy, m);
    return QVariant::fromValue(m);
}

void Transform2DPropertyEditor::spinBoxChanged(double)
{
    m_updating = true;
    for (int r = 0; r < m_rowCount; ++r) {
        // Without the blocker, sliderChanged() would write the slider's whole thousandths back
        // over a field that holds 0.1234.
        const QSignalBlocker blocker(m_sliders[r]);
        m_sliders[r]->setValue(toSliderPosition(m_fields[r]->value() * 1000.0));
    }
    emit valueChanged();
    m_updating = false;
}

void Transform2DPropertyEditor::sliderChanged(int)
{
    m_updating = true;
    for (int r = 0; r < m_rowCount; ++r) {
        // Stops the fields from calling spinBoxChanged(), so one slider move gives one report.
        const QSignalBlocker blocker(m_fields[r]);
        m_fields[r]->setValue(m_sliders[r]->value() / 1000.0);
    }
    emit valueChanged();
    m_updating = false;
}

void Transform2DPropertyEditor::setScaleExpanded(bool expanded)
{
    if (!m_showScale || m_uniformScale || !m_collapsibleScale)
        return;
    const int k = scaleRow();
    if (k + 1 >= m_rowCount)
        return;
    m_labels[k + 1]->setVisible(expanded);
    m_sliders[k + 1]->setVisible(expanded);
    m_fields[k + 1]->setVisible(expanded);
    if (!expanded) {
        m_labels[k]->setText(tr("Scale:"));
        // Folding copies X over Y, so 2 and 1.5 become 2 and 2. The blockers leave the single
        // report below; equal scales report nothing.
        if (m_fields[k + 1]->value() != m_fields[k]->value()) {
            {
                const QSignalBlocker bf(m_fields[k + 1]);
                const QSignalBlocker bs(m_sliders[k + 1]);
                m_fields[k + 1]->setValue(m_fields[k]->value());
                m_sliders[k + 1]->setValue(m_sliders[k]->value());
            }
            emit valueChanged();
        }
    } else {
        m_labels[k]->setText(tr("Scale X:"));
    }
    // Brings the button into line when setValue() opens the row; blocked, since toggled would call
    // this method again.
    if (m_scaleButton && m_scaleButton->isChecked() != expanded) {
        const QSignalBlocker blocker(m_scaleButton);
        m_scaleButton->setChecked(expanded);
    }
}

// Without a button nothing can be folded, so this is true even for a uniform scale.
bool Transform2DPropertyEditor::isScaleExpanded() const
{
    return m_scaleButton ? m_scaleButton->isChecked() : true;
}

} // namespace PropertyUI
} // namespace Vostrek
