/*
 * Maps short file-name prefixes to resource folders; each call replaces that prefix's list, so
 * running it again is harmless.
 */
#include "UI/common/vkResourcePaths.h"

#include <QDir>
#include <QStringList>

namespace Prax {

void installResourceSearchPaths()
{
    QDir::setSearchPaths(QStringLiteral("cursors"), {QStringLiteral(":/Resources/Cursors")});
    // Searched in order: "icons:a.png" comes from Images only when Icons has no a.png.
    QDir::setSearchPaths(QStringLiteral("icons"),
                         {QStringLiteral(":/Resources/Icons"), QStringLiteral(":/Resources/Images")});
    QDir::setSearchPaths(QStringLiteral("style"), {QStringLiteral(":/Resources/Style")});
}

} // namespace Prax
