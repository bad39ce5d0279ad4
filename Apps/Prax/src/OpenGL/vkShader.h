#pragma once

#include <QByteArray>
#include <QFlags>
#include <QObject>
#include <QString>

namespace OpenGL {

// One GLSL shader object of the current GL context. Sources get a preamble
// that defines the precision qualifiers away, so sources written for
// OpenGL ES compile on desktop GL. Created, compiled and deleted on the
// thread whose context is current; owned by its QObject parent (usually
// the program it is attached to).
class Shader : public QObject
{
    Q_OBJECT

public:
    enum ShaderTypeBit {
        Vertex = 0x0001,
        Fragment = 0x0002,
        Geometry = 0x0004
    };
    Q_DECLARE_FLAGS(ShaderType, ShaderTypeBit)

    explicit Shader(ShaderType type, QObject *parent = nullptr);
    ~Shader() override;

    ShaderType shaderType() const { return m_type; }
    unsigned shaderId() const { return m_id; }
    bool isCompiled() const { return m_compiled; }
    // The info log of the last failed compile; a later success keeps it.
    QString log() const { return m_log; }

    bool compileSourceCode(const char *source);
    bool compileSourceCode(const QByteArray &source);
    bool compileSourceCode(const QString &source);
    bool compileSourceFile(const QString &fileName);
    bool compile();

    // The text as GL holds it, preamble included.
    QByteArray sourceCode() const;

    // For a shader whose share group has ended and taken the GL object with
    // it: drops the name, so that destruction makes no GL call. With no
    // context of the group left, a call would reach no context or another
    // group's, where the same name may be an object of its own.
    void forgetGLObject();

private:
    ShaderType m_type;
    unsigned m_id = 0;
    bool m_compiled = false;
    QString m_log;
};

} // namespace OpenGL

Q_DECLARE_OPERATORS_FOR_FLAGS(OpenGL::Shader::ShaderType)
