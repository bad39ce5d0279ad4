/*
 * Assembles GLSL programs from shaders, sets their uniforms and attributes, and draws textured
 * quads with them. Shaders are added first, bind() links when something has changed since the last
 * link, and values are set after that, because looking up a name needs a linked program. Changes
 * to the shader list or to attribute bindings clear m_linked and so cause the next link. Stock
 * shaders are shared between programs through a table with one entry per share group, guarded by a
 * mutex; shaders made by a program itself are its QObject children.
 */
#include <GL/glew.h>

#include "OpenGL/vkShaderProgram.h"

#include "OpenGL/vkScissorRegion.h"
#include "OpenGL/vkScopedGLContext.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <array>

#include <QColor>
#include <QFile>
#include <QHash>
#include <QMatrix4x4>
#include <QMutex>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QTextStream>
#include <QTransform>
#include <QVarLengthArray>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

namespace OpenGL {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ShaderProgram"));
    return s_logger;
}

// One stock shader: its stage and its GLSL text, compiled on first use in a share group.
struct BuiltInSnippet {
    Shader::ShaderTypeBit type;
    const char *source;
};

// The position in this table is the index passed to addBuiltInShader(), so entries must not be
// reordered. The first vertex shader uses the names drawQuad() looks up; the second takes its
// matrix as uMatrix, which drawQuad() does not set. The luma, HSV and premultiply entries have no
// main() and serve as helpers for another fragment shader in the program. In the HSV code, hue
// runs from 0 to 1: (1/3, 1, 1) gives x = 2, i = 2, f = 0 and so (p, v, t) = (0, 1, 0), pure
// green; rgb2hsv maps that back to hue 1/3.
const BuiltInSnippet kBuiltInSnippets[] = {
    {Shader::Vertex,
     "attribute highp vec2 aVertexPosition; attribute highp vec2 aTextureCoord; uniform highp mat4 uPMatrix; "
     "varying highp vec2 vTextureCoord; void main(void) { gl_Position = uPMatrix * vec4(aVertexPosition, 0.0, 1.0); "
     "vTextureCoord = aTextureCoord; }"},
    {Shader::Fragment,
     "uniform sampler2D uTexture; varying highp vec2 vTextureCoord; "
     "void main() { gl_FragColor = texture2D(uTexture, vTextureCoord); }"},
    {Shader::Vertex,
     "attribute highp vec2 aVertexPosition; uniform highp mat4 uMatrix; "
     "void main(void) { gl_Position = uMatrix * vec4(aVertexPosition, 0.0, 1.0); }"},
    {Shader::Fragment, "uniform vec4 uColor; void main() { gl_FragColor = uColor; }"},
    {Shader::Fragment, "float luma(vec4 color) { return dot(color.rgb, vec3(0.2125, 0.7154, 0.0721)); }"},
    {Shader::Fragment,
     "vec4 hsv2rgb(vec4 hsv)\n"
     "{\n"
     "    float h = hsv.r; float s = hsv.g; float v = hsv.b;\n"
     "    if (s == 0.0) return vec4(v, v, v, hsv.a);\n"
     "    float x = mod(h, 1.0) * 6.0;\n"
     "    if (x == 6.0) x = 0.0;\n"
     "    int i = int(x);\n"
     "    float f = x - float(i);\n"
     "    float p = v * (1.0 - s);\n"
     "    float q = v * (1.0 - s * f);\n"
     "    float t = v * (1.0 - s * (1.0 - f));\n"
     "    if (i == 0) return vec4(v, t, p, hsv.a);\n"
     "    if (i == 1) return vec4(q, v, p, hsv.a);\n"
     "    if (i == 2) return vec4(p, v, t, hsv.a);\n"
     "    if (i == 3) return vec4(p, q, v, hsv.a);\n"
     "    if (i == 4) return vec4(t, p, v, hsv.a);\n"
     "    return vec4(v, p, q, hsv.a);\n"
     "}\n"
     "vec4 rgb2hsv(vec4 rgb)\n"
     "{\n"
     "    float vmin = min(min(rgb.r, rgb.g), rgb.b);\n"
     "    float vmax = max(max(rgb.r, rgb.g), rgb.b);\n"
     "    float delta = vmax - vmin;\n"
     "    float h = 0.0; float s = 0.0; float v = vmax;\n"
     "    if (delta != 0.0) {\n"
     "        s = delta / vmax;\n"
     "        float deltaR = ((vmax - rgb.r) / 6.0 + delta / 2.0) / delta;\n"
     "        float deltaG = ((vmax - rgb.g) / 6.0 + delta / 2.0) / delta;\n"
     "        float deltaB = ((vmax - rgb.b) / 6.0 + delta / 2.0) / delta;\n"
     "        if (rgb.r == vmax) h = deltaB - deltaG;\n"
     "        else if (rgb.g == vmax) h = 1.0 / 3.0 + deltaR - deltaB;\n"
     "        else if (rgb.b == vmax) h = 2.0 / 3.0 + deltaG - deltaR;\n"
     "        if (h < 0.0) h += 1.0;\n"
     "        if (h > 1.0) h -= 1.0;\n"
     "    }\n"
     "    return vec4(h, s, v, rgb.a);\n"
     "}\n"},
    {Shader::Fragment,
     "vec4 premultiply(vec4 color) { return vec4(color.rgb * color.a, color.a); } "
     "vec4 unpremultiply(vec4 color) { return color.a == 0.0 ? color : vec4(color.rgb / color.a, color.a); }"},
};

// Derived from the table, so the per-group arrays grow with it.
constexpr int kBuiltInCount = int(sizeof(kBuiltInSnippets) / sizeof(kBuiltInSnippets[0]));

// A shader object belongs to the share group it was made in: a program
// made in another group would link without it (a fragment shader alone
// links, and draws nothing). So each group gets its own, made on first use
// there and kept while the group lives; they are deleted with the group,
// whose end took their GL objects.
using BuiltInShaders = std::array<Shader *, kBuiltInCount>;

// Guards the table below. The static is built on first use, which avoids depending on the order in
// which globals are initialised.
QMutex &builtInShadersMutex()
{
    static QMutex s_mutex;
    return s_mutex;
}

QHash<QObject *, BuiltInShaders> &builtInShadersByGroup()
{
    static QHash<QObject *, BuiltInShaders> s_shaders;
    return s_shaders;
}

// Returns the shared shader for the current context's share group, compiling it on first request.
// The table keeps ownership: the shader has no parent, and a program that attaches it must not
// delete it. The lock is held through compilation, so two threads cannot both fill the same slot.
Shader *builtInShader(int index)
{
    QObject *group = Vostrek::OpenGL::currentShareGroup();
    QMutexLocker locker(&builtInShadersMutex());
    auto found = builtInShadersByGroup().find(group);
    if (found == builtInShadersByGroup().end()) {
        // The braces set the slots to null, which marks a shader as not yet made.
        found = builtInShadersByGroup().insert(group, BuiltInShaders{});
        // The group's objects end with it; a later group may get its address.
        if (group) {
            // The lambda uses the group pointer just as a key; the group is already being
            // destroyed when it runs.
            QObject::connect(group, &QObject::destroyed, group, [group] {
                BuiltInShaders ended{};
                {
                    // The entry is taken out under the lock, but the shaders are deleted after the
                    // lock is gone, which keeps the locked section short.
                    QMutexLocker groupLocker(&builtInShadersMutex());
                    ended = builtInShadersByGroup().take(group);
                }
                for (Shader *shader : ended) {
                    // Forgetting the GL name first stops the destructor from calling
                    // glDeleteShader for an object that ended with its group. Slots never used are
                    // null, and deleting null does nothing.
                    if (shader)
                        shader->forgetGLObject();
                    delete shader;
                }
            });
        }
    }
    // A reference into the table, so the assignment below stores the new shader there. It stays
    // valid because nothing is inserted into the hash before the function returns.
    Shader *&shader = (*found)[size_t(index)];
    if (!shader) {
        shader = new Shader(kBuiltInSnippets[index].type);
        shader->compileSourceCode(kBuiltInSnippets[index].source);
    }
    return shader;
}

// Qt's generic matrices keep their values column-major, as GL expects.
template <int C, int R>
void toFloats(const QGenericMatrix<C, R, double> &matrix, float *out)
{
    // Narrows double to float in storage order; out must have room for C * R values.
    const double *values = matrix.constData();
    for (int i = 0; i < C * R; ++i)
        out[i] = float(values[i]);
}

// Sets count matrices; without the non-square entry point the columns go to
// C consecutive vecR uniforms each.
template <int C, int R>
void setMatrices(int location, const QGenericMatrix<C, R, double> *matrices, int count,
                 PFNGLUNIFORMMATRIX2FVPROC entryPoint)
{
    // A location of -1 stands for a uniform that is absent from the linked program or was
    // optimised away.
    if (location == -1 || count <= 0)
        return;
    // Up to 256 floats fit on the stack, for example 28 matrices of 3x3 (252 floats); larger
    // arrays go to the heap.
    QVarLengthArray<float, 256> floats(count * C * R);
    for (int i = 0; i < count; ++i)
        toFloats(matrices[i], floats.data() + i * C * R);
    if (entryPoint) {
        entryPoint(location, count, GL_FALSE, floats.constData());
        return;
    }
    // One vector per column: a single matrix with C = 2 and R = 3 is sent as two vec3 values from
    // six floats. The shader has to declare the uniform as such an array for this path to match.
    switch (R) {
    case 2:
        glUniform2fv(location, count * C, floats.constData());
        break;
    case 3:
        glUniform3fv(location, count * C, floats.constData());
        break;
    default:
        glUniform4fv(location, count * C, floats.constData());
        break;
    }
}

// Text mode turns "\r\n" into "\n". Characters outside Latin-1 do not survive the conversion,
// which matters little for GLSL keywords but does for comments. The flag tells an unreadable file
// from an empty one.
QByteArray readTextFile(const QString &fileName, bool *ok)
{
    QFile file(fileName);
    *ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*ok)
        return QByteArray();
    QTextStream stream(&file);
    return stream.readAll().toLatin1();
}

} // namespace

// Makes no GL call; the program object is created by init() on first need. The defaults describe a
// geometry shader that takes triangles and emits a strip of at most three vertices, and link()
// passes them on just when a geometry shader is present.
ShaderProgram::ShaderProgram()
    : m_geometryOutputVertexCount(3)
    , m_geometryInputType(GL_TRIANGLES)
    , m_geometryOutputType(GL_TRIANGLE_STRIP)
{
}

// Shaders this program made are children and are deleted by the QObject base after this body.
// Stock shaders belong to the share group's table and outlive the program.
ShaderProgram::~ShaderProgram()
{
    // Programs are often short-lived (thumbnails, effect previews); keeping
    // their GL objects would leak them for the life of the share group.
    if (m_programId != 0)
        glDeleteProgram(m_programId);
}

// Creates the program object once, on demand. After a failed attempt m_initialised stays set, so
// later calls return true without trying again; callers therefore also test m_programId.
bool ShaderProgram::init()
{
    if (m_programId != 0 || m_initialised)
        return true;
    m_initialised = true;
    m_programId = glCreateProgram();
    if (m_programId == 0) {
        LOG4CPLUS_ERROR(logger(), "ShaderProgram::init(): could not create shader program");
        return false;
    }
    return true;
}

// Attaches a shader without taking ownership, so one passed in from outside must stay alive while
// it is listed here. It is not checked for having compiled; an uncompiled one shows up as a link
// failure.
bool ShaderProgram::addShader(Shader *shader)
{
    if (!init())
        return false;
    // The id is tested again because init() also returns true after an earlier creation failure.
    if (m_programId == 0 || !shader || shader->shaderId() == 0)
        return false;
    glAttachShader(m_programId, shader->shaderId());
    // The previous link no longer reflects the attached shaders, so bind() has to link again.
    m_linked = false;
    m_shaders.append(shader);
    return true;
}

// Compiles and attaches in one step. The new shader is a child of this program, so the caller has
// nothing to delete.
bool ShaderProgram::addShaderFromSourceCode(Shader::ShaderType type, const char *source)
{
    if (!init())
        return false;
    auto *shader = new Shader(type, this);
    if (!shader->compileSourceCode(source)) {
        // The log has to be copied before the shader that holds it is deleted.
        m_log = shader->log();
        delete shader;
        return false;
    }
    return addShader(shader);
}

bool ShaderProgram::addShaderFromSourceCode(Shader::ShaderType type, const QByteArray &source)
{
    return addShaderFromSourceCode(type, source.constData());
}

// The source is converted to Latin-1, so it should keep to that character set.
bool ShaderProgram::addShaderFromSourceCode(Shader::ShaderType type, const QString &source)
{
    return addShaderFromSourceCode(type, source.toLatin1());
}

bool ShaderProgram::addShaderFromSourceFile(Shader::ShaderType type, const QString &fileName)
{
    if (!init())
        return false;
    auto *shader = new Shader(type, this);
    if (!shader->compileSourceFile(fileName)) {
        // The shader is new, so when the file could not be opened its log is empty and m_log
        // becomes empty too; the reason is then found in the logger's output.
        m_log = shader->log();
        delete shader;
        return false;
    }
    return addShader(shader);
}

// Joins the files, in list order, into the source of a single shader, so later files can use
// functions from earlier ones. A "#version" line belongs at the start of the first file. The texts
// are joined with nothing between them, so a file without a final newline runs on into the next.
void ShaderProgram::addShadersFromFiles(Shader::ShaderType type, const QStringList &fileNames)
{
    QByteArray joined;
    for (const QString &fileName : fileNames) {
        bool ok = false;
        const QByteArray text = readTextFile(fileName, &ok);
        // An unreadable file is logged and left out; the remaining ones are still compiled
        // together.
        if (!ok) {
            LOG4CPLUS_ERROR(logger(), "ShaderProgram::addShadersFromFiles(): Can't open shader file " << fileName);
            continue;
        }
        joined += text;
    }
    addShaderFromSourceCode(type, joined.constData());
}

// Takes the shader of the share group that is current now, so the program must be built with the
// same context, or one sharing with it, that will use it.
void ShaderProgram::addBuiltInShader(int index)
{
    addShader(builtInShader(index));
}

// The numbers here and in the following methods are positions in kBuiltInSnippets and must change
// together with it.
void ShaderProgram::addDefaultVertexShader() { addBuiltInShader(0); }
void ShaderProgram::addDefaultFragmentShader() { addBuiltInShader(1); }
void ShaderProgram::addColoredQuadVertexShader() { addBuiltInShader(2); }
void ShaderProgram::addColoredQuadFragmentShader() { addBuiltInShader(3); }
void ShaderProgram::addRec709LumaFragmentShader() { addBuiltInShader(4); }
void ShaderProgram::addHSVConversionFragmentShader() { addBuiltInShader(5); }
void ShaderProgram::addPremultiplicationFragmentShader() { addBuiltInShader(6); }

// For a program whose share group has ended: drops the names so that no later destructor calls GL
// with them. m_initialised is left as it is, so init() does not create a replacement.
void ShaderProgram::forgetGLObjects()
{
    m_programId = 0;
    m_linked = false;
    m_shaders.clear();
    // Just the shaders made by this program are children. Stock ones are forgotten when their
    // group's table entry is removed.
    const QList<Shader *> owned = findChildren<Shader *>(QString(), Qt::FindDirectChildrenOnly);
    for (Shader *shader : owned)
        shader->forgetGLObject();
}

// Detaches without deleting: a shader this program made remains its child until the program is
// destroyed. GL keeps the last linked executable, but clearing m_linked makes bind() link again
// first.
void ShaderProgram::removeShader(Shader *shader)
{
    if (m_programId != 0 && shader)
        glDetachShader(m_programId, shader->shaderId());
    m_linked = false;
    if (shader)
        m_shaders.removeAll(shader);
}

void ShaderProgram::removeAllShaders()
{
    // qAsConst keeps the loop from detaching the implicitly shared list and copying it.
    for (Shader *shader : qAsConst(m_shaders)) {
        if (m_programId != 0 && shader && shader->shaderId() != 0)
            glDetachShader(m_programId, shader->shaderId());
    }
    // With the list empty, link() first asks GL for the existing link status, so a program linked
    // before this call can still be bound with the executable it has.
    m_shaders.clear();
    m_linked = false;
}

bool ShaderProgram::link()
{
    if (m_programId == 0)
        return false;
    // Nothing was added through this class, but the program may have been linked by other means
    // through programId(), or earlier, before its shaders were removed. If GL reports it as
    // linked, that result is kept.
    if (m_shaders.isEmpty()) {
        GLint status = 0;
        glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
        m_linked = status != 0;
        if (m_linked)
            return true;
    }
    // The entry point is a pointer that stays null where the extension is missing. The parameters
    // take effect at link time, so they have to be set before glLinkProgram. They belong to the
    // program, not to a shader, so the first geometry shader found is enough.
    if (glProgramParameteriEXT) {
        for (Shader *shader : qAsConst(m_shaders)) {
            if (shader->shaderType() & Shader::Geometry) {
                glProgramParameteriEXT(m_programId, GL_GEOMETRY_INPUT_TYPE_EXT, GLint(m_geometryInputType));
                glProgramParameteriEXT(m_programId, GL_GEOMETRY_OUTPUT_TYPE_EXT, GLint(m_geometryOutputType));
                glProgramParameteriEXT(m_programId, GL_GEOMETRY_VERTICES_OUT_EXT, m_geometryOutputVertexCount);
                break;
            }
        }
    }
    glLinkProgram(m_programId);
    GLint status = 0;
    glGetProgramiv(m_programId, GL_LINK_STATUS, &status);
    m_linked = status != 0;

    // Cleared on each real link, so an old message does not outlive a later success.
    m_log.clear();
    GLint logLength = 0;
    glGetProgramiv(m_programId, GL_INFO_LOG_LENGTH, &logLength);
    // A length of 1 is just the terminator. Unlike Shader::compile(), this keeps and logs the text
    // after a successful link as well, so warnings appear here too.
    if (logLength > 1) {
        QByteArray buffer(logLength, '\0');
        GLsizei written = 0;
        glGetProgramInfoLog(m_programId, logLength, &written, buffer.data());
        m_log = QString::fromLatin1(buffer.constData(), written);
        if (objectName().isEmpty())
            LOG4CPLUS_ERROR(logger(), "ShaderProgram::link(): " << m_log);
        else
            LOG4CPLUS_ERROR(logger(), "ShaderProgram::link(): [" << objectName() << "] " << m_log);
    }
    return m_linked;
}

// Creates the program object if there is none yet, which is why it is not const; 0 means creation
// failed.
unsigned ShaderProgram::programId()
{
    init();
    return m_programId;
}

// Links lazily: shaders may be added in any number and the cost is paid once, here. A program to
// which nothing was ever added has id 0 and is refused; unlike addShader(), this does not create
// one.
bool ShaderProgram::bind()
{
    if (m_programId == 0)
        return false;
    if (!m_linked && !link())
        return false;
    glUseProgram(m_programId);
    return true;
}

void ShaderProgram::release()
{
    // Leaves no program in use, whichever one was bound. The pointer is null until GLEW has been
    // initialised.
    if (glUseProgram)
        glUseProgram(0);
}

// Asks GL on each call, so code that sets a uniform often should keep the result and use the int
// overloads. An unlinked program yields -1, which the setters ignore: a value set by name before
// bind() or link() is logged and lost, not stored for later.
int ShaderProgram::uniformLocation(const char *name) const
{
    if (!m_linked) {
        LOG4CPLUS_ERROR(logger(), "ShaderProgram::uniformLocation(" << name << "): shader program is not linked");
        return -1;
    }
    return glGetUniformLocation(m_programId, name);
}

int ShaderProgram::uniformLocation(const QByteArray &name) const
{
    return uniformLocation(name.constData());
}

int ShaderProgram::uniformLocation(const QString &name) const
{
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid for the call.
    return uniformLocation(name.toLatin1().constData());
}

// Same contract as uniformLocation(): it needs a linked program and returns -1 for an unknown
// name.
int ShaderProgram::attributeLocation(const char *name) const
{
    if (!m_linked) {
        LOG4CPLUS_ERROR(logger(), "ShaderProgram::attributeLocation(" << name << "): shader program is not linked");
        return -1;
    }
    return glGetAttribLocation(m_programId, name);
}

int ShaderProgram::attributeLocation(const QByteArray &name) const
{
    return attributeLocation(name.constData());
}

int ShaderProgram::attributeLocation(const QString &name) const
{
    return attributeLocation(name.toLatin1().constData());
}

// May be called before shaders are added, since it creates the program on demand. GL applies the
// binding at the next link, so the current link is marked stale.
void ShaderProgram::bindAttributeLocation(const char *name, int location)
{
    if (!init() || m_programId == 0)
        return;
    glBindAttribLocation(m_programId, GLuint(location), name);
    m_linked = false;
}

void ShaderProgram::bindAttributeLocation(const QByteArray &name, int location)
{
    bindAttributeLocation(name.constData(), location);
}

void ShaderProgram::bindAttributeLocation(const QString &name, int location)
{
    bindAttributeLocation(name.toLatin1().constData(), location);
}

void ShaderProgram::drawQuad(const QSize &size)
{
    drawQuad(size.width(), size.height());
}

// Covers the whole viewport with the whole texture. The projection maps 0..width to -1..1, so for
// width 200 the corners land on x = -1 and x = 1 whatever the viewport's real size.
void ShaderProgram::drawQuad(int width, int height)
{
    QMatrix4x4 projection;
    projection.ortho(0, width, 0, height, -1, 1);
    const float w = float(width);
    const float h = float(height);
    // Corner order for a triangle strip: lower left, lower right, upper left, upper right. The
    // strip forms two triangles sharing the diagonal; going round the outline instead would leave
    // part of the quad uncovered.
    const float positions[] = {0, 0, w, 0, 0, h, w, h};
    static const float kTextureCoordinates[] = {0, 0, 1, 0, 0, 1, 1, 1};
    drawQuad(projection, positions, kTextureCoordinates);
}

// Draws part of a view, sampling the matching part of a texture that spans the view. With x = 50,
// width = 100 and viewWidth = 200, the texture coordinates run from 0.25 to 0.75 and the quad from
// -0.5 to 0.5 in clip space. The view's width and height must not be zero, as the coordinates are
// divided by them.
void ShaderProgram::drawQuad(int x, int y, int width, int height, int viewWidth, int viewHeight)
{
    QMatrix4x4 projection;
    projection.ortho(0, viewWidth, 0, viewHeight, -1, 1);
    const float x0 = float(x);
    const float y0 = float(y);
    const float x1 = float(x + width);
    const float y1 = float(y + height);
    const float positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const float vw = float(viewWidth);
    const float vh = float(viewHeight);
    const float textureCoordinates[] = {x0 / vw, y0 / vh, x1 / vw, y0 / vh, x0 / vw, y1 / vh, x1 / vw, y1 / vh};
    drawQuad(projection, positions, textureCoordinates);
}

// The other overloads end here. Both arrays hold four x, y pairs in strip order. The program must
// already be bound, because the uniform goes to the program in use, and no buffer may be bound to
// GL_ARRAY_BUFFER, or GL would take the pointers for offsets into it.
void ShaderProgram::drawQuad(const QMatrix4x4 &projection, const float *positions, const float *textureCoordinates)
{
    // A location found once is kept for later draws. A missing name leaves -1 and is looked up
    // again next time; the quad is then drawn without that input.
    if (m_projectionLocation < 0)
        m_projectionLocation = uniformLocation("uPMatrix");
    if (m_projectionLocation != -1)
        setUniformValue(m_projectionLocation, projection);

    if (m_positionLocation < 0)
        m_positionLocation = attributeLocation("aVertexPosition");
    if (m_textureCoordinateLocation < 0)
        m_textureCoordinateLocation = attributeLocation("aTextureCoord");
    // GL reads these arrays when glDrawArrays runs and keeps no copy, so the callers' local arrays
    // need to last just until this method returns.
    if (m_positionLocation != -1) {
        glEnableVertexAttribArray(GLuint(m_positionLocation));
        glVertexAttribPointer(GLuint(m_positionLocation), 2, GL_FLOAT, GL_FALSE, 0, positions);
    }
    if (m_textureCoordinateLocation != -1) {
        glEnableVertexAttribArray(GLuint(m_textureCoordinateLocation));
        glVertexAttribPointer(GLuint(m_textureCoordinateLocation), 2, GL_FLOAT, GL_FALSE, 0, textureCoordinates);
    }
    // The same full quad is drawn once per rectangle, cut to it by the scissor box, so texture
    // coordinates need no adjusting. The region's constructor has already enabled the scissor
    // test. A region with no rectangles draws nothing.
    if (const ScopedScissorRegion *region = ScopedScissorRegion::current()) {
        for (const QRect &rect : region->rects()) {
            glScissor(rect.x(), rect.y(), rect.width(), rect.height());
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
    } else {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Left enabled, these locations would make a later draw read from arrays that no longer exist.
    if (m_positionLocation != -1)
        glDisableVertexAttribArray(GLuint(m_positionLocation));
    if (m_textureCoordinateLocation != -1)
        glDisableVertexAttribArray(GLuint(m_textureCoordinateLocation));
}

// Stays at 0 when GL rejects the query, for example without geometry shader support. Needs a
// current context.
int ShaderProgram::maxGeometryOutputVertices() const
{
    GLint count = 0;
    glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT, &count);
    return count;
}

// Uniform setters by location.

void ShaderProgram::setUniformValue(int location, float value)
{
    // GL writes to the program currently in use, not to this object's, so bind() has to come
    // before this and the other setters by location.
    if (location != -1)
        glUniform1fv(location, 1, &value);
}

void ShaderProgram::setUniformValue(int location, int value)
{
    if (location != -1)
        glUniform1i(location, value);
}

void ShaderProgram::setUniformValue(int location, unsigned int value)
{
    // Sent through the signed entry point, so it suits an int or sampler uniform; values above the
    // signed range arrive as negative numbers.
    if (location != -1)
        glUniform1i(location, GLint(value));
}

void ShaderProgram::setUniformValue(int location, float x, float y)
{
    if (location != -1) {
        const GLfloat values[] = {x, y};
        glUniform2fv(location, 1, values);
    }
}

void ShaderProgram::setUniformValue(int location, float x, float y, float z)
{
    if (location != -1) {
        const GLfloat values[] = {x, y, z};
        glUniform3fv(location, 1, values);
    }
}

void ShaderProgram::setUniformValue(int location, float x, float y, float z, float w)
{
    if (location != -1) {
        const GLfloat values[] = {x, y, z, w};
        glUniform4fv(location, 1, values);
    }
}

void ShaderProgram::setUniformValue(int location, const QVector2D &value)
{
    // QVector2D is made of two consecutive floats, so its address can serve as the array; the 3D
    // and 4D setters rely on the same layout.
    if (location != -1)
        glUniform2fv(location, 1, reinterpret_cast<const GLfloat *>(&value));
}

void ShaderProgram::setUniformValue(int location, const QVector3D &value)
{
    if (location != -1)
        glUniform3fv(location, 1, reinterpret_cast<const GLfloat *>(&value));
}

void ShaderProgram::setUniformValue(int location, const QVector4D &value)
{
    if (location != -1)
        glUniform4fv(location, 1, reinterpret_cast<const GLfloat *>(&value));
}

// Components go out as 0..1 in red, green, blue, alpha order and are not premultiplied:
// half-transparent red arrives as about (1, 0, 0, 0.5).
void ShaderProgram::setUniformValue(int location, const QColor &color)
{
    if (location != -1) {
        const GLfloat values[] = {float(color.redF()), float(color.greenF()), float(color.blueF()),
                                  float(color.alphaF())};
        glUniform4fv(location, 1, values);
    }
}

void ShaderProgram::setUniformValue(int location, const QPoint &point)
{
    // An integer point needs an ivec2 uniform, whereas QPointF, QSize and QSizeF need a vec2. GL
    // rejects the call when the declared type differs.
    if (location != -1)
        glUniform2i(location, point.x(), point.y());
}

void ShaderProgram::setUniformValue(int location, const QPointF &point)
{
    // The point's coordinates are qreal, usually double, so they are converted one by one instead
    // of being passed by address.
    if (location != -1) {
        const GLfloat values[] = {float(point.x()), float(point.y())};
        glUniform2fv(location, 1, values);
    }
}

// Sent as floats although the size holds integers, so shaders can divide by it directly.
void ShaderProgram::setUniformValue(int location, const QSize &size)
{
    if (location != -1) {
        const GLfloat values[] = {float(size.width()), float(size.height())};
        glUniform2fv(location, 1, values);
    }
}

void ShaderProgram::setUniformValue(int location, const QSizeF &size)
{
    if (location != -1) {
        const GLfloat values[] = {float(size.width()), float(size.height())};
        glUniform2fv(location, 1, values);
    }
}

// Single matrices are sent as arrays of one, so conversion and the fallback for absent entry
// points stay in setMatrices().
void ShaderProgram::setUniformValue(int location, const Matrix2x2 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix2x3 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix2x4 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix3x2 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix3x3 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix3x4 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix4x2 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const Matrix4x3 &value)
{
    setUniformValueArray(location, &value, 1);
}

void ShaderProgram::setUniformValue(int location, const QMatrix4x4 &value)
{
    setUniformValueArray(location, &value, 1);
}

// Plain arrays are passed untransposed, so the first index is the column: in the 4x4 form
// value[3][0] to value[3][2] hold the translation.
void ShaderProgram::setUniformValue(int location, const float value[2][2])
{
    if (location != -1)
        glUniformMatrix2fv(location, 1, GL_FALSE, value[0]);
}

void ShaderProgram::setUniformValue(int location, const float value[3][3])
{
    if (location != -1)
        glUniformMatrix3fv(location, 1, GL_FALSE, value[0]);
}

void ShaderProgram::setUniformValue(int location, const float value[4][4])
{
    if (location != -1)
        glUniformMatrix4fv(location, 1, GL_FALSE, value[0]);
}

// A translation by (5, 7) gives the last column (5, 7, 1), so (x, y, 1) becomes (x + 5, y + 7, 1).
// With a perspective transform the third component is no longer 1 and the shader has to divide by
// it.
void ShaderProgram::setUniformValue(int location, const QTransform &value)
{
    if (location != -1) {
        // Column-major: the shader's mat3 maps (x, y, 1) as the transform
        // maps the point (x, y).
        const GLfloat values[] = {float(value.m11()), float(value.m12()), float(value.m13()),
                                  float(value.m21()), float(value.m22()), float(value.m23()),
                                  float(value.dx()),  float(value.dy()),  float(value.m33())};
        glUniformMatrix3fv(location, 1, GL_FALSE, values);
    }
}

// Uniform setters by name.

void ShaderProgram::setUniformValue(const char *name, float value) { setUniformValue(uniformLocation(name), value); }
// The setters by name do a lookup on each call and then follow the rules of the matching setter by
// location: an unknown name is silently ignored, an unlinked program is logged.
void ShaderProgram::setUniformValue(const char *name, int value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, unsigned int value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, float x, float y) { setUniformValue(uniformLocation(name), x, y); }
void ShaderProgram::setUniformValue(const char *name, float x, float y, float z)
{
    setUniformValue(uniformLocation(name), x, y, z);
}
void ShaderProgram::setUniformValue(const char *name, float x, float y, float z, float w)
{
    setUniformValue(uniformLocation(name), x, y, z, w);
}
void ShaderProgram::setUniformValue(const char *name, const QVector2D &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const QVector3D &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const QVector4D &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const QColor &color) { setUniformValue(uniformLocation(name), color); }
void ShaderProgram::setUniformValue(const char *name, const QPoint &point) { setUniformValue(uniformLocation(name), point); }
void ShaderProgram::setUniformValue(const char *name, const QPointF &point) { setUniformValue(uniformLocation(name), point); }
void ShaderProgram::setUniformValue(const char *name, const QSize &size) { setUniformValue(uniformLocation(name), size); }
void ShaderProgram::setUniformValue(const char *name, const QSizeF &size) { setUniformValue(uniformLocation(name), size); }
void ShaderProgram::setUniformValue(const char *name, const Matrix2x2 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix2x3 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix2x4 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix3x2 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix3x3 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix3x4 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix4x2 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const Matrix4x3 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const QMatrix4x4 &value) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const float value[2][2]) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const float value[3][3]) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const float value[4][4]) { setUniformValue(uniformLocation(name), value); }
void ShaderProgram::setUniformValue(const char *name, const QTransform &value) { setUniformValue(uniformLocation(name), value); }

// Uniform arrays by location.

void ShaderProgram::setUniformValueArray(int location, const int *values, int count)
{
    if (location != -1)
        glUniform1iv(location, count, values);
}

void ShaderProgram::setUniformValueArray(int location, const unsigned int *values, int count)
{
    // int and unsigned int have the same size, so the values are passed in place without a copy.
    if (location != -1)
        glUniform1iv(location, count, reinterpret_cast<const GLint *>(values));
}

// count is the number of tuples, not of floats: count 3 with tupleSize 2 reads six floats and
// fills a vec2[3]. A tupleSize outside 1..4 is logged and sets nothing.
void ShaderProgram::setUniformValueArray(int location, const float *values, int count, int tupleSize)
{
    if (location == -1)
        return;
    switch (tupleSize) {
    case 1:
        glUniform1fv(location, count, values);
        break;
    case 2:
        glUniform2fv(location, count, values);
        break;
    case 3:
        glUniform3fv(location, count, values);
        break;
    case 4:
        glUniform4fv(location, count, values);
        break;
    default:
        LOG4CPLUS_ERROR(logger(), "ShaderProgram::setUniformValueArray(): size " << tupleSize << " not supported");
        break;
    }
}

void ShaderProgram::setUniformValueArray(int location, const QVector2D *values, int count)
{
    // The vectors lie back to back without padding, so the array can be read as 2 * count floats.
    if (location != -1)
        glUniform2fv(location, count, reinterpret_cast<const GLfloat *>(values));
}

void ShaderProgram::setUniformValueArray(int location, const QVector3D *values, int count)
{
    if (location != -1)
        glUniform3fv(location, count, reinterpret_cast<const GLfloat *>(values));
}

void ShaderProgram::setUniformValueArray(int location, const QVector4D *values, int count)
{
    if (location != -1)
        glUniform4fv(location, count, reinterpret_cast<const GLfloat *>(values));
}

void ShaderProgram::setUniformValueArray(int location, const Matrix2x2 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix2fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix2x3 *values, int count)
{
    // The first number is the columns, the second the rows, in GL's naming as in QGenericMatrix.
    // The non-square entry points came with OpenGL 2.1; on an older context the pointer is null
    // and setMatrices() sends columns instead.
    setMatrices(location, values, count, glUniformMatrix2x3fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix2x4 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix2x4fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix3x2 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix3x2fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix3x3 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix3fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix3x4 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix3x4fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix4x2 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix4x2fv);
}

void ShaderProgram::setUniformValueArray(int location, const Matrix4x3 *values, int count)
{
    setMatrices(location, values, count, glUniformMatrix4x3fv);
}

// Does not go through setMatrices(), because QMatrix4x4 is a class of its own that already holds
// floats in column-major order.
void ShaderProgram::setUniformValueArray(int location, const QMatrix4x4 *values, int count)
{
    if (location == -1 || count <= 0)
        return;
    // Room for 16 matrices before the heap is needed.
    QVarLengthArray<float, 256> floats(count * 16);
    for (int i = 0; i < count; ++i) {
        const float *data = values[i].constData();
        // Besides its 16 floats a QMatrix4x4 stores a flag word, so an array of them is not one
        // run of floats and has to be packed matrix by matrix.
        std::copy(data, data + 16, floats.data() + i * 16);
    }
    glUniformMatrix4fv(location, count, GL_FALSE, floats.constData());
}

// Uniform arrays by name.

void ShaderProgram::setUniformValueArray(const char *name, const int *values, int count)
{
    // As with the single values, the name is resolved on each call and the program must be both
    // linked and in use.
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const unsigned int *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const float *values, int count, int tupleSize)
{
    setUniformValueArray(uniformLocation(name), values, count, tupleSize);
}
void ShaderProgram::setUniformValueArray(const char *name, const QVector2D *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const QVector3D *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const QVector4D *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix2x2 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix2x3 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix2x4 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix3x2 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix3x3 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix3x4 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix4x2 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const Matrix4x3 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}
void ShaderProgram::setUniformValueArray(const char *name, const QMatrix4x4 *values, int count)
{
    setUniformValueArray(uniformLocation(name), values, count);
}

// Attribute values.

void ShaderProgram::setAttributeValue(int location, float value)
{
    // Sets the constant that vertices receive while the attribute's array is disabled. It is state
    // of the context, not of this program, so it remains after another program is bound.
    if (location != -1)
        glVertexAttrib1fv(GLuint(location), &value);
}

void ShaderProgram::setAttributeValue(int location, float x, float y)
{
    if (location != -1) {
        const GLfloat values[] = {x, y};
        glVertexAttrib2fv(GLuint(location), values);
    }
}

void ShaderProgram::setAttributeValue(int location, float x, float y, float z)
{
    if (location != -1) {
        const GLfloat values[] = {x, y, z};
        glVertexAttrib3fv(GLuint(location), values);
    }
}

void ShaderProgram::setAttributeValue(int location, float x, float y, float z, float w)
{
    if (location != -1) {
        const GLfloat values[] = {x, y, z, w};
        glVertexAttrib4fv(GLuint(location), values);
    }
}

void ShaderProgram::setAttributeValue(int location, const QVector2D &value)
{
    if (location != -1)
        glVertexAttrib2fv(GLuint(location), reinterpret_cast<const GLfloat *>(&value));
}

void ShaderProgram::setAttributeValue(int location, const QVector3D &value)
{
    if (location != -1)
        glVertexAttrib3fv(GLuint(location), reinterpret_cast<const GLfloat *>(&value));
}

void ShaderProgram::setAttributeValue(int location, const QVector4D &value)
{
    if (location != -1)
        glVertexAttrib4fv(GLuint(location), reinterpret_cast<const GLfloat *>(&value));
}

void ShaderProgram::setAttributeValue(int location, const QColor &value)
{
    // Same component order and range as the colour uniform, so a shader can take either without
    // conversion.
    if (location != -1) {
        const GLfloat values[] = {float(value.redF()), float(value.greenF()), float(value.blueF()),
                                  float(value.alphaF())};
        glVertexAttrib4fv(GLuint(location), values);
    }
}

// A matrix attribute takes one location per column. With location 4, columns 3 and rows 2,
// locations 4, 5 and 6 receive the values starting at indices 0, 2 and 4.
void ShaderProgram::setAttributeValue(int location, const float *values, int columns, int rows)
{
    // Tested before the location, so an unsupported row count is reported even if the attribute
    // does not exist.
    if (rows < 1 || rows > 4) {
        LOG4CPLUS_ERROR(logger(), "ShaderProgram::setAttributeValue(): rows " << rows << " not supported");
        return;
    }
    if (location == -1)
        return;
    for (int column = 0; column < columns; ++column) {
        const GLuint index = GLuint(location + column);
        const float *columnValues = values + column * rows;
        switch (rows) {
        case 1:
            glVertexAttrib1fv(index, columnValues);
            break;
        case 2:
            glVertexAttrib2fv(index, columnValues);
            break;
        case 3:
            glVertexAttrib3fv(index, columnValues);
            break;
        default:
            glVertexAttrib4fv(index, columnValues);
            break;
        }
    }
}

// The overloads by name need a linked program for the lookup, although the value itself is stored
// in the context.
void ShaderProgram::setAttributeValue(const char *name, float value) { setAttributeValue(attributeLocation(name), value); }
void ShaderProgram::setAttributeValue(const char *name, float x, float y) { setAttributeValue(attributeLocation(name), x, y); }
void ShaderProgram::setAttributeValue(const char *name, float x, float y, float z)
{
    setAttributeValue(attributeLocation(name), x, y, z);
}
void ShaderProgram::setAttributeValue(const char *name, float x, float y, float z, float w)
{
    setAttributeValue(attributeLocation(name), x, y, z, w);
}
void ShaderProgram::setAttributeValue(const char *name, const QVector2D &value) { setAttributeValue(attributeLocation(name), value); }
void ShaderProgram::setAttributeValue(const char *name, const QVector3D &value) { setAttributeValue(attributeLocation(name), value); }
void ShaderProgram::setAttributeValue(const char *name, const QVector4D &value) { setAttributeValue(attributeLocation(name), value); }
void ShaderProgram::setAttributeValue(const char *name, const QColor &value) { setAttributeValue(attributeLocation(name), value); }
void ShaderProgram::setAttributeValue(const char *name, const float *values, int columns, int rows)
{
    setAttributeValue(attributeLocation(name), values, columns, rows);
}

// Attribute arrays.

void ShaderProgram::setAttributeArray(int location, const float *values, int tupleSize, int stride)
{
    // GL remembers the pointer and reads through it when drawing, so the values must stay in place
    // until the last draw that uses them. The stride is in bytes from one vertex to the next; 0
    // means tightly packed. The array still has to be enabled separately.
    if (location != -1)
        glVertexAttribPointer(GLuint(location), tupleSize, GL_FLOAT, GL_FALSE, stride, values);
}

void ShaderProgram::setAttributeArray(int location, const QVector2D *values, int stride)
{
    if (location != -1)
        glVertexAttribPointer(GLuint(location), 2, GL_FLOAT, GL_FALSE, stride, values);
}

void ShaderProgram::setAttributeArray(int location, const QVector3D *values, int stride)
{
    if (location != -1)
        glVertexAttribPointer(GLuint(location), 3, GL_FLOAT, GL_FALSE, stride, values);
}

void ShaderProgram::setAttributeArray(int location, const QVector4D *values, int stride)
{
    if (location != -1)
        glVertexAttribPointer(GLuint(location), 4, GL_FLOAT, GL_FALSE, stride, values);
}

void ShaderProgram::setAttributeArray(int location, unsigned type, const void *values, int tupleSize, int stride)
{
    // Normalisation is on for this overload: integer types are scaled to 0..1 or -1..1, so an
    // unsigned byte of 255 reads as 1.0 in the shader. Floats are unaffected.
    if (location != -1)
        glVertexAttribPointer(GLuint(location), tupleSize, type, GL_TRUE, stride, values);
}

// The offset is in bytes into the buffer bound to GL_ARRAY_BUFFER at the time of this call; GL
// records that buffer, so another may be bound afterwards. GL takes the offset in the pointer
// parameter, and quintptr widens it to pointer size first.
void ShaderProgram::setAttributeBuffer(int location, unsigned type, int offset, int tupleSize, int stride)
{
    if (location != -1)
        glVertexAttribPointer(GLuint(location), tupleSize, type, GL_TRUE, stride,
                              reinterpret_cast<const void *>(quintptr(offset)));
}

// Needed for arrays set through setAttributeArray() or setAttributeBuffer(); drawQuad() enables
// and disables its own.
void ShaderProgram::enableAttributeArray(int location)
{
    if (location != -1)
        glEnableVertexAttribArray(GLuint(location));
}

// Should follow the draw. An array left enabled would be read by later draws, even those of other
// programs that use the same location.
void ShaderProgram::disableAttributeArray(int location)
{
    if (location != -1)
        glDisableVertexAttribArray(GLuint(location));
}

void ShaderProgram::setAttributeArray(const char *name, const float *values, int tupleSize, int stride)
{
    // The lookup happens first, so on an unlinked program the pointer is not recorded at all.
    setAttributeArray(attributeLocation(name), values, tupleSize, stride);
}
void ShaderProgram::setAttributeArray(const char *name, const QVector2D *values, int stride)
{
    setAttributeArray(attributeLocation(name), values, stride);
}
void ShaderProgram::setAttributeArray(const char *name, const QVector3D *values, int stride)
{
    setAttributeArray(attributeLocation(name), values, stride);
}
void ShaderProgram::setAttributeArray(const char *name, const QVector4D *values, int stride)
{
    setAttributeArray(attributeLocation(name), values, stride);
}
void ShaderProgram::setAttributeArray(const char *name, unsigned type, const void *values, int tupleSize, int stride)
{
    setAttributeArray(attributeLocation(name), type, values, tupleSize, stride);
}
void ShaderProgram::setAttributeBuffer(const char *name, unsigned type, int offset, int tupleSize, int stride)
{
    setAttributeBuffer(attributeLocation(name), type, offset, tupleSize, stride);
}
// Must resolve to the same location as the matching setAttributeArray() call, so no relink with
// changed bindings may come between them.
void ShaderProgram::enableAttributeArray(const char *name) { enableAttributeArray(attributeLocation(name)); }
void ShaderProgram::disableAttributeArray(const char *name) { disableAttributeArray(attributeLocation(name)); }

} // namespace OpenGL
