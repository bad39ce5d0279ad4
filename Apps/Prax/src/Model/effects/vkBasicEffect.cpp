/*
 * Keeps an effect's own parameter values in a map and leaves the rest to the Effect base class and
 * the shared definition. Writes and reads are routed by the first letter of the key, and a read
 * that finds nothing in the map falls back to Effect. The hash walks the definition's parameter
 * list and reads through property(), the same route that drawing takes, so both see the same
 * values. A copy shares the definition but has its own values.
 */
#include "Model/effects/vkBasicEffect.h"

#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectValueConversions.h"
#include "Model/objects/vkHashOperators.h"

#include <property/vkProperty.h>

namespace Prax {

namespace {

bool isValueKey(const QString &key)
{
    // Only the first letter counts: "uRadius" goes to the map, "enabled" and "URadius" go to
    // Effect.
    return key.startsWith(QLatin1Char('u'), Qt::CaseSensitive);
}

} // namespace

BasicEffect::BasicEffect(BasicEffectDefinition *definition)
    : m_definition(definition)
{
    Q_ASSERT(definition);
    name = QStringLiteral("Basic");
}

BasicEffect::BasicEffect(const BasicEffect &other)
    : Effect(other)
    , m_definition(other.m_definition)
    , m_values(other.m_values)
{
    // Assigned after the base part is copied, so the copy ends up with the identifier of other
    // whatever the base constructor did.
    zarnIdentifier = other.zarnIdentifier;
}

void BasicEffect::setProperty(const QString &key, const QVariant &value)
{
    if (isValueKey(key))
        m_values.insert(key, value);
    else
        Effect::setProperty(key, value);
}

QVariant BasicEffect::property(const QString &key) const
{
    if (isValueKey(key)) {
        const auto it = m_values.constFind(key);
        if (it != m_values.constEnd())
            return it.value();
    }
    // Also reached for a value key that was never set.
    return Effect::property(key);
}

Vostrek::Base::Hash BasicEffect::hash() const
{
    namespace P = Vostrek::PropertyUI;
    Vostrek::Base::Hash h = Effect::hash();
    for (const P::Property *parameter : properties()) {
        const QString &type = parameter->type;
        const QVariant value = property(parameter->name);
        // Values are converted to the parameter's type before hashing, so the text "0.5" and the
        // number 0.5 give the same hash. A type without a branch here adds nothing.
        if (type == P::kPropertyTypeFloat || type == P::kPropertyTypePercent) {
            hashAppendFloat(h, value.toFloat());
        } else if (type == P::kPropertyTypeInteger || type == P::kPropertyTypeEnumeration) {
            hashAppendInt32(h, value.toInt());
        } else if (type == P::kPropertyTypeBoolean) {
            hashAppendBool(h, value.toBool());
        } else if (type == P::kPropertyTypeVec2) {
            h << toVector2D(value);
        } else if (type == P::kPropertyTypeVec3) {
            h << toVector3D(value);
        } else if (type == P::kPropertyTypeVec4) {
            h << toVector4D(value);
        } else if (type == P::kPropertyTypeColor) {
            h << toColor(value);
        } else if (type == P::kPropertyTypeTransform2D) {
            const QMatrix3x3 matrix = toMatrix3x3(value);
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column)
                    hashAppendFloat(h, matrix(row, column));
            }
        } else if (type == P::kPropertyTypeString) {
            h << value.toString();
        } else if (type == P::kPropertyTypeTexture) {
            // Only the name of the choice enters the hash; its image does not.
            h << toTextureChoice(value).name;
        }
    }
    return h;
}

Effect *BasicEffect::clone() const
{
    return new BasicEffect(*this);
}

QVector<Vostrek::PropertyUI::Property *> BasicEffect::properties() const
{
    return m_definition ? m_definition->properties() : QVector<Vostrek::PropertyUI::Property *>();
}

int BasicEffect::numPasses() const
{
    return m_definition ? m_definition->numPasses() : 0;
}

} // namespace Prax
