#pragma once

#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <limits>

namespace Prax {
namespace ZarnObjectHelpers {

// base + " 1", base + " 2", ...: the first that is not in names. A number
// is always added, even when base itself is free.
QString uniqueName(const QVector<QString> &names, const QString &base);

template <class T>
QString uniqueName(const QVector<QSharedPointer<T>> &objects, const QString &base)
{
    QVector<QString> names;
    names.reserve(objects.size());
    for (const auto &object : objects) {
        if (object)
            names.append(object->name);
    }
    return uniqueName(names, base);
}

// The first identifier above the number of objects that none of them
// uses, so freed small identifiers are never handed out again; 0 if that
// would pass the largest 32-bit integer.
template <class T>
qint32 uniqueIdentifier(const QVector<QSharedPointer<T>> &objects)
{
    QSet<qint32> used;
    for (const auto &object : objects) {
        if (object)
            used.insert(object->identifier);
    }
    qint64 candidate = objects.size();
    do {
        ++candidate;
        if (candidate > std::numeric_limits<qint32>::max())
            return 0;
    } while (used.contains(qint32(candidate)));
    return qint32(candidate);
}

} // namespace ZarnObjectHelpers
} // namespace Prax
