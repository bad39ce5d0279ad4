#pragma once

#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkCompiledEffect.h"

#include <QVector>

namespace OpenGL {
class ShaderProgram;
}

namespace Prax {

class BasicEffect;

// The programs of a basic effect's type, one per pass in pass order, each
// linked or left failed (the wrapper logs why). Made by BasicEffect::compile
// with a GL context current and owned by the caller, who deletes it in the
// same share group; the programs free their shaders with them.
class BasicCompiledEffect : public CompiledEffect
{
public:
    BasicCompiledEffect(BasicEffect *effect, const QVector<BasicEffectDefinition::Pass *> &passes);
    ~BasicCompiledEffect() override;

    // The effect whose compile made this object. Renderers share one
    // compiled effect among all effects of a type and may keep it after
    // that effect is gone, so it is never dereferenced here.
    BasicEffect *effect;
    QVector<OpenGL::ShaderProgram *> programs;

private:
    OpenGL::ShaderProgram *buildProgram(const BasicEffectDefinition::Pass &pass) const;
};

} // namespace Prax
