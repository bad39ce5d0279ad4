/*
 * Supplies the translated name pattern that UndoDuplicateTreeItems passes to duplicate() for new
 * copies.
 */
#include "UI/models/vkTreeCommands.h"

#include <QCoreApplication>

namespace Prax {

namespace TreeCommandSupport {

QString copyPattern()
{
    return QCoreApplication::translate("Prax::UndoDuplicateTreeItems", "%1 copy");
}

} // namespace TreeCommandSupport

} // namespace Prax
