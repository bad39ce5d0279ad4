#pragma once

#include <QString>

#include <ostream>

// Log messages take Qt texts in the local 8-bit encoding, as the console
// and log files of the platform expect.
inline std::ostream &operator<<(std::ostream &stream, const QString &text)
{
    return stream << text.toLocal8Bit().constData();
}
