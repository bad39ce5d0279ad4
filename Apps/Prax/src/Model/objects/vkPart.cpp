/*
 * Maps string keys to the fields of a part, once for writing and once for reading, and leaves
 * other keys to ZarnObject. Both chains must list the same keys with matching types, or a value
 * read through property could not be put back through setProperty.
 */
#include "Model/objects/vkPart.h"

#include "Model/objects/vkMaterial.h"

namespace Prax {

void Part::setProperty(const QString &key, const QVariant &value)
{
    // The QVariant conversions do not report failure here: a value that cannot be converted stores
    // false, 0 or an empty string, not the field's default. An unconvertible "opacity" thus gives
    // 0, not 1.
    if (key == QLatin1String("locked"))
        locked = value.toBool();
    else if (key == QLatin1String("hidden"))
        hidden = value.toBool();
    else if (key == QLatin1String("opacity"))
        opacity = value.toFloat();
    else if (key == QLatin1String("textureProjectionTypeIndex"))
        textureProjectionTypeIndex = value.toInt();
    else if (key == QLatin1String("textureRotate"))
        textureRotate = value.toFloat();
    else if (key == QLatin1String("textureScale"))
        textureScale = value.toFloat();
    else if (key == QLatin1String("textureTileX"))
        textureTileX = value.toFloat();
    else if (key == QLatin1String("textureTileY"))
        textureTileY = value.toFloat();
    else if (key == QLatin1String("textureUVMapName"))
        textureUVMapName = value.toString();
    else
        ZarnObject::setProperty(key, value);
}

QVariant Part::property(const QString &key) const
{
    if (key == QLatin1String("locked"))
        return locked;
    if (key == QLatin1String("hidden"))
        return hidden;
    if (key == QLatin1String("opacity"))
        return opacity;
    if (key == QLatin1String("textureProjectionTypeIndex"))
        return textureProjectionTypeIndex;
    if (key == QLatin1String("textureRotate"))
        return textureRotate;
    if (key == QLatin1String("textureScale"))
        return textureScale;
    if (key == QLatin1String("textureTileX"))
        return textureTileX;
    if (key == QLatin1String("textureTileY"))
        return textureTileY;
    if (key == QLatin1String("textureUVMapName"))
        return textureUVMapName;
    // validMaterials and effectiveLocked have no branch above, so these names reach the base like
    // any foreign key.
    return ZarnObject::property(key);
}

} // namespace Prax
