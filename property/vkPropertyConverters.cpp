/*
 * Turns compound property values into text and back, and registers the project's own value types
 * with Qt's meta-type system. Writers pass their components through joinNumbers; readers get a
 * list from readNumbers and choose the result by its length, so a single number fills all
 * components of a point or vector. A count that fits no form gives zeros, or the identity for a
 * matrix, and no error is reported. Colours follow their own path, with a name as fallback and an
 * invalid QColor as the failure result. The registration runs once during static initialisation.
 */
#include <property/vkPropertyConverters.h>

#include <QStringList>
#include <QVector>

namespace Vostrek {
namespace PropertyUI {

namespace {

// The isEmpty test puts a blank before each number but the first. Six digits hide float noise:
// 0.1f widened to double still writes "0.1", while 1234567 becomes "1.23457e+06" and loses its
// last digits.
QString joinNumbers(std::initializer_list<double> numbers)
{
    QString text;
    for (double n : numbers) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QString::number(n, 'g', 6);
    }
    return text;
}

// Splits at every blank and keeps empty parts: doubled or outer blanks
// change the count on purpose, so malformed text falls to the default.
QVector<float> readNumbers(const QString &text)
{
    // "1  2" with a doubled blank splits into "1", "" and "2": three parts, so a two-component
    // reader returns its default. Empty text still yields one empty part.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    QVector<float> numbers;
    numbers.reserve(parts.size());
    for (const QString &part : parts) {
        bool ok = false;
        const float v = part.toFloat(&ok);
        // A part that is no number counts as 0 instead of being dropped, because the count must
        // stay true: "1 x" reads as the point (1, 0).
        numbers.append(ok ? v : 0.0f);
    }
    return numbers;
}

bool inUnitRange(qreal v)
{
    return v >= 0.0 && v <= 1.0; // false for NaN as well
}

} // namespace

QString QPointF_toString(const QPointF &point)
{
    return joinNumbers({point.x(), point.y()});
}

QPointF QPointF_fromString(const QString &text)
{
    const QVector<float> n = readNumbers(text);
    // One number sets both coordinates: "3" gives (3, 3). Empty text arrives here too, as a single
    // 0.
    if (n.size() == 1)
        return QPointF(n[0], n[0]);
    if (n.size() == 2)
        return QPointF(n[0], n[1]);
    return QPointF(0, 0);
}

QString QVector2D_toString(const QVector2D &vector)
{
    return joinNumbers({double(vector.x()), double(vector.y())});
}

QVector2D QVector2D_fromString(const QString &text)
{
    const QVector<float> n = readNumbers(text);
    if (n.size() == 1)
        return QVector2D(n[0], n[0]);
    if (n.size() == 2)
        return QVector2D(n[0], n[1]);
    return QVector2D(0, 0);
}

QString QVector3D_toString(const QVector3D &vector)
{
    return joinNumbers({double(vector.x()), double(vector.y()), double(vector.z())});
}

QVector3D QVector3D_fromString(const QString &text)
{
    const QVector<float> n = readNumbers(text);
    // "2" gives (2, 2, 2), but "2 3" matches neither accepted count and gives the zero vector.
    if (n.size() == 1)
        return QVector3D(n[0], n[0], n[0]);
    if (n.size() == 3)
        return QVector3D(n[0], n[1], n[2]);
    return QVector3D(0, 0, 0);
}

QString QVector4D_toString(const QVector4D &vector)
{
    return joinNumbers({double(vector.x()), double(vector.y()), double(vector.z()), double(vector.w())});
}

QVector4D QVector4D_fromString(const QString &text)
{
    const QVector<float> n = readNumbers(text);
    if (n.size() == 1)
        return QVector4D(n[0], n[0], n[0], n[0]);
    if (n.size() == 4)
        return QVector4D(n[0], n[1], n[2], n[3]);
    return QVector4D(0, 0, 0, 0);
}

QColor QColor_fromRgbF(qreal r, qreal g, qreal b, qreal a)
{
    if (!inUnitRange(r) || !inUnitRange(g) || !inUnitRange(b) || !inUnitRange(a))
        return QColor();
    return QColor::fromRgbF(r, g, b, a);
}

QColor QColor_fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (parts.size() == 1) {
        bool ok = false;
        const float v = parts[0].toFloat(&ok);
        // A lone part that does not parse as a number is not an error here; it falls through to
        // the name lookup below.
        if (ok)
            return QColor_fromRgbF(v, v, v, v);
    } else if (parts.size() == 3 || parts.size() == 4) {
        const QVector<float> n = readNumbers(text);
        // Three parts leave alpha at 1. An out-of-range component makes the whole colour invalid
        // rather than being clamped: "2 0 0" does not become red.
        return QColor_fromRgbF(n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f);
    }
    QColor named;
    named.setNamedColor(text);
    return named;
}

QString QMatrix3x3_toString(const QMatrix3x3 &matrix)
{
    QString text;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            text += QString::number(double(matrix(row, column)), 'g', 6);
        }
    }
    return text;
}

QMatrix3x3 QMatrix3x3_fromString(const QString &text)
{
    QMatrix3x3 matrix; // identity
    const QVector<float> n = readNumbers(text);
    if (n.size() != 9)
        return matrix;
    for (int row = 0; row < 3; ++row) {
        // Row-major index: row 1, column 2 takes n[5]. Going through operator() keeps the text row
        // by row although QGenericMatrix stores its data column by column.
        for (int column = 0; column < 3; ++column)
            matrix(row, column) = n[row * 3 + column];
    }
    return matrix;
}

QString TextureChoice_toString(const TextureChoice &choice)
{
    // Only the name goes into the text, and the reader sets nothing else.
    return choice.name;
}

TextureChoice TextureChoice_fromString(const QString &text)
{
    TextureChoice choice;
    choice.name = text;
    return choice;
}

void registerPropertyMetaTypes()
{
    qRegisterMetaType<TextureChoice>("Vostrek::PropertyUI::TextureChoice");
    qRegisterMetaType<ImageFormatDesc>("Vostrek::PropertyUI::ImageFormatDesc");
    qRegisterMetaType<QMatrix3x3>("QMatrix3x3");
}

namespace {
// Readers look these types up by name, possibly before any value was made.
[[maybe_unused]] const bool s_metaTypesRegistered = (registerPropertyMetaTypes(), true);
} // namespace

} // namespace PropertyUI
} // namespace Vostrek
