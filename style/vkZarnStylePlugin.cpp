/*
 * Lowercases the requested key, so "Zarn" and "ZARN" both yield a ZarnStyle.
 */
#include "style/vkZarnStylePlugin.h"

#include "style/vkZarnStyle.h"

QStyle *ZarnStylePlugin::create(const QString &key)
{
    if (key.toLower() == QLatin1String("zarn"))
        return new Vostrek::UI::ZarnStyle;
    return nullptr;
}
