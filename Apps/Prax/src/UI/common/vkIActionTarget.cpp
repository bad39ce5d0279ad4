#include "UI/common/vkIActionTarget.h"

#include "UI/common/vkActionManager.h"

namespace Vostrek {
namespace UI {

// The manager must not call into a target that is going away; it is told
// nothing else (no setActive(false)).
IActionTarget::~IActionTarget()
{
    ActionManager::forgetTarget(this);
}

bool IActionTarget::isActionEnabled(const QAction *) const
{
    return true;
}

void IActionTarget::setActive(bool)
{
}

} // namespace UI
} // namespace Vostrek
