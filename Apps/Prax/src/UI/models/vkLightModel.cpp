/*
 * Hands both constructors' arguments to the base together with the MIME type for lights, and
 * answers the lock role itself.
 */
#include "UI/models/vkLightModel.h"

#include "UI/common/vkMimeTypes.h"

#include "Model/objects/vkLight.h"

namespace Prax {

LightModel::LightModel(Node *root, QVector<LightSP> *lights, QVector<LightSP> *lightGroups,
                       ProjectController *controller)
    : Base(root, lights, lightGroups, controller, QString::fromLatin1(kMimeTypeLights))
{
}

LightModel::LightModel(QVector<LightSP> *lights, QVector<LightSP> *lightGroups, ProjectController *controller)
    : Base(lights, lightGroups, controller, QString::fromLatin1(kMimeTypeLights))
{
}

QVariant LightModel::data(const QModelIndex &index, int role) const
{
    if (role != LockedRole)
        return Base::data(index, role);
    const Node *node = nodeOrRoot(index);
    if (!node)
        return false;
    // A group row is judged by its own light, not by its members. A node without a light counts as
    // unlocked.
    const LightSP &light = node->isItem ? node->item : node->groupObject;
    return light && light->effectiveLocked;
}

} // namespace Prax
