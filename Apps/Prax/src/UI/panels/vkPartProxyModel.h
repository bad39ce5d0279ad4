#pragma once

#include "UI/widgets/vkTreeFilterProxyModel.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectNode.h"

#include <QString>

namespace Prax {

// The part panel's filter over the controller's part model. It hides the
// children of collapsed groups and hidden parts and, outside the editing
// mode, locked parts and groups with nothing left to show. Each row's
// object is the working look's state of its part or group, so the row
// buttons act on states. A child of its panel; GUI thread only.
class PartProxyModel : public TreeFilterProxyModel
{
    Q_OBJECT

public:
    PartProxyModel(ProjectController *controller, QObject *parent);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool isEditing() const { return m_editing; }
    // Filters every row anew.
    void setEditing(bool editing);

    // The working look's state of the part or group of a source node; null
    // when the look holds none.
    PartStateSP stateOf(const TreeObjectNode<PartSP, PartGroupSP> *node) const;

public Q_SLOTS:
    // A group collapsed or expanded shows or hides its children at once.
    void onPropertyChanged(Prax::ObjectSP object, QString name);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    using Node = TreeObjectNode<PartSP, PartGroupSP>;

    const TreeObjectModel<PartSP, PartGroupSP> *partModel() const;
    bool isShown(const Node *node) const;

    bool m_editing = false;
    ProjectController *m_controller;
};

} // namespace Prax
