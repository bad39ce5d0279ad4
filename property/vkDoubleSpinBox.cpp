/*
 * Formats numbers as short text in the widget's locale and trims surplus decimals while the user
 * types.
 */
#include "property/vkDoubleSpinBox.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace Vostrek {
namespace PropertyUI {

QString DoubleSpinBox::textFromValue(double value) const
{
    const QLocale loc = locale();
    QString text = loc.toString(value, 'f', decimals());
    if (std::fabs(value) >= 1000.0)
        text.remove(loc.groupSeparator());
    // Zeros are dropped only behind a decimal point, or 100 would become 1. With four decimals
    // 3.0000 loses its zeros and then the bare point, giving 3.
    if (text.contains(loc.decimalPoint())) {
        while (text.endsWith(loc.zeroDigit()))
            text.chop(1);
        if (text.endsWith(loc.decimalPoint()))
            text.chop(1);
    }
    return text;
}

QValidator::State DoubleSpinBox::validate(QString &text, int &pos) const
{
    const int point = text.indexOf(locale().decimalPoint());
    // Cuts only when the caret is at the end. With four decimals 1.23456 becomes 1.2345 and the
    // caret moves from 7 to 6, since it must not lie past the text.
    if (pos == text.size() && point >= 0) {
        text.truncate(point + 1 + decimals());
        pos = std::min(pos, int(text.size()));
    }
    return QDoubleSpinBox::validate(text, pos);
}

} // namespace PropertyUI
} // namespace Vostrek
