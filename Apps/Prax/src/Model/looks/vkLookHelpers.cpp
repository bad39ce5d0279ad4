/*
 * Defines the one shared string object that code including the header refers to.
 */
#include "Model/looks/vkLookHelpers.h"

namespace Prax {

const QString kWorkingLookName = QStringLiteral("_working_");

} // namespace Prax
