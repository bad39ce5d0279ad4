#pragma once

#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace Prax {

// "_working_": the name of a project's working look (identifier 0). The
// Look class hands out this object as Look::kWorkingLookName.
extern const QString kWorkingLookName;

// The list form in which the property protocol hands out a vector of
// handles: one QVariant per handle, under the handle's registered meta type.
template <class T>
QVariant toVariantList(const QVector<QSharedPointer<T>> &handles)
{
    QVariantList list;
    list.reserve(handles.size());
    for (const auto &handle : handles)
        list.append(QVariant::fromValue(handle));
    return QVariant(list);
}

} // namespace Prax
