/*
 * Checks how a shader wrapper assembles, compiles and reports GLSL source. The tests feed it text
 * or a file, then compare the stored source, the compile result and log, and the messages captured
 * from the "OpenGL.Shader" category. Some need a driver that really compiles, so they run on the
 * GL fixture. Captured messages are compared word for word, so rewording one in the wrapper breaks
 * a test here.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"
#include "common/vkLogCapture.h"

#include "OpenGL/vkShader.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Defines the three precision qualifiers as nothing, so "uniform highp vec4 uColor" reaches the
// compiler as "uniform vec4 uColor".
const QByteArray kPreamble("#define lowp\n#define mediump\n#define highp\n");

class ShaderTest : public GLTest
{
};

TEST_F(ShaderTest, PreambleFollowsOnlyLeadingVersionAndExtensionLines)
{
    const struct {
        const char *name;
        const char *source;
        // The exact leading part of the source expected ahead of the preamble; empty means the
        // preamble comes first.
        const char *header;
    } cases[] = {
        {"version, comment, main", "#version 120\n// note\nvoid main() { gl_FragColor = vec4(1.0); }\n",
         "#version 120\n"},
        {"version and two extensions",
         "#version 120\n#extension GL_ARB_a : enable\n#extension GL_ARB_b : enable\nvoid main() {}\n",
         "#version 120\n#extension GL_ARB_a : enable\n#extension GL_ARB_b : enable\n"},
        {"blank line first", "\n#version 120\nvoid main() {}\n", ""},
        {"space first", " #version 120\nvoid main() {}\n", ""},
        {"comment first", "// c\n#version 120\nvoid main() {}\n", ""},
        {"ifdef first", "#ifdef GL_ES\nprecision highp float;\n#endif\nvoid main() {}\n", ""},
        {"single version line without newline", "#version 120", "#version 120"},
    };
    VkTest::LogCapture capture("OpenGL.Shader");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OpenGL::Shader shader(OpenGL::Shader::Fragment);
        // The result is ignored because only the assembled text matters. In the last case the
        // preamble joins the same line, giving "#version 120#define lowp".
        shader.compileSourceCode(c.source);
        const QByteArray source(c.source);
        const QByteArray header(c.header);
        EXPECT_EQ(shader.sourceCode(), header + kPreamble + source.mid(header.size()));
    }
}

TEST_F(ShaderTest, NullSourceIsThePreambleAlone)
{
    OpenGL::Shader shader(OpenGL::Shader::Fragment);
    shader.compileSourceCode(static_cast<const char *>(nullptr));
    EXPECT_EQ(shader.sourceCode(), kPreamble);
}

TEST_F(ShaderTest, PrecisionQualifiersCompileOnDesktopGL)
{
    OpenGL::Shader shader(OpenGL::Shader::Fragment);
    EXPECT_TRUE(shader.compileSourceCode(QStringLiteral(
        "#version 120\nuniform highp vec4 uColor; void main() { mediump vec4 c = uColor; gl_FragColor = c; }\n")));
    EXPECT_TRUE(shader.isCompiled());
}

TEST_F(ShaderTest, FailedCompileLogsTypeLogAndSourceAndKeepsTheLog)
{
    VkTest::LogCapture capture("OpenGL.Shader");
    // Flags 3 are not one kind: a fragment shader with an empty type text.
    OpenGL::Shader shader(OpenGL::Shader::Vertex | OpenGL::Shader::Fragment);
    EXPECT_FALSE(shader.compileSourceCode("#version 120\nvoid main() { undefinedThing = 1.0; }\n"));
    const QString failureLog = shader.log();
    EXPECT_FALSE(failureLog.isEmpty());
    // Stops the test here on a wrong count, since the at() calls below need both entries.
    ASSERT_EQ(capture.texts().size(), 2);
    EXPECT_EQ(capture.texts().at(0), QStringLiteral("Shader::compile(): ") + failureLog);
    EXPECT_EQ(capture.texts().at(1), QStringLiteral("Source code:\n") + QString::fromLatin1(shader.sourceCode()));

    // Leaves only messages of the next compile for the emptiness check.
    capture.clear();
    shader.setObjectName(QStringLiteral("tint"));
    EXPECT_TRUE(shader.compileSourceCode("#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n"));
    // A successful compile keeps the earlier failure text, so a non-empty log() doesn't mean the
    // last compile failed.
    EXPECT_EQ(shader.log(), failureLog);
    EXPECT_TRUE(capture.texts().isEmpty());

    OpenGL::Shader vertex(OpenGL::Shader::Vertex);
    vertex.setObjectName(QStringLiteral("quad"));
    EXPECT_FALSE(vertex.compileSourceCode("#version 120\nvoid main() { nothing(); }\n"));
    ASSERT_FALSE(capture.texts().isEmpty());
    EXPECT_TRUE(capture.texts().at(0).startsWith(QStringLiteral("Shader::compile(Vertex)[quad]: ")));
}

TEST_F(ShaderTest, SourceFileKeepsCarriageReturnsAndMissingFileIsReported)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crlf.frag"));
    QFile file(path);
    // Opened without QIODevice::Text, so the bytes are written untranslated on every platform.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#version 120\r\nvoid main()\r\n{ gl_FragColor = vec4(1.0); }\r\n");
    // Flushes the buffered bytes before the shader reads the file by its path.
    file.close();

    OpenGL::Shader shader(OpenGL::Shader::Fragment);
    shader.compileSourceFile(path);
    EXPECT_TRUE(shader.sourceCode().contains("void main()\r\n{"));

    VkTest::LogCapture capture("OpenGL.Shader");
    const QString missing = folder.filePath(QStringLiteral("missing.frag"));
    EXPECT_FALSE(shader.compileSourceFile(missing));
    // Comparing the whole list also proves that no compile message follows the open failure.
    EXPECT_EQ(capture.texts(), QStringList{QStringLiteral("Shader: Unable to open file") + missing});
}

} // namespace
