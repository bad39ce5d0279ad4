#pragma once

#include "UI/widgets/vkTreeFilterProxyModel.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"
#include "Model/objects/vkTreeObjectNode.h"

namespace Prax {

// The light panel's filter over the controller's light model. It hides
// hidden lights and, outside the editing mode, locked lights and groups with
// nothing left to show. Each row's object is the working look's state of
// its light or light group, so the row buttons and the editor act on
// states. A child of its panel; GUI thread only.
class LightProxyModel : public TreeFilterProxyModel
{
public:
    LightProxyModel(ProjectController *controller, QObject *parent);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool isEditing() const { return m_editing; }
    // Filters every row anew.
    void setEditing(bool editing);

    // The working look's state of the light or group of a source node;
    // null when the look holds none.
    LightStateSP stateOf(const TreeObjectNode<LightSP, LightSP> *node) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    using Node = TreeObjectNode<LightSP, LightSP>;

    const TreeObjectModel<LightSP, LightSP> *lightModel() const;
    bool isNodeShown(const Node *node) const;

    bool m_editing = false;
    ProjectController *m_controller;
};

} // namespace Prax
