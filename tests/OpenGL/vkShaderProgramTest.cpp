/*
 * Checks ShaderProgram against real GL state: uniforms and attributes are set through the class
 * and read back from GL. ShaderProgramTest keeps one program bound through a test, since glUniform
 * calls act on the program in use; ShaderProgramLifecycleTest makes its own programs to follow
 * compiling, linking, sharing of built-in shaders and deletion. Where messages matter, they are
 * captured from the logger and compared. drawDefaultQuad() draws in whatever context is current,
 * so its caller chooses the share group under test.
 */
#include <GL/glew.h>

#include "vkGLTestContext.h"
#include "common/vkLogCapture.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkShaderProgram.h"

#include <QCoreApplication>
#include <QGLContext>
#include <QGLWidget>

#include <QColor>
#include <QFile>
#include <QMatrix4x4>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QTemporaryDir>
#include <QTransform>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <functional>
#include <memory>
#include <vector>

namespace {

// aExtra and aMatrix are multiplied by zero: the shader mentions them without letting them move
// the vertex.
const char kVertexSource[] =
    "#version 120\n"
    "attribute highp vec2 aVertexPosition;\n"
    "attribute vec4 aExtra;\n"
    "attribute mat4 aMatrix;\n"
    "uniform highp mat4 uPMatrix;\n"
    "void main() { gl_Position = uPMatrix * vec4(aVertexPosition, 0.0, 1.0) + aExtra * 0.0 + aMatrix[3] * 0.0; }\n";

// Every uniform feeds the output so that none is optimised away.
const char kFragmentSource[] =
    "#version 120\n"
    "uniform float uFloat; uniform int uInt; uniform vec2 uVec2; uniform vec3 uVec3; uniform vec4 uVec4;\n"
    "uniform vec4 uColor; uniform ivec2 uPoint; uniform vec2 uPointF; uniform vec2 uSize;\n"
    "uniform mat2 uMat2; uniform mat2x3 uMat2x3; uniform mat3x2 uMat3x2; uniform mat3 uMat3; uniform mat4 uMat4;\n"
    "uniform mat3 uTransform; uniform mat4x3 uMat4x3; uniform vec3 uColumns[2];\n"
    "uniform float uFloats[3]; uniform mat3 uMats[100]; uniform vec2 uTuples[2];\n"
    "void main() {\n"
    "  int i = int(uFloat);\n"
    "  float s = uFloat + float(uInt) + uVec2.x + uVec3.x + uVec4.x + uColor.x + float(uPoint.x) + uPointF.x\n"
    "    + uSize.x + uMat2[0][0] + uMat2x3[0][0] + uMat3x2[0][0] + uMat3[0][0] + uMat4[0][0] + uTransform[0][0]\n"
    "    + uMat4x3[0][0] + uColumns[i].x + uFloats[i] + uMats[i][0][0] + uTuples[i].x;\n"
    "  gl_FragColor = vec4(s);\n"
    "}\n";

class ShaderProgramTest : public GLTest
{
protected:
    void SetUp() override
    {
        // An ASSERT in the base SetUp returns from that function alone, so the failure is looked
        // up here; going on would call GL without a context.
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_program.addShaderFromSourceCode(OpenGL::Shader::Vertex, kVertexSource));
        ASSERT_TRUE(m_program.addShaderFromSourceCode(OpenGL::Shader::Fragment, kFragmentSource));
        // No link() comes before this, so bind() is relied on to link the two shaders.
        ASSERT_TRUE(m_program.bind()) << m_program.log().toStdString();
    }
    void TearDown() override { m_program.release(); }

    // glGetUniformfv writes as many values as the uniform has components, so count must not be
    // smaller than that: 9 for a mat3, 16 for a mat4. The -99 fill makes a value that GL did not
    // write stand out.
    std::vector<float> floats(const char *name, int count)
    {
        std::vector<float> values(size_t(count), -99.0f);
        glGetUniformfv(m_program.programId(), m_program.uniformLocation(name), values.data());
        return values;
    }

    // Constructed with the fixture, before SetUp makes the context current, and destroyed after
    // TearDown.
    OpenGL::ShaderProgram m_program;
};

TEST_F(ShaderProgramTest, UniformSettersReachGL)
{
    // The scale reaches a point before the translation: (1, 1) becomes (2, 3), then (7, 10).
    // Stored by columns the matrix is 2 0 0, 0 3 0, 5 7 1.
    QTransform transform;
    transform.translate(5, 7);
    transform.scale(2, 3);
    // The values are given row by row, while GL stores columns. Two columns of three rows hold 1 2
    // / 3 4 / 5 6 and so read back as 1 3 5, 2 4 6.
    const OpenGL::Matrix2x3 matrix2x3(std::vector<double>{1, 2, 3, 4, 5, 6}.data());
    const OpenGL::Matrix3x2 matrix3x2(std::vector<double>{1, 2, 3, 4, 5, 6}.data());
    const OpenGL::Matrix4x3 matrix4x3(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}.data());
    const float array2[2][2] = {{1, 2}, {3, 4}};
    QMatrix4x4 matrix4;
    matrix4.ortho(0, 640, 0, 480, -1, 1);
    std::vector<float> matrix4Values(matrix4.constData(), matrix4.constData() + 16);

    // A row's setter runs on the bound program, then the named uniform is read back. The length of
    // expected sets the size of the read buffer, so it has to equal the uniform's component count.
    const struct {
        const char *name;
        std::function<void(OpenGL::ShaderProgram &)> set;
        const char *uniform;
        std::vector<float> expected;
    } cases[] = {
        {"float by name", [](auto &p) { p.setUniformValue("uFloat", 1.5f); }, "uFloat", {1.5f}},
        {"QVector2D", [](auto &p) { p.setUniformValue("uVec2", QVector2D(1, 2)); }, "uVec2", {1, 2}},
        {"QVector3D", [](auto &p) { p.setUniformValue("uVec3", QVector3D(1, 2, 3)); }, "uVec3", {1, 2, 3}},
        {"four floats", [](auto &p) { p.setUniformValue("uVec4", 1.f, 2.f, 3.f, 4.f); }, "uVec4", {1, 2, 3, 4}},
        {"QColor", [](auto &p) { p.setUniformValue("uColor", QColor(255, 0, 0, 128)); }, "uColor",
         {1, 0, 0, 128.f / 255.f}},
        {"QPointF", [](auto &p) { p.setUniformValue("uPointF", QPointF(3, 4)); }, "uPointF", {3, 4}},
        {"QSizeF", [](auto &p) { p.setUniformValue("uSize", QSizeF(640, 480)); }, "uSize", {640, 480}},
        {"QSize", [](auto &p) { p.setUniformValue("uSize", QSize(32, 16)); }, "uSize", {32, 16}},
        {"float[2][2]", [&](auto &p) { p.setUniformValue("uMat2", array2); }, "uMat2", {1, 2, 3, 4}},
        {"Matrix2x3 (columns of three)", [&](auto &p) { p.setUniformValue("uMat2x3", matrix2x3); }, "uMat2x3",
         {1, 3, 5, 2, 4, 6}},
        {"Matrix3x2", [&](auto &p) { p.setUniformValue("uMat3x2", matrix3x2); }, "uMat3x2", {1, 4, 2, 5, 3, 6}},
        {"Matrix4x3", [&](auto &p) { p.setUniformValue("uMat4x3", matrix4x3); }, "uMat4x3",
         {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}},
        {"QMatrix4x4", [&](auto &p) { p.setUniformValue("uMat4", matrix4); }, "uMat4", matrix4Values},
        {"QTransform", [&](auto &p) { p.setUniformValue("uTransform", transform); }, "uTransform",
         {2, 0, 0, 0, 3, 0, 5, 7, 1}},
        {"float tuples", [](auto &p) {
             const float values[] = {1, 2, 3, 4};
             // Two tuples of two floats: (1, 2) goes to uTuples[0] and (3, 4) to uTuples[1], which
             // is the one read back.
             p.setUniformValueArray("uTuples", values, 2, 2);
         }, "uTuples[1]", {3, 4}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set(m_program);
        const std::vector<float> actual = floats(c.uniform, int(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(actual[i], c.expected[i], 1e-6) << "component " << i;
    }

    // A QTransform's matrix maps (x, y, 1) as the transform maps the point.
    const std::vector<float> t = floats("uTransform", 9);
    const QPointF mapped = transform.map(QPointF(1, 1));
    EXPECT_FLOAT_EQ(t[0] * 1 + t[3] * 1 + t[6], float(mapped.x()));
    EXPECT_FLOAT_EQ(t[1] * 1 + t[4] * 1 + t[7], float(mapped.y()));
}

// GL rejects a float call on an int or ivec2 uniform, so the values arrive only if the int and
// QPoint overloads use integer calls.
TEST_F(ShaderProgramTest, IntegerSettersAndPointsKeepTheirTypes)
{
    m_program.setUniformValue("uInt", 7);
    m_program.setUniformValue("uPoint", QPoint(3, 4));
    GLint value = 0;
    glGetUniformiv(m_program.programId(), m_program.uniformLocation("uInt"), &value);
    EXPECT_EQ(value, 7);
    GLint point[2] = {0, 0};
    glGetUniformiv(m_program.programId(), m_program.uniformLocation("uPoint"), point);
    EXPECT_EQ(point[0], 3);
    EXPECT_EQ(point[1], 4);
}

TEST_F(ShaderProgramTest, NonSquareMatrixWithoutItsEntryPointSetsColumnVectors)
{
    const OpenGL::Matrix2x3 matrix(std::vector<double>{1, 2, 3, 4, 5, 6}.data());
    // Taking GLEW's pointer away forces the path for drivers without this call. It is put back
    // before the checks, since the pointer is shared by the whole run.
    const PFNGLUNIFORMMATRIX2X3FVPROC saved = __glewUniformMatrix2x3fv;
    __glewUniformMatrix2x3fv = nullptr;
    // uColumns is an array of two vec3, not a mat2x3, so the matrix columns have to arrive as
    // vectors.
    m_program.setUniformValue("uColumns", matrix);
    __glewUniformMatrix2x3fv = saved;
    EXPECT_EQ(floats("uColumns[0]", 3), (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(floats("uColumns[1]", 3), (std::vector<float>{2, 4, 6}));
}

TEST_F(ShaderProgramTest, LargeMatrixArraysArriveWhole)
{
    // One call carries 100 * 9 = 900 floats. Each matrix is marked with its own index plus 0.5, so
    // checking the first and last shows a cut or shifted array.
    std::vector<OpenGL::Matrix3x3> matrices(100);
    for (int i = 0; i < 100; ++i)
        matrices[size_t(i)](2, 1) = i + 0.5;
    m_program.setUniformValueArray("uMats", matrices.data(), 100);
    // Element (row 2, column 1) is the sixth value of the column-major mat3.
    EXPECT_FLOAT_EQ(floats("uMats[99]", 9)[5], 99.5f);
    EXPECT_FLOAT_EQ(floats("uMats[0]", 9)[5], 0.5f);
}

TEST_F(ShaderProgramTest, UnknownNamesAndLocationMinusOneSetNothingQuietly)
{
    VkTest::LogCapture capture("OpenGL.ShaderProgram");
    // Set to a known value first, so that a later write landing here by mistake would show.
    m_program.setUniformValue("uFloat", 2.0f);
    // GL answers an unknown name with location -1 and ignores that location in glUniform calls;
    // the class must stay as quiet and log nothing.
    m_program.setUniformValue("uNotThere", 5.0f);
    m_program.setUniformValue(-1, 5.0f);
    m_program.setUniformValue(-1, QColor(Qt::red));
    EXPECT_FLOAT_EQ(floats("uFloat", 1)[0], 2.0f);
    EXPECT_TRUE(capture.texts().isEmpty());
}

TEST_F(ShaderProgramTest, SizeCheckedSettersReportUnsupportedSizes)
{
    VkTest::LogCapture capture("OpenGL.ShaderProgram");
    const float values[16] = {0};
    // Four tuples of five would be 20 floats, more than values holds, so the size must be refused
    // before reading.
    m_program.setUniformValueArray(m_program.uniformLocation("uFloats"), values, 4, 5);
    // The same bad size at location -1 must log nothing, whereas the attribute setter reports its
    // bad row count even at -1. Three calls thus give two messages.
    m_program.setUniformValueArray(-1, values, 4, 5);
    m_program.setAttributeValue(-1, values, 2, 0);
    EXPECT_EQ(capture.texts(),
              (QStringList{QStringLiteral("ShaderProgram::setUniformValueArray(): size 5 not supported"),
                           QStringLiteral("ShaderProgram::setAttributeValue(): rows 0 not supported")}));
}

TEST_F(ShaderProgramTest, MatrixAttributeFillsConsecutiveLocations)
{
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = float(i);
    // A mat4 attribute takes four locations in a row, one per column: 5 to 8 here. Column 2, at
    // location 7, gets 8, 9, 10, 11.
    m_program.setAttributeValue(5, values, 4, 4);
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        float current[4] = {-1, -1, -1, -1};
        glGetVertexAttribfv(GLuint(5 + column), GL_CURRENT_VERTEX_ATTRIB, current);
        for (int row = 0; row < 4; ++row)
            EXPECT_FLOAT_EQ(current[row], float(column * 4 + row));
    }
    // The colour's channels arrive as fractions: 255 becomes 1 and 128 becomes 128 / 255, about
    // 0.502.
    m_program.setAttributeValue(2, QColor(255, 0, 0, 128));
    float extra[4] = {0, 0, 0, 0};
    glGetVertexAttribfv(2, GL_CURRENT_VERTEX_ATTRIB, extra);
    EXPECT_FLOAT_EQ(extra[0], 1.0f);
    EXPECT_NEAR(extra[3], 0.502f, 1e-3);
}

TEST_F(ShaderProgramTest, DrawQuadHandsTheOrthographicProjectionToTheProgram)
{
    // drawQuad() sets uPMatrix on its way, and a uniform outlasts the draw, so the matrix can be
    // read afterwards. Element 0 is 2 / 640 = 0.003125.
    m_program.drawQuad(QSize(640, 480));
    QMatrix4x4 expected;
    expected.ortho(0, 640, 0, 480, -1, 1);
    const std::vector<float> actual = floats("uPMatrix", 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[size_t(i)], expected.constData()[i]) << "element " << i;
}

class ShaderProgramLifecycleTest : public GLTest
{
};

TEST_F(ShaderProgramLifecycleTest, FreshProgramDoesNotBindAndLookupsNeedALink)
{
    VkTest::LogCapture capture("OpenGL.ShaderProgram");
    OpenGL::ShaderProgram program;
    EXPECT_FALSE(program.bind());
    // Checked before the lookups, because the capture adds up: a program without shaders must fail
    // to bind without a message.
    EXPECT_TRUE(capture.texts().isEmpty());

    EXPECT_EQ(program.uniformLocation("uColor"), -1);
    EXPECT_EQ(program.attributeLocation(QStringLiteral("aPos")), -1);
    EXPECT_EQ(capture.texts(),
              (QStringList{QStringLiteral("ShaderProgram::uniformLocation(uColor): shader program is not linked"),
                           QStringLiteral("ShaderProgram::attributeLocation(aPos): shader program is not linked")}));
}

TEST_F(ShaderProgramLifecycleTest, CompileFailureLeavesTheLogAndNoShader)
{
    VkTest::LogCapture shaderLog("OpenGL.Shader");
    OpenGL::ShaderProgram program;
    EXPECT_FALSE(program.addShaderFromSourceCode(OpenGL::Shader::Fragment, "#version 120\nvoid main() { x = 1; }\n"));
    EXPECT_FALSE(program.log().isEmpty());
    EXPECT_TRUE(program.shaders().isEmpty());
    // Looks among the program's QObject children too, so a failed shader that shaders() leaves out
    // cannot linger there.
    EXPECT_TRUE(program.findChildren<OpenGL::Shader *>().isEmpty());
    EXPECT_FALSE(program.isLinked());
}

TEST_F(ShaderProgramLifecycleTest, ShaderFilesAreJoinedWithoutSeparatorSkippingUnreadableOnes)
{
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("a.glsl"));
    const QString third = folder.filePath(QStringLiteral("c.glsl"));
    const QString missing = folder.filePath(QStringLiteral("b.glsl"));
    // The first file ends in CR LF, the expected source in LF, so the line ending has to be
    // converted on the way. The third file calls halve() from the first, so the order of joining
    // matters.
    for (const auto &file : {std::make_pair(first, QByteArray("float halve(float x) { return x * 0.5; }\r\n")),
                             std::make_pair(third, QByteArray("void main() { gl_FragColor = vec4(halve(1.0)); }\n"))}) {
        QFile out(file.first);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file.second);
    }
    VkTest::LogCapture capture("OpenGL.ShaderProgram");
    OpenGL::ShaderProgram program;
    // The missing file costs one message, and the two readable ones still form a single shader.
    program.addShadersFromFiles(OpenGL::Shader::Fragment, {first, missing, third});
    EXPECT_EQ(capture.texts(),
              QStringList{QStringLiteral("ShaderProgram::addShadersFromFiles(): Can't open shader file ") + missing});
    ASSERT_EQ(program.shaders().size(), 1);
    // The joined source follows three defines that turn the precision words into nothing.
    EXPECT_EQ(program.shaders().first()->sourceCode(),
              QByteArray("#define lowp\n#define mediump\n#define highp\n"
                         "float halve(float x) { return x * 0.5; }\n"
                         "void main() { gl_FragColor = vec4(halve(1.0)); }\n"));
}

TEST_F(ShaderProgramLifecycleTest, BuiltInShadersAreSharedAndLinkIntoWorkingPrograms)
{
    OpenGL::ShaderProgram first;
    OpenGL::ShaderProgram second;
    first.addDefaultVertexShader();
    first.addDefaultFragmentShader();
    second.addDefaultVertexShader();
    second.addColoredQuadFragmentShader();
    ASSERT_EQ(first.shaders().size(), 2);
    ASSERT_EQ(second.shaders().size(), 2);
    // The vertex shader was added first, so first() picks it in both programs; equal pointers show
    // one shared object.
    EXPECT_EQ(first.shaders().first(), second.shaders().first());
    EXPECT_TRUE(first.link());
    EXPECT_TRUE(second.link());

    // The snippets without a main link with a shader that calls them.
    OpenGL::ShaderProgram snippets;
    snippets.addDefaultVertexShader();
    snippets.addRec709LumaFragmentShader();
    snippets.addHSVConversionFragmentShader();
    snippets.addPremultiplicationFragmentShader();
    // Several fragment shaders may be linked together as long as one has main(); the prototypes
    // let this one call the functions the snippets define.
    ASSERT_TRUE(snippets.addShaderFromSourceCode(
        OpenGL::Shader::Fragment,
        "vec4 hsv2rgb(vec4 c); vec4 rgb2hsv(vec4 c); vec4 premultiply(vec4 c); vec4 unpremultiply(vec4 c);\n"
        "float luma(vec4 c);\n"
        "void main() { vec4 c = vec4(0.2, 0.4, 0.6, 0.5);\n"
        "  gl_FragColor = hsv2rgb(rgb2hsv(unpremultiply(premultiply(c)))) * luma(c); }\n"));
    EXPECT_TRUE(snippets.link()) << snippets.log().toStdString();
}

// Draws the default textured quad from a texture cleared to a known colour
// into a buffer cleared to another, in the current context, and answers
// the buffer's middle pixel.
QColor drawDefaultQuad()
{
    const QSize size(8, 8);
    // The source is cleared to green and the target to red, so the pixel read back tells whether
    // the quad was drawn: green if it was, red if the draw did nothing.
    OpenGL::FramebufferObject source(QStringLiteral("_testQuadSource"), size, GL_TEXTURE_2D);
    OpenGL::FramebufferObject target(QStringLiteral("_testQuadTarget"), size, GL_TEXTURE_2D);
    source.bind();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    source.release();
    target.bind();
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, size.width(), size.height());
    glDisable(GL_BLEND);
    OpenGL::DrawTexturedQuadProgram quad;
    quad.execute(source.texture(), QMatrix4x4(), size);
    unsigned char pixel[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    target.release();
    return QColor(pixel[0], pixel[1], pixel[2], pixel[3]);
}

// A context outside the application's share group (a bench's or a test's
// own) gets built-in shaders of its own: one made in another group would
// be missing from the program, which then drew nothing. A group made after
// another one ended, possibly at its address, does not get the ended
// group's shaders either.
TEST_F(ShaderProgramLifecycleTest, BuiltInShadersBelongToTheirShareGroup)
{
    OpenGL::ShaderProgram here;
    here.addDefaultVertexShader();
    const OpenGL::Shader *hereShader = here.shaders().first();
    EXPECT_EQ(drawDefaultQuad(), QColor(0, 255, 0));

    // This widget shares GL objects with the test widget, so the shader made above is valid here
    // too and must be reused.
    const auto sharing = std::make_unique<QGLWidget>(nullptr, VkTest::glTestWidget());
    sharing->makeCurrent();
    {
        // The inner scope destroys the program while the context it was made in is still current.
        OpenGL::ShaderProgram program;
        program.addDefaultVertexShader();
        EXPECT_EQ(program.shaders().first(), hereShader);
    }
    // Round 0 ends its share group, so round 1 meets a new group after an ended one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto alone = std::make_unique<QGLWidget>();
        ASSERT_TRUE(alone->isValid());
        alone->makeCurrent();
        ASSERT_FALSE(QGLContext::areSharing(alone->context(), VkTest::glTestWidget()->context()));
        {
            OpenGL::ShaderProgram program;
            program.addDefaultVertexShader();
            program.addDefaultFragmentShader();
            ASSERT_TRUE(program.link());
            // GL cannot attach a shader that is unknown in this share group, so a count of 2 shows
            // that both shaders belong here.
            GLint attached = 0;
            glGetProgramiv(program.programId(), GL_ATTACHED_SHADERS, &attached);
            EXPECT_EQ(attached, 2);
            EXPECT_NE(program.attributeLocation("aVertexPosition"), -1);
            EXPECT_EQ(drawDefaultQuad(), QColor(0, 255, 0));
        }
        // The group ends with its last context, deleted later.
        VkTest::glTestWidget()->makeCurrent();
        alone.reset();
        // No event loop runs during the test, so objects given to deleteLater() would wait; this
        // delivers their deletion before the next group is made.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    VkTest::glTestWidget()->makeCurrent();
}

TEST_F(ShaderProgramLifecycleTest, ProgramObjectIsDeletedWithTheProgram)
{
    GLuint id = 0;
    {
        OpenGL::ShaderProgram program;
        program.addDefaultVertexShader();
        program.addDefaultFragmentShader();
        ASSERT_TRUE(program.link());
        id = program.programId();
        EXPECT_TRUE(glIsProgram(id));
    }
    // The program was not bound here. GL puts off deleting a program that is in use, and
    // glIsProgram() would then still say true.
    EXPECT_FALSE(glIsProgram(id));
}

} // namespace
