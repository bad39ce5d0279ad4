/*
 * Backs Qt item views with a vector that lives elsewhere and compiles that model for three element
 * types. Reads and edits resolve their index through objectAt, so a foreign or stale row ends as a
 * null handle before anything is dereferenced. Methods that change the vector do it between Qt's
 * begin and end calls, which keeps views and persistent indexes in step. A rename leaves the
 * vector alone and goes out through ControllerCalls.
 */
#include "UI/models/vkZarnObjectModel.h"

#include "UI/common/vkMimeTypes.h"
#include "UI/models/vkControllerCalls.h"
#include "UI/models/vkObjectMimeData.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/models/vkTreeObjectModel.h"

#include "Model/looks/vkFilter.h"
#include "Model/objects/vkSwatch.h"
#include "Model/objects/vkTexture.h"
#include "OpenGL/vkScopedGLContext.h"

#include <QIcon>

#include <algorithm>

namespace Prax {

template <class T>
ZarnObjectModel<T>::ZarnObjectModel(QVector<T> *objects_, ProjectController *controller_, const QString &mimeType_)
    : QAbstractListModel(ControllerCalls::asParent(controller_))
    , controller(controller_)
    , objects(objects_)
    , mimeType(mimeType_)
{
}

// Leaves the vector alone, since objects is a plain pointer to a list the model does not own.
template <class T>
ZarnObjectModel<T>::~ZarnObjectModel() = default;

template <class T>
QModelIndex ZarnObjectModel<T>::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || !objects || row < 0 || column < 0 || row >= objects->size())
        return QModelIndex();
    return createIndex(row, column);
}

template <class T>
int ZarnObjectModel<T>::rowCount(const QModelIndex &parent) const
{
    // Zero under a valid parent tells views that rows have no children.
    return parent.isValid() || !objects ? 0 : int(objects->size());
}

template <class T>
T ZarnObjectModel<T>::objectAt(const QModelIndex &index) const
{
    // A row number means nothing in another model, so the index must come from this one; an
    // invalid index fails the same test because its model is null.
    if (!objects || index.model() != this || index.row() < 0 || index.column() < 0 || index.row() >= objects->size())
        return T();
    return objects->at(index.row());
}

template <class T>
QModelIndex ZarnObjectModel<T>::indexOfObject(const T &object) const
{
    const int row = objects && object ? int(objects->indexOf(object)) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, 0);
}

template <class T>
QVariant ZarnObjectModel<T>::data(const QModelIndex &index, int role) const
{
    const T object = objectAt(index);
    if (!object)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return object->name;
    // The braces are required, as later case labels may not jump past the initialisation of scope,
    // which lives until the returned thumbnail has been built.
    case Qt::DecorationRole: {
        // Textures and filters draw their thumbnails on demand.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        return object->thumbnail();
    }
    case ObjectRole:
        return QVariant::fromValue(object);
    default:
        return QVariant();
    }
}

template <class T>
bool ZarnObjectModel<T>::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const T object = objectAt(index);
    if (!object)
        return false;
    if (role == Qt::CheckStateRole) {
        Q_EMIT dataChanged(index, index);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // Must come before uniqueObjectName: the list still holds this object under its current name,
    // so retyping that name would otherwise count as a clash.
    if (object->name == text)
        return true;
    if (!controller)
        return false;
    ControllerCalls::renameObject(controller, object, uniqueObjectName(*objects, text));
    return true;
}

template <class T>
QStringList ZarnObjectModel<T>::mimeTypes() const
{
    return QStringList{QString::fromLatin1(kMimeTypeTavrine)};
}

template <class T>
QMimeData *ZarnObjectModel<T>::mimeData(const QModelIndexList &indexes) const
{
    QVector<T> dragged;
    QString text;
    for (const QModelIndex &index : indexes) {
        // Counts a row once even when several of its columns are selected.
        if (index.column() != 0)
            continue;
        const T object = objectAt(index);
        if (!object)
            continue;
        dragged.append(object);
        // Ends every name with a newline, the last too: A and B give "A\nB\n".
        text += object->name + QLatin1Char('\n');
    }
    auto *result = new ObjectMimeData<T>(dragged, mimeType);
    result->setText(text);
    return result;
}

template <class T>
Qt::ItemFlags ZarnObjectModel<T>::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
           Qt::ItemIsEnabled;
}

template <class T>
void ZarnObjectModel<T>::appendObject(const T &object)
{
    if (!objects || objects->contains(object))
        return;
    // Taken before the append, so it is the new row's number: with 3 objects, row 3.
    const int row = int(objects->size());
    beginInsertRows(QModelIndex(), row, row);
    objects->append(object);
    endInsertRows();
}

template <class T>
void ZarnObjectModel<T>::insertObject(int row, const T &object)
{
    if (!objects || objects->contains(object))
        return;
    // The upper bound is the size itself, so with 3 objects row 7 becomes 3 and appends, while -1
    // becomes 0.
    row = std::clamp(row, 0, int(objects->size()));
    beginInsertRows(QModelIndex(), row, row);
    objects->insert(row, object);
    endInsertRows();
}

template <class T>
void ZarnObjectModel<T>::removeObject(const T &object)
{
    const int row = objects ? int(objects->indexOf(object)) : -1;
    if (row < 0)
        return;
    // Only row is used from here on, as object may refer to the very element being removed.
    beginRemoveRows(QModelIndex(), row, row);
    objects->remove(row);
    endRemoveRows();
}

template <class T>
void ZarnObjectModel<T>::setObjects(const QVector<T> &newObjects)
{
    if (!objects)
        return;
    // Copied first: the caller may pass the very list the model shows.
    const QVector<T> copy = newObjects;
    // A reset invalidates persistent indexes, so views drop their selection and current row.
    beginResetModel();
    *objects = copy;
    endResetModel();
}

// The member definitions are visible only here, so another element type needs a line here and a
// matching extern one in the header.
template class ZarnObjectModel<FilterSP>;
template class ZarnObjectModel<SwatchSP>;
template class ZarnObjectModel<TextureSP>;

} // namespace Prax
