/*
 * Turns the passes of an effect definition into linked shader programs, so that a pass number
 * indexes the program list directly. The constructor hands each pass to buildProgram, which adds
 * the vertex shaders, then the fragment shaders, and links last. A fragment entry is source text
 * or a reference with a leading mark, which is resolved to a built-in piece or to a named source
 * of the definition.
 */
#include <GL/glew.h>

#include "Model/effects/vkBasicCompiledEffect.h"

#include "Model/effects/vkBasicEffect.h"
#include "OpenGL/vkShaderProgram.h"

namespace Prax {

namespace {

const QChar kReferenceMark = QLatin1Char('@');

// Shaders made here get the program as their QObject parent, so they go
// with it.
void addSource(OpenGL::ShaderProgram *program, OpenGL::Shader::ShaderType type, const QString &source)
{
    auto *shader = new OpenGL::Shader(type, program);
    shader->compileSourceCode(source);
    // A shader the program refuses is deleted at once instead of staying its child until the
    // program goes.
    if (!program->addShader(shader))
        delete shader;
}

} // namespace

// The effect is stored before the loop runs because buildProgram looks up named sources through
// it.
BasicCompiledEffect::BasicCompiledEffect(BasicEffect *compiledFrom, const QVector<BasicEffectDefinition::Pass *> &passes)
    : effect(compiledFrom)
{
    programs.reserve(passes.size());
    // A null pass still gets an empty program, which keeps later programs at their pass numbers.
    for (const BasicEffectDefinition::Pass *pass : passes)
        programs.append(pass ? buildProgram(*pass) : new OpenGL::ShaderProgram);
}

BasicCompiledEffect::~BasicCompiledEffect()
{
    for (OpenGL::ShaderProgram *program : qAsConst(programs))
        delete program;
}

OpenGL::ShaderProgram *BasicCompiledEffect::buildProgram(const BasicEffectDefinition::Pass &pass) const
{
    auto *program = new OpenGL::ShaderProgram;

    if (pass.vertexShaders.isEmpty()) {
        program->addDefaultVertexShader();
    } else {
        // Vertex entries are always source text, never references.
        for (const QString &entry : pass.vertexShaders)
            addSource(program, OpenGL::Shader::Vertex, entry);
    }

    if (pass.fragmentShaders.isEmpty()) {
        program->addDefaultFragmentShader();
    } else {
        for (const QString &entry : pass.fragmentShaders) {
            // The empty test must come first, since at(0) is out of range on an empty string.
            if (entry.isEmpty() || entry.at(0) != kReferenceMark) {
                addSource(program, OpenGL::Shader::Fragment, entry);
                continue;
            }
            // Built-in pieces win over named sources of the same name.
            const QString name = entry.mid(1);
            // For example, "@hsv" adds the built-in conversion, while "@blur" compiles the
            // definition's source named "blur".
            if (name == QLatin1String("premultiply"))
                program->addPremultiplicationFragmentShader();
            else if (name == QLatin1String("hsv"))
                program->addHSVConversionFragmentShader();
            else if (name == QLatin1String("luma"))
                program->addRec709LumaFragmentShader();
            else
                addSource(program, OpenGL::Shader::Fragment,
                          effect && effect->definition() ? effect->definition()->shaderSource(name) : QString());
        }
    }

    // Linking has to follow the last added shader.
    program->link();
    return program;
}

} // namespace Prax
