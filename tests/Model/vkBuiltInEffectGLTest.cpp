/*
 * Builds the shader program of each pass in the effect files found in the Qt resources and checks
 * that it links. An effect's named fragment shaders are collected first, since its passes refer to
 * them by name, and then each pass gets a program with the default vertex shader and its own
 * fragment shaders.
 */
#include <GL/glew.h>

#include "OpenGL/vkShaderProgram.h"

#include <OpenGL/vkGLTestContext.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMap>

#include <memory>

namespace {

QString textOf(const QDomElement &element)
{
    return element.text().trimmed();
}

} // namespace

class BuiltInEffectSourcesGL : public GLTest
{
};

// Every pass of every shipped effect links under the strict compiler.
TEST_F(BuiltInEffectSourcesGL, EveryPassLinks)
{
    const QStringList files = QDir(QStringLiteral(":/Effects")).entryList({QStringLiteral("*.sfx")});
    // Without the count, a missing resource folder would leave the loop empty and the test would
    // pass.
    ASSERT_EQ(files.size(), 10);
    for (const QString &fileName : files) {
        SCOPED_TRACE(fileName.toStdString());
        QFile file(QStringLiteral(":/Effects/") + fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument document;
        ASSERT_TRUE(document.setContent(&file));
        const QDomElement effect = document.documentElement().firstChildElement(QStringLiteral("effect"));
        QMap<QString, QString> named;
        for (QDomElement e = effect.firstChildElement(QStringLiteral("fragment-shader")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("fragment-shader")))
            named.insert(e.attribute(QStringLiteral("name")), textOf(e));
        int passIndex = 0;
        for (QDomElement pass = effect.firstChildElement(QStringLiteral("pass")); !pass.isNull();
             pass = pass.nextSiblingElement(QStringLiteral("pass")), ++passIndex) {
            SCOPED_TRACE(passIndex);
            // A new program for each pass, so no shader from an earlier pass can supply a missing
            // function.
            OpenGL::ShaderProgram program;
            program.addDefaultVertexShader();
            for (QDomElement e = pass.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                // The names luma and hsv select built-in shaders. Another name is looked up among
                // the effect's shaders, and an element without a name carries its own source. An
                // unknown name yields an empty source.
                const QString name = e.attribute(QStringLiteral("name"));
                if (name == QLatin1String("luma"))
                    program.addRec709LumaFragmentShader();
                else if (name == QLatin1String("hsv"))
                    program.addHSVConversionFragmentShader();
                else
                    EXPECT_TRUE(program.addShaderFromSourceCode(OpenGL::Shader::Fragment,
                                                                name.isEmpty() ? textOf(e) : named.value(name)))
                        << program.log().toStdString();
            }
            EXPECT_TRUE(program.link()) << program.log().toStdString();
        }
    }
}
