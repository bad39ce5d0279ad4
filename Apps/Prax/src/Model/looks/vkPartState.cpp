/*
 * Puts one part's per-look values behind string-keyed property calls and folds them into a content
 * hash. The hash and the display colour read enabled and effectiveMaterial, so they are only as
 * fresh as the look's last update of those two.
 */
#include "Model/looks/vkPartState.h"

#include "Model/objects/vkHashOperators.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkSwatch.h"

#include <utility>

namespace Prax {

PartState::PartState(PartSP part_)
    : part(std::move(part_))
{
}

// The derived enabled and effectiveMaterial are copied as well, so a copy hashes like its source
// before any update has run.
PartState::PartState(const PartState &other)
    : Object()
    , part(other.part)
    , enabled(other.enabled)
    , mute(other.mute)
    , solo(other.solo)
    , material(other.material)
    , effectiveMaterial(other.effectiveMaterial)
{
}

void PartState::setProperty(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("enabled"))
        enabled = value.toBool();
    else if (key == QLatin1String("mute"))
        mute = value.toBool();
    else if (key == QLatin1String("solo"))
        solo = value.toBool();
    else if (key == QLatin1String("material"))
        material = value.value<MaterialSP>();
    else if (part)
        part->setProperty(key, value);
}

QVariant PartState::property(const QString &key) const
{
    if (key == QLatin1String("enabled"))
        return enabled;
    if (key == QLatin1String("mute"))
        return mute;
    if (key == QLatin1String("solo"))
        return solo;
    if (key == QLatin1String("material"))
        return QVariant::fromValue(material);
    // Readable only: setProperty has no branch for "part", so a write under that key is handed to
    // the part itself.
    if (key == QLatin1String("part"))
        return QVariant::fromValue(part);
    return part ? part->property(key) : QVariant();
}

Vostrek::Base::Hash PartState::hash() const
{
    Vostrek::Base::Hash h = part ? part->hash() : Vostrek::Base::Hash();
    hashAppendBool(h, enabled);
    // A null material adds no bytes at all.
    if (material)
        hashAppendHash(h, material->hash());
    if (effectiveMaterial)
        hashAppendHash(h, effectiveMaterial->hash());
    return h;
}

QColor PartState::effectiveColor() const
{
    if (!effectiveMaterial)
        return QColor(Qt::white);
    // The same precedence as in Material: a linked swatch hides the material's own colour.
    if (effectiveMaterial->swatch)
        return effectiveMaterial->swatch->color;
    return effectiveMaterial->color;
}

} // namespace Prax
