/*
 * Compiles a basic effect and draws single passes of it. execute() picks the program for the pass,
 * sets uniforms from the parameters by their types and collects the textures they need. It then
 * binds those textures, adds the source texture and the general uniforms, draws a quad and unbinds
 * again. Images of file and choice parameters go through a cache that lives as long as the
 * process. GLEW comes first among the includes because it must precede other GL headers.
 */
#include <GL/glew.h>

#include "Model/effects/vkBasicEffect.h"

#include "Model/effects/vkBasicCompiledEffect.h"
#include "Model/effects/vkBasicEffectDefinition.h"
#include "Model/effects/vkEffectContext.h"
#include "Model/effects/vkEffectValueConversions.h"
#include "Model/objects/vkIProject.h"
#include "Model/objects/vkTexture.h"
#include "OpenGL/vkGLThread.h"
#include "OpenGL/vkShaderProgram.h"

#include <property/vkProperty.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPair>
#include <QVector>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.BasicEffect"));
    return s_logger;
}

const QString kHintUniformSize = QStringLiteral("hint_uniform_size");
// Parameter images take consecutive units from here: three of them use 4, 5 and 6. Unit 0 is kept
// for the source texture, so the two groups cannot collide.
constexpr int kFirstImageUnit = 4;

// Images of file and texture-choice parameters by project path + image
// path or choice name, shared by every effect, renderer and project. Never
// freed: its textures may only be deleted with a GL context current, which
// the end of the process does not have.
QHash<QString, OpenGL::Texture> &imageCache()
{
    static auto *s_cache = new QHash<QString, OpenGL::Texture>;
    return *s_cache;
}

// Maps the fixed parameter names to the textures of the current drawing context. An unknown name
// gives a null texture, which execute() skips.
OpenGL::Texture passTexture(const QString &name, const EffectContext &context)
{
    if (name == QLatin1String("uInputTexture"))
        return context.inputTexture;
    if (name == QLatin1String("uAlphaTexture"))
        return context.alphaTexture;
    if (name == QLatin1String("uDepthTexture"))
        return context.depthTexture;
    if (name == QLatin1String("uNormalTexture"))
        return context.normalTexture;
    if (name == QLatin1String("uFullLightTexture"))
        return context.fullLightTexture;
    if (name == QLatin1String("uUnaffectedLightTexture"))
        return context.unaffectedLightTexture;
    if (name == QLatin1String("uDiffuseTexture"))
        return context.diffuseTexture;
    if (name == QLatin1String("uReflectionTexture"))
        return context.reflectionTexture;
    if (name == QLatin1String("uObjectIDTexture"))
        return context.objectIDTexture;
    return OpenGL::Texture();
}

// An image file named by a parameter. Only a readable regular file is
// opened (a project file may name a device or a folder); anything else
// gets the transparent texture and is not cached, so that a file that
// appears or is repaired later is seen.
OpenGL::Texture fileTexture(const QString &projectPath, const QString &path)
{
    // The key only identifies the image; the file is opened by path alone. The project path in it
    // separates the entries of different projects.
    const QString key = projectPath + path;
    QHash<QString, OpenGL::Texture> &cache = imageCache();
    const auto found = cache.constFind(key);
    // A hit returns before the file is looked at, so an image that was loaded once stays as it was
    // for the rest of the process.
    if (found != cache.constEnd())
        return found.value();

    QImage image;
    const QFileInfo info(path);
    if (info.isFile() && info.isReadable())
        image.load(path);
    // True both when the file was never opened and when its content could not be decoded.
    if (image.isNull()) {
        LOG4CPLUS_WARN(logger(), "BasicEffect::execute: cannot read the image \"" << path
                                     << "\"; using a transparent image");
        return OpenGL::Texture::TransparentTexture();
    }
    const OpenGL::Texture texture(key, image);
    cache.insert(key, texture);
    return texture;
}

OpenGL::Texture choiceTexture(const IProject *project, const QString &projectPath,
                              const Vostrek::PropertyUI::TextureChoice &choice)
{
    const QString key = projectPath + choice.name;
    QHash<QString, OpenGL::Texture> &cache = imageCache();
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();

    // An image carried by the choice itself goes ahead of a project texture with the same name.
    if (!choice.image.isNull()) {
        const OpenGL::Texture texture(key, choice.image);
        cache.insert(key, texture);
        return texture;
    }
    // The project's own textures are not cached: they are reloaded when
    // their files change.
    if (project) {
        for (const TextureSP &texture : project->textures()) {
            // The first texture with a matching file name ends the search, even if it has no GL
            // texture yet; the transparent one then stands in for it.
            if (texture && texture->filename == choice.name)
                return texture->glTexture.isNull() ? OpenGL::Texture::TransparentTexture() : texture->glTexture;
        }
    }
    return OpenGL::Texture::TransparentTexture();
}

// Copies by row and column index, so the result does not depend on how either type lays out its
// elements.
OpenGL::Matrix3x3 toProgramMatrix(const QMatrix3x3 &m)
{
    OpenGL::Matrix3x3 result;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            result(row, column) = m(row, column);
    }
    return result;
}

} // namespace

CompiledEffect *BasicEffect::compile()
{
    // Callers must be prepared for a null result when this runs on another thread.
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "BasicEffect::compile"))
        return nullptr;
    return new BasicCompiledEffect(this, definition()->passes());
}

void BasicEffect::execute(const EffectContext &context, CompiledEffect *compiled)
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "BasicEffect::execute"))
        return;
    // The cast gives null for a null pointer as well as for a compiled effect of another kind;
    // either way nothing is drawn.
    auto *basic = dynamic_cast<BasicCompiledEffect *>(compiled);
    Q_ASSERT(basic && context.pass >= 0 && context.pass < basic->programs.size());
    // Repeats the assertion's conditions because Q_ASSERT is compiled out of release builds. With
    // two programs, passes 0 and 1 go on and pass 2 returns here.
    if (!basic || context.pass < 0 || context.pass >= basic->programs.size())
        return;

    OpenGL::ShaderProgram *program = basic->programs.at(context.pass);
    // Bound before the first uniform is set, since plain GL uniform calls act on the program in
    // use, and released only after the draw.
    program->bind();

    // Asked once per call, not once per parameter.
    const bool tracing = logger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL);
    // The effect recorded in the compiled effect may be gone; this one is
    // the effect being drawn.
    if (tracing)
        LOG4CPLUS_TRACE(logger(), "BasicEffect::execute( " << name << ", " << context.pass << " )");

    const IProject *project = context.project.data();
    const QString projectPath = project ? project->projectFilePath() : QString();
    // Textures are collected here and bound only after the loop, so creating a texture for a later
    // parameter cannot disturb a unit that is already set up. The list also holds the texture
    // handles until they are unbound.
    QVector<QPair<QByteArray, OpenGL::Texture>> bindList;

    for (const Vostrek::PropertyUI::Property *parameter : properties()) {
        const QVariant value = property(parameter->name);
        if (tracing)
            LOG4CPLUS_TRACE(logger(), "  setUniformValue: " << parameter->name << " = " << value.toString());
        // uniformName points into this array, so the array has to live for the whole iteration.
        const QByteArray uniform = parameter->name.toLatin1();
        const char *uniformName = uniform.constData();
        const QString &type = parameter->type;

        if (type == Vostrek::PropertyUI::kPropertyTypeFloat || type == Vostrek::PropertyUI::kPropertyTypePercent) {
            program->setUniformValue(uniformName, value.toFloat());
        } else if (type == Vostrek::PropertyUI::kPropertyTypeInteger) {
            program->setUniformValue(uniformName, value.toInt());
        } else if (type == Vostrek::PropertyUI::kPropertyTypeBoolean) {
            // GLSL bool uniforms can be set through the integer call, with 0 as false and 1 as
            // true.
            program->setUniformValue(uniformName, value.toBool() ? 1 : 0);
        } else if (type == Vostrek::PropertyUI::kPropertyTypeEnumeration) {
            program->setUniformValue(uniformName, value.toInt());
        } else if (type == Vostrek::PropertyUI::kPropertyTypeVec2) {
            program->setUniformValue(uniformName, toVector2D(value));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeVec3) {
            program->setUniformValue(uniformName, toVector3D(value));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeVec4) {
            program->setUniformValue(uniformName, toVector4D(value));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeColor) {
            program->setUniformValue(uniformName, toColor(value));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeTransform2D) {
            program->setUniformValue(uniformName, toProgramMatrix(toMatrix3x3(value)));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeString) {
            // A string parameter is the path of an image file, and its uniform is a sampler. The
            // text itself never reaches the shader.
            bindList.append(qMakePair(uniform, fileTexture(projectPath, value.toString())));
        } else if (type == Vostrek::PropertyUI::kPropertyTypeTexture) {
            const OpenGL::Texture texture = choiceTexture(project, projectPath, toTextureChoice(value));
            bindList.append(qMakePair(uniform, texture));
            // The hint names a second uniform that receives the texture's size: a 256 by 128 image
            // sets it to (256, 128). It is a plain vector and takes no image unit, so it can be
            // set right away.
            const QVariant sizeUniform = parameter->hint(kHintUniformSize);
            if (!sizeUniform.isNull())
                program->setUniformValue(sizeUniform.toString().toLatin1().constData(),
                                         QVector2D(texture.width(), texture.height()));
        } else if (type == QLatin1String("pass")) {
            const OpenGL::Texture texture = passTexture(parameter->name, context);
            // A null texture takes no unit and its uniform is not set here. If the second of three
            // pass textures is null, the first and third get units 4 and 5.
            if (!texture.isNull())
                bindList.append(qMakePair(uniform, texture));
        }
    }

    for (int i = 0; i < bindList.size(); ++i) {
        const int unit = kFirstImageUnit + i;
        const OpenGL::Texture &texture = bindList.at(i).second;
        texture.bind(unit, GL_LINEAR);
        // A sampler uniform takes the number of the image unit, not the name of the texture.
        program->setUniformValue(bindList.at(i).first.constData(), unit);
        // These calls act on the bound texture, so they must follow the bind. The settings are
        // stored in the texture object and outlast this draw. Clamping keeps linear filtering at a
        // border from mixing in the opposite edge.
        glTexParameteri(texture.target(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(texture.target(), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(texture.target(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(texture.target(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    const bool hasTexture = !context.texture.isNull();
    if (hasTexture)
        context.texture.bind(0, GL_LINEAR);
    // Set even when there is no source texture, so the sampler always refers to unit 0.
    program->setUniformValue("uTexture", 0);

    // After the parameters, so that a parameter of one of these names is
    // overwritten.
    const int width = hasTexture ? context.texture.width() : 0;
    // Without a source texture both sizes are 0, and uSize and the quad receive them as such.
    const int height = hasTexture ? context.texture.height() : 0;
    program->setUniformValue("uSize", QVector2D(width, height));
    program->setUniformValue("uRenderScale", context.renderScale);
    // Without a project the depth uniforms are set to zero, so values from an earlier draw with
    // this program do not linger.
    program->setUniformValue("uMaxDepth", project ? project->maxDepth() : 0.0f);
    program->setUniformValue("uDepthInvert", project && project->isDepthInverted() ? 1 : 0);

    program->drawQuad(width, height);

    if (hasTexture)
        context.texture.unbind(0, false);
    // Uses the same index arithmetic as the binding loop, so each texture is released from the
    // unit it was bound to.
    for (int i = 0; i < bindList.size(); ++i)
        bindList.at(i).second.unbind(kFirstImageUnit + i, false);
    program->release();
}

} // namespace Prax
