#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QAbstractListModel>
#include <QMimeData>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace Prax {

// The Qt list model over one of the project's flat lists (filters,
// swatches, textures). Row i is element i of the project's own vector,
// which the model points into and never copies: every row operation changes
// the project's list. A rename becomes an undoable "name" change on the
// controller's stack. The controller is the QObject parent and owns the
// model; GUI thread only.
template <class T>
class ZarnObjectModel : public QAbstractListModel
{
public:
    enum { ObjectRole = 32 };

    ZarnObjectModel(QVector<T> *objects_, ProjectController *controller_, const QString &mimeType_);
    ~ZarnObjectModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Role 2 renames (unique in the list, the object's own current name
    // counting as taken; the same name is accepted and changes nothing),
    // role 10 only announces the row.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    // An ObjectMimeData<T> of the column-0 rows, in the given order.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Row operations of the add and remove commands. An object already
    // listed (by pointer) is not added again, an absent one not removed.
    void appendObject(const T &object);
    // A row outside the list inserts at its nearer end.
    void insertObject(int row, const T &object);
    void removeObject(const T &object);
    // Replaces the whole list (the project's own list may be passed after
    // objects were added to it directly) and has every view reload it.
    void setObjects(const QVector<T> &newObjects);

    // The object of a row of this model, null for any other index.
    T objectAt(const QModelIndex &index) const;
    // The first row holding this very object, invalid when none does.
    QModelIndex indexOfObject(const T &object) const;

    ProjectController *controller;
    QVector<T> *objects;
    QString mimeType;
};

// Compiled once, with the complete object classes (vkZarnObjectModel.cpp).
extern template class ZarnObjectModel<FilterSP>;
extern template class ZarnObjectModel<SwatchSP>;
extern template class ZarnObjectModel<TextureSP>;

} // namespace Prax
