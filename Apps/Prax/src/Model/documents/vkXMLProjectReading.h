#pragma once

// What the sources of the project reader share.

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/effects/vkXMLReading.h"

#include <QString>
#include <QStringRef>
#include <QXmlStreamAttributes>

#include <cmath>
#include <limits>

namespace Prax {

// How the project documents' attributes read.
namespace ProjectAttributes {

// An empty value counts as absent everywhere in the project documents.
inline bool given(const QXmlStreamAttributes &attributes, const QString &name)
{
    return !attributes.value(name).isEmpty();
}

inline qint32 toInteger(const QStringRef &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Single precision; what does not parse, is not finite or does not fit
// reads as 0.
inline float toReal(const QStringRef &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
        return 0.0f;
    return float(value);
}

inline bool toFlag(const QStringRef &text)
{
    return toInteger(text) != 0;
}

inline qint32 integerAttribute(const QXmlStreamAttributes &a, const QString &name, qint32 fallback)
{
    return given(a, name) ? toInteger(a.value(name)) : fallback;
}

inline float realAttribute(const QXmlStreamAttributes &a, const QString &name, float fallback)
{
    return given(a, name) ? toReal(a.value(name)) : fallback;
}

inline bool flagAttribute(const QXmlStreamAttributes &a, const QString &name, bool fallback)
{
    return given(a, name) ? toFlag(a.value(name)) : fallback;
}

inline void textAttribute(const QXmlStreamAttributes &a, const QString &name, QString &field)
{
    if (given(a, name))
        field = a.value(name).toString();
}

} // namespace ProjectAttributes

template <class V>
V XMLProjectReader::resolveReference(const QMap<int, V> &map, const QMap<int, int> &remap, qint32 id) const
{
    return map.value(m_importMode ? remap.value(id, 0) : id);
}

template <class Read>
void XMLProjectReader::readItems(QLatin1String itemName, Read read)
{
    XMLReading::forEachChildElement(*this, [&] {
        if (name() == itemName)
            read();
        else
            readUnknownElement();
    });
}

} // namespace Prax
