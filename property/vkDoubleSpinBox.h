#pragma once

#include <QDoubleSpinBox>

namespace Vostrek {
namespace PropertyUI {

// A number field that drops trailing zeros (2.5, not 2.5000), shows no
// group separators and ignores digits typed beyond its decimals.
class DoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    QValidator::State validate(QString &text, int &pos) const override;
    QString textFromValue(double value) const override;
};

} // namespace PropertyUI
} // namespace Vostrek
