/*
 * Wraps the creation, compiling and deletion of one GL shader object. The compileSourceCode()
 * overloads and compileSourceFile() narrow down to the const char * form, which inserts the
 * precision preamble, hands the pieces to GL and calls compile(). That records the status and, on
 * failure, the info log. An id of 0 marks a shader that could not be created or has been
 * forgotten; compiling it from source fails and its destructor makes no GL call.
 */
#include <GL/glew.h>

#include "OpenGL/vkShader.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QFile>

#include <cstring>
#include <vector>

namespace OpenGL {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.Shader"));
    return s_logger;
}

// Empty macros make the preprocessor remove the ES precision words from whatever text follows.
const char kPrecisionPreamble[] = "#define lowp\n#define mediump\n#define highp\n";

QString typeText(Shader::ShaderType type)
{
    switch (int(type)) {
    case Shader::Fragment:
        return QStringLiteral("Fragment");
    case Shader::Vertex:
        return QStringLiteral("Vertex");
    case Shader::Geometry:
        return QStringLiteral("Geometry");
    default:
        return QString();
    }
}

// Length of the leading "#version"/"#extension" lines, which GLSL requires
// before anything else, so the preamble has to follow them.
size_t headerLength(const char *source)
{
    size_t offset = 0;
    if (!source)
        return 0;
    // Counts whole lines including their newline: "#version 120\nvoid main()" gives 13. The
    // directive must be the very first character; a leading blank line or comment gives 0.
    while (source[offset] == '#'
           && (std::strncmp(source + offset, "#version", 8) == 0
               || std::strncmp(source + offset, "#extension", 10) == 0)) {
        const char *lineEnd = std::strchr(source + offset, '\n');
        if (!lineEnd)
            return std::strlen(source);
        offset = size_t(lineEnd - source) + 1;
    }
    return offset;
}

} // namespace

Shader::Shader(ShaderType type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
    // The type is compared as a whole value, so anything other than exactly Vertex or Geometry
    // makes a fragment shader.
    GLenum kind = GL_FRAGMENT_SHADER;
    if (int(type) == Vertex)
        kind = GL_VERTEX_SHADER;
    else if (int(type) == Geometry)
        kind = GL_GEOMETRY_SHADER_EXT;
    m_id = glCreateShader(kind);
    if (m_id == 0)
        LOG4CPLUS_ERROR(logger(), "Shader: could not create shader");
}

Shader::~Shader()
{
    if (m_id != 0)
        glDeleteShader(m_id);
}

void Shader::forgetGLObject()
{
    m_id = 0;
    m_compiled = false;
}

bool Shader::compileSourceCode(const char *source)
{
    if (m_id == 0)
        return false;

    const size_t header = headerLength(source);
    std::vector<const GLchar *> pieces;
    std::vector<GLint> lengths;
    if (header > 0) {
        pieces.push_back(source);
        lengths.push_back(GLint(header));
    }
    // The order is header, preamble, rest. Lengths are passed explicitly because the header piece
    // has no terminator of its own, and the preamble's terminator is left out of its count.
    pieces.push_back(kPrecisionPreamble);
    lengths.push_back(GLint(sizeof(kPrecisionPreamble) - 1));
    const char *rest = source ? source + header : "";
    pieces.push_back(rest);
    lengths.push_back(GLint(std::strlen(rest)));

    glShaderSource(m_id, GLsizei(pieces.size()), pieces.data(), lengths.data());
    return compile();
}

bool Shader::compileSourceCode(const QByteArray &source)
{
    return compileSourceCode(source.constData());
}

bool Shader::compileSourceCode(const QString &source)
{
    return compileSourceCode(source.toLatin1());
}

bool Shader::compileSourceFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG4CPLUS_ERROR(logger(), "Shader: Unable to open file" << fileName);
        return false;
    }
    return compileSourceCode(file.readAll());
}

bool Shader::compile()
{
    glCompileShader(m_id);
    GLint status = 0;
    glGetShaderiv(m_id, GL_COMPILE_STATUS, &status);
    m_compiled = status != 0;

    GLint logLength = 0;
    glGetShaderiv(m_id, GL_INFO_LOG_LENGTH, &logLength);
    // GL's length includes the terminator, so 1 means an empty log.
    if (!m_compiled && logLength > 1) {
        QByteArray buffer(logLength, '\0');
        GLsizei written = 0;
        glGetShaderInfoLog(m_id, logLength, &written, buffer.data());
        m_log = QString::fromLatin1(buffer.constData(), written);
        if (objectName().isEmpty())
            LOG4CPLUS_ERROR(logger(), "Shader::compile(" << typeText(m_type) << "): " << m_log);
        else
            LOG4CPLUS_ERROR(logger(), "Shader::compile(" << typeText(m_type) << ")[" << objectName() << "]: " << m_log);
        // Printed as GL holds it, so the line numbers in the log, which count the preamble's three
        // lines, match this text.
        LOG4CPLUS_ERROR(logger(), "Source code:\n" << sourceCode().constData());
    }
    return m_compiled;
}

QByteArray Shader::sourceCode() const
{
    if (m_id == 0)
        return QByteArray();
    GLint length = 0;
    glGetShaderiv(m_id, GL_SHADER_SOURCE_LENGTH, &length);
    if (length < 1)
        return QByteArray();
    QByteArray buffer(length, '\0');
    GLsizei written = 0;
    glGetShaderSource(m_id, length, &written, buffer.data());
    // The reported length included the terminator; the written count does not.
    buffer.truncate(written);
    return buffer;
}

} // namespace OpenGL
