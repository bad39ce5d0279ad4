#pragma once

#include <QXmlStreamReader>

namespace Prax {

class BasicEffectDefinition;

// Reads an effect file (.sfx) and registers one factory per effect element
// with the effect registry. Made for one file and discarded after
// readEffects(); the QXmlStreamReader error state tells whether the
// document was read to its end. Nothing is validated: faults in the GLSL
// show when the effect is compiled. GUI thread, at start-up.
class XMLEffectReader : public QXmlStreamReader
{
public:
    // The caller sets the device before reading.
    XMLEffectReader() = default;

    void readEffects();
    void readEffectsRoot();
    // The start tag of an effect element is current.
    void readEffect();
    void readParameter(BasicEffectDefinition *definition);
    void readPass(BasicEffectDefinition *definition);
    // Logs and skips the current element with everything inside it.
    void readUnknownElement();
};

} // namespace Prax
