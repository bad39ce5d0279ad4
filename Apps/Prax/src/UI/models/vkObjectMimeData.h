#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Prax {

// Drag data of the list models: the dragged objects themselves, shared with
// the project, under one format. Owned by Qt's drag; GUI thread only.
template <class T>
class ObjectMimeData : public QMimeData
{
public:
    ObjectMimeData(const QVector<T> &objects_, const QString &mimeType_)
        : objects(objects_)
        , mimeType(mimeType_)
    {
    }
    ~ObjectMimeData() override = default;

    // The plain-text type stays out, so the names set as text reach no
    // other application and hasText() answers false.
    QStringList formats() const override { return QStringList{mimeType}; }

    QVector<T> objects;
    QString mimeType;
};

// The drag data when it is of this kind and every object it carries is one
// of projectObjects (by identity); null otherwise. A material dragged from
// another project's window would be saved nowhere.
template <class T>
const ObjectMimeData<T> *projectObjectMimeData(const QMimeData *data, const QVector<T> &projectObjects)
{
    const auto *objectData = dynamic_cast<const ObjectMimeData<T> *>(data);
    if (!objectData)
        return nullptr;
    for (const T &object : objectData->objects) {
        if (!object || !projectObjects.contains(object))
            return nullptr;
    }
    return objectData;
}

} // namespace Prax
