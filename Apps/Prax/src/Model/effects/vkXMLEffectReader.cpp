/*
 * Walks the XML of an effect file and builds a definition for each effect from its parameters,
 * shader sources and passes. Control goes down one method per element level, and each method
 * leaves the reader on the end tag of its own element, which the walk in the caller relies on.
 * Constructing the XMLEffectFactory at the end of an effect is what registers it. A syntax error
 * makes atEnd() true, so all the nested walks run out and the outermost method logs the error.
 */
#include "Model/effects/vkXMLEffectReader.h"

#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectValueConversions.h"
#include "Model/effects/vkXMLEffectFactory.h"
#include "Model/effects/vkXMLReading.h"

#include <property/vkProperty.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QPoint>
#include <QStringList>
#include <QVariantList>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Model.Effect.Reader"));
}

// A value text typed by the parameter's type string ("base/sub-type").
// Types without a rule keep their text; their users convert it.
QVariant typedValue(const QString &text, const QString &type)
{
    // A missing attribute arrives here as empty text, so an absent limit becomes a null QVariant
    // rather than a zero.
    if (text.isEmpty())
        return QVariant();
    // "vec4/color" gives the base "vec4" and the sub-type "color". For a plain "float", value(1)
    // is out of range and gives an empty sub-type.
    const QStringList parts = type.split(QLatin1Char('/'));
    const QString base = parts.value(0);
    const QString subType = parts.value(1);
    // Tested before the bases, so "vec3/color" and "vec4/color" both become a QColor and not a
    // vector.
    if (subType == QLatin1String("color"))
        return toColor(text);
    // Must come before the plain vec2 rule, which would also match and give a QVector2D.
    if (base == QLatin1String("vec2") && subType == QLatin1String("point"))
        return toPointF(text);
    if (base == QLatin1String("vec2"))
        return toVector2D(text);
    if (base == QLatin1String("vec3"))
        return toVector3D(text);
    if (base == QLatin1String("vec4"))
        return toVector4D(text);
    if (base == QLatin1String("ivec2") && subType == QLatin1String("point"))
        // Two integers like the other point forms; fractions are rounded.
        return toPointF(text).toPoint();
    return text;
}

} // namespace

void XMLEffectReader::readEffects()
{
    while (!atEnd()) {
        readNext();
        if (!isStartElement())
            continue;
        // Another root element raises an error, which ends this loop as atEnd() then returns true.
        if (name() == QLatin1String("effects"))
            readEffectsRoot();
        else
            raiseError(QCoreApplication::translate("Prax::XMLEffectReader", "The file is not a Tavrine filter file."));
    }
    // Effects registered before the error stay registered; the log entry is the only reaction.
    if (hasError())
        LOG4CPLUS_ERROR(logger(), "readEffects(): " << errorString());
}

void XMLEffectReader::readEffectsRoot()
{
    XMLReading::forEachChildElement(*this, [this] {
        if (name() == QLatin1String("effect"))
            readEffect();
        else
            readUnknownElement();
    });
}

void XMLEffectReader::readEffect()
{
    // Attributes belong to the current start tag and are gone once the reader moves on, so they
    // are copied before the children are walked.
    const QString effectName = attributes().value(QLatin1String("name")).toString();
    const QString effectId = attributes().value(QLatin1String("id")).toString();
    auto *definition = new BasicEffectDefinition;
    definition->name = effectName;
    definition->zarnIdentifier = effectId;
    LOG4CPLUS_DEBUG(logger(), "Reading effect " << effectName);

    XMLReading::forEachChildElement(*this, [&] {
        if (name() == QLatin1String("parameter")) {
            readParameter(definition);
        } else if (name() == QLatin1String("pass")) {
            readPass(definition);
        } else if (name() == QLatin1String("vertex-shader") || name() == QLatin1String("fragment-shader")) {
            // The name has to be fetched first, since readElementText() moves the reader to the
            // end tag. IncludeChildElements takes in the text of nested elements, where the
            // default would raise an error.
            const QString sourceName = attributes().value(QLatin1String("name")).toString();
            definition->setShaderSource(sourceName, readElementText(IncludeChildElements).trimmed());
        } else {
            readUnknownElement();
        }
    });

    // Also after a fault inside the effect: what was read up to it counts.
    // Factory and definition live until the process ends, kept by the registry.
    new XMLEffectFactory(definition->zarnIdentifier, definition->name, definition);
}

void XMLEffectReader::readParameter(BasicEffectDefinition *definition)
{
    namespace P = Vostrek::PropertyUI;
    const QXmlStreamAttributes attrs = attributes();
    const QString type = attrs.value(QLatin1String("type")).toString();
    auto *parameter = new P::Property(attrs.value(QLatin1String("id")).toString(),
                                      attrs.value(QLatin1String("name")).toString(), type,
                                      typedValue(attrs.value(QLatin1String("minValue")).toString(), type),
                                      typedValue(attrs.value(QLatin1String("maxValue")).toString(), type),
                                      QVariant());
    // The default is set only when the attribute has text.
    const QString defaultText = attrs.value(QLatin1String("defaultValue")).toString();
    if (!defaultText.isEmpty())
        parameter->setDefaultValue(typedValue(defaultText, type));
    // Added before the children are read, so a fault among them does not lose the parameter. The
    // hints below reach it through the same pointer.
    definition->addParameter(parameter);

    QVariantList values;
    QVariantList displayValues;
    XMLReading::forEachChildElement(*this, [&] {
        // Both lists grow together, so equal indexes belong to the same choice. A choice without a
        // name still adds an empty string, which keeps them aligned.
        if (name() == QLatin1String("choice")) {
            displayValues.append(attributes().value(QLatin1String("name")).toString());
            values.append(typedValue(attributes().value(QLatin1String("value")).toString(), type));
            // Moves to the end tag of the choice. Without it the walk would take that tag for the
            // end of the parameter and stop after the first choice.
            skipCurrentElement();
        } else if (name() == QLatin1String("hint")) {
            parameter->setHint(attributes().value(QLatin1String("name")).toString(),
                               attributes().value(QLatin1String("value")).toString());
            skipCurrentElement();
        } else {
            readUnknownElement();
        }
    });

    // A parameter without choices gets neither hint, rather than two empty lists.
    if (!values.isEmpty()) {
        parameter->setHint(P::kPropertyHintValues, values);
        parameter->setHint(P::kPropertyHintDisplayValues, displayValues);
    }
}

void XMLEffectReader::readPass(BasicEffectDefinition *definition)
{
    auto *pass = new BasicEffectDefinition::Pass;
    XMLReading::forEachChildElement(*this, [&] {
        if (name() == QLatin1String("vertex-shader") || name() == QLatin1String("fragment-shader")) {
            const QString sourceName = attributes().value(QLatin1String("name")).toString();
            // An element without a name carries its source inline. One with a name is passed on as
            // "@" plus that name, "blur" becoming "@blur", and any text inside it is skipped.
            if (sourceName.isEmpty()) {
                pass->addFragmentShader(readElementText(IncludeChildElements).trimmed());
            } else {
                pass->addFragmentShader(QLatin1Char('@') + sourceName);
                skipCurrentElement();
            }
        } else {
            readUnknownElement();
        }
    });
    // Handed over after the walk, so the pass is added even when it is empty or was cut short by
    // an error.
    definition->addPass(pass);
}

void XMLEffectReader::readUnknownElement()
{
    // The callback also runs for nested start tags, so an unknown element holding one child logs
    // two warnings, each with its own line.
    XMLReading::skipElement(*this, [this] {
        LOG4CPLUS_WARN(logger(), "Line : " << lineNumber() << " Unknown element: " << name().toString());
    });
}

} // namespace Prax
