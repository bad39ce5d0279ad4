/*
 * Gathers shaders into a GL program, then feeds that program its uniforms, vertex attributes and
 * screen quads. The working order is to add shaders, fix attribute locations and geometry
 * settings, link through link() or the first bind(), and only then look up locations, set values
 * and draw. Setters come in two families, one taking a location and one taking a name. The object
 * itself keeps little more than the program name, the link state and the shader list. In GL,
 * uniform values live in the program, while attribute values and arrays belong to the context and
 * outlast a change of program.
 */
#pragma once

#include "OpenGL/vkShader.h"

#include <QGenericMatrix>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Forward declarations are enough because these types appear below only as references and
// pointers. Code that passes one must include its Qt header itself.
class QColor;
class QMatrix4x4;
class QPoint;
class QPointF;
class QSize;
class QSizeF;
class QTransform;
class QVector2D;
class QVector3D;
class QVector4D;

namespace OpenGL {

// Matrices of doubles as the model keeps them; they reach GL as floats.
using Matrix2x2 = QGenericMatrix<2, 2, double>;
using Matrix2x3 = QGenericMatrix<2, 3, double>;
using Matrix2x4 = QGenericMatrix<2, 4, double>;
using Matrix3x2 = QGenericMatrix<3, 2, double>;
using Matrix3x3 = QGenericMatrix<3, 3, double>;
using Matrix3x4 = QGenericMatrix<3, 4, double>;
using Matrix4x2 = QGenericMatrix<4, 2, double>;
using Matrix4x3 = QGenericMatrix<4, 3, double>;

// One GLSL program object, created lazily and linked on first bind. Base of
// every program class of the renderer and the viewer. Uniform setters act
// on the current program, so bind() first. The GL program is deleted with
// the object, so a context of the share group must be current then.
class ShaderProgram : public QObject
{
    Q_OBJECT

public:
    // There is no parent parameter, so a new program has no QObject parent to delete it unless one
    // is set later.
    ShaderProgram();
    ~ShaderProgram() override;

    bool init();

    bool addShader(Shader *shader);
    // The const char * form makes a string literal an exact match; with only the QByteArray and
    // QString forms, a literal could convert to either and the call would be ambiguous.
    bool addShaderFromSourceCode(Shader::ShaderType type, const char *source);
    bool addShaderFromSourceCode(Shader::ShaderType type, const QByteArray &source);
    bool addShaderFromSourceCode(Shader::ShaderType type, const QString &source);
    bool addShaderFromSourceFile(Shader::ShaderType type, const QString &fileName);
    // Joins the files' texts into one shader; unreadable files are skipped.
    void addShadersFromFiles(Shader::ShaderType type, const QStringList &fileNames);

    // Process-wide snippets, compiled once and shared by every program.
    void addDefaultVertexShader();
    // These adders return nothing, unlike addShaderFromSourceCode(), so a caller learns of trouble
    // from the result of link() or bind().
    void addDefaultFragmentShader();
    void addColoredQuadVertexShader();
    void addColoredQuadFragmentShader();
    void addRec709LumaFragmentShader();
    void addHSVConversionFragmentShader();
    void addPremultiplicationFragmentShader();

    // For a program whose share group has ended and taken its GL objects
    // with it: drops the names of the program and of the shaders it owns,
    // so that destroying them makes no GL call (see Shader::forgetGLObject).
    // Shared shaders it only uses are forgotten by their owner.
    void forgetGLObjects();

    void removeShader(Shader *shader);
    // The list is returned by value, so a loop over it is not disturbed by removeShader(). The
    // pointers in it are still the program's own shaders, not copies.
    QList<Shader *> shaders() const { return m_shaders; }
    void removeAllShaders();

    // Virtual, so a program class can add its own steps to linking. A successful GL link resets
    // uniforms to their initial values and may assign new locations, so after a relink both have
    // to be set up again.
    virtual bool link();
    // Reads the stored flag without a GL call, so it needs no current context.
    bool isLinked() const { return m_linked; }
    QString log() const { return m_log; }
    unsigned programId();

    // The first call may link, so anything that GL reads at link time must be set before it. Check
    // the result before setting uniforms, since they would otherwise go to whichever program is
    // current.
    bool bind();
    void release();

    // Valid only once the program is linked. GL answers -1 for a name that is not an active
    // uniform, which includes one that is declared but that the GLSL compiler dropped because
    // nothing uses it.
    int uniformLocation(const char *name) const;
    int uniformLocation(const QByteArray &name) const;
    int uniformLocation(const QString &name) const;
    int attributeLocation(const char *name) const;
    int attributeLocation(const QByteArray &name) const;
    int attributeLocation(const QString &name) const;
    // GL applies the binding at the next link, so calling this on a linked program changes nothing
    // until it is linked again. A matrix takes one location per column: a mat4 bound to 3 occupies
    // 3, 4, 5 and 6.
    void bindAttributeLocation(const char *name, int location);
    void bindAttributeLocation(const QByteArray &name, int location);
    void bindAttributeLocation(const QString &name, int location);

    // Screen-aligned quad under an orthographic projection set into
    // "uPMatrix"; (0, 0) is the bottom-left corner. The caller binds the
    // program, its textures and sets the viewport.
    void drawQuad(const QSize &size);
    void drawQuad(int width, int height);
    // All six arguments are ints, so a wrong order compiles silently: position first, then the
    // quad's size, then the view's size.
    void drawQuad(int x, int y, int width, int height, int viewWidth, int viewHeight);

    int maxGeometryOutputVertices() const;
    // Only stores the number: there is no range check and m_linked stays as it is, so a program
    // that is already linked is not changed by it. The two type setters below behave the same way.
    void setGeometryOutputVertexCount(int count) { m_geometryOutputVertexCount = count; }
    int geometryOutputVertexCount() const { return m_geometryOutputVertexCount; }
    void setGeometryInputType(unsigned type) { m_geometryInputType = type; }
    unsigned geometryInputType() const { return m_geometryInputType; }
    void setGeometryOutputType(unsigned type) { m_geometryOutputType = type; }
    unsigned geometryOutputType() const { return m_geometryOutputType; }

    // Uniforms. A location of -1 sets nothing.
    void setUniformValue(int location, float value);
    // Samplers must be set through this form, as GL rejects float values for them. A bool argument
    // also lands here by promotion, while a double literal such as 1.0 is ambiguous between the
    // three scalar forms; write 1.0f.
    void setUniformValue(int location, int value);
    void setUniformValue(int location, unsigned int value);
    void setUniformValue(int location, float x, float y);
    void setUniformValue(int location, float x, float y, float z);
    void setUniformValue(int location, float x, float y, float z, float w);
    void setUniformValue(int location, const QVector2D &value);
    void setUniformValue(int location, const QVector3D &value);
    void setUniformValue(int location, const QVector4D &value);
    void setUniformValue(int location, const QColor &color);
    void setUniformValue(int location, const QPoint &point);
    void setUniformValue(int location, const QPointF &point);
    void setUniformValue(int location, const QSize &size);
    void setUniformValue(int location, const QSizeF &size);
    void setUniformValue(int location, const Matrix2x2 &value);
    // QGenericMatrix takes columns first, as GLSL does: Matrix2x3 has 2 columns of 3 rows, six
    // values, and corresponds to mat2x3.
    void setUniformValue(int location, const Matrix2x3 &value);
    void setUniformValue(int location, const Matrix2x4 &value);
    void setUniformValue(int location, const Matrix3x2 &value);
    void setUniformValue(int location, const Matrix3x3 &value);
    void setUniformValue(int location, const Matrix3x4 &value);
    void setUniformValue(int location, const Matrix4x2 &value);
    void setUniformValue(int location, const Matrix4x3 &value);
    void setUniformValue(int location, const QMatrix4x4 &value);
    // The parameter is really a pointer to rows of two floats, so the compiler checks only the
    // second dimension. A const float[4][2] would also be accepted here.
    void setUniformValue(int location, const float value[2][2]);
    void setUniformValue(int location, const float value[3][3]);
    void setUniformValue(int location, const float value[4][4]);
    void setUniformValue(int location, const QTransform &value);

    // The class keeps no general table of locations, so for a uniform set very often, look the
    // location up once after linking and use the forms above.
    void setUniformValue(const char *name, float value);
    void setUniformValue(const char *name, int value);
    void setUniformValue(const char *name, unsigned int value);
    void setUniformValue(const char *name, float x, float y);
    void setUniformValue(const char *name, float x, float y, float z);
    void setUniformValue(const char *name, float x, float y, float z, float w);
    void setUniformValue(const char *name, const QVector2D &value);
    void setUniformValue(const char *name, const QVector3D &value);
    void setUniformValue(const char *name, const QVector4D &value);
    void setUniformValue(const char *name, const QColor &color);
    void setUniformValue(const char *name, const QPoint &point);
    void setUniformValue(const char *name, const QPointF &point);
    void setUniformValue(const char *name, const QSize &size);
    void setUniformValue(const char *name, const QSizeF &size);
    void setUniformValue(const char *name, const Matrix2x2 &value);
    void setUniformValue(const char *name, const Matrix2x3 &value);
    void setUniformValue(const char *name, const Matrix2x4 &value);
    void setUniformValue(const char *name, const Matrix3x2 &value);
    void setUniformValue(const char *name, const Matrix3x3 &value);
    void setUniformValue(const char *name, const Matrix3x4 &value);
    void setUniformValue(const char *name, const Matrix4x2 &value);
    void setUniformValue(const char *name, const Matrix4x3 &value);
    void setUniformValue(const char *name, const QMatrix4x4 &value);
    void setUniformValue(const char *name, const float value[2][2]);
    void setUniformValue(const char *name, const float value[3][3]);
    void setUniformValue(const char *name, const float value[4][4]);
    void setUniformValue(const char *name, const QTransform &value);

    void setUniformValueArray(int location, const int *values, int count);
    void setUniformValueArray(int location, const unsigned int *values, int count);
    // A bare float pointer does not tell float, vec2, vec3 and vec4 arrays apart, hence tupleSize,
    // which GL limits to 1 to 4. The pointer carries no length either, so the caller must supply
    // enough values.
    void setUniformValueArray(int location, const float *values, int count, int tupleSize);
    void setUniformValueArray(int location, const QVector2D *values, int count);
    void setUniformValueArray(int location, const QVector3D *values, int count);
    void setUniformValueArray(int location, const QVector4D *values, int count);
    // GL's float matrix calls cannot read these doubles in place, so the elements have to be
    // converted first.
    void setUniformValueArray(int location, const Matrix2x2 *values, int count);
    void setUniformValueArray(int location, const Matrix2x3 *values, int count);
    void setUniformValueArray(int location, const Matrix2x4 *values, int count);
    void setUniformValueArray(int location, const Matrix3x2 *values, int count);
    void setUniformValueArray(int location, const Matrix3x3 *values, int count);
    void setUniformValueArray(int location, const Matrix3x4 *values, int count);
    void setUniformValueArray(int location, const Matrix4x2 *values, int count);
    void setUniformValueArray(int location, const Matrix4x3 *values, int count);
    // QMatrix4x4 holds a flag field beside its 16 floats, so an array of them is not one unbroken
    // run of floats that GL could read directly.
    void setUniformValueArray(int location, const QMatrix4x4 *values, int count);

    void setUniformValueArray(const char *name, const int *values, int count);
    void setUniformValueArray(const char *name, const unsigned int *values, int count);
    void setUniformValueArray(const char *name, const float *values, int count, int tupleSize);
    void setUniformValueArray(const char *name, const QVector2D *values, int count);
    void setUniformValueArray(const char *name, const QVector3D *values, int count);
    void setUniformValueArray(const char *name, const QVector4D *values, int count);
    void setUniformValueArray(const char *name, const Matrix2x2 *values, int count);
    void setUniformValueArray(const char *name, const Matrix2x3 *values, int count);
    void setUniformValueArray(const char *name, const Matrix2x4 *values, int count);
    void setUniformValueArray(const char *name, const Matrix3x2 *values, int count);
    void setUniformValueArray(const char *name, const Matrix3x3 *values, int count);
    void setUniformValueArray(const char *name, const Matrix3x4 *values, int count);
    void setUniformValueArray(const char *name, const Matrix4x2 *values, int count);
    void setUniformValueArray(const char *name, const Matrix4x3 *values, int count);
    void setUniformValueArray(const char *name, const QMatrix4x4 *values, int count);

    // Constant values of generic vertex attributes (used while their
    // arrays are disabled).
    void setAttributeValue(int location, float value);
    // GL fills in missing components with 0 for z and 1 for w, so a vec4 attribute given (x, y)
    // reads (x, y, 0, 1).
    void setAttributeValue(int location, float x, float y);
    void setAttributeValue(int location, float x, float y, float z);
    void setAttributeValue(int location, float x, float y, float z, float w);
    void setAttributeValue(int location, const QVector2D &value);
    void setAttributeValue(int location, const QVector3D &value);
    void setAttributeValue(int location, const QVector4D &value);
    void setAttributeValue(int location, const QColor &value);
    // A matrix attribute, column by column at consecutive locations.
    void setAttributeValue(int location, const float *values, int columns, int rows);

    void setAttributeValue(const char *name, float value);
    void setAttributeValue(const char *name, float x, float y);
    void setAttributeValue(const char *name, float x, float y, float z);
    void setAttributeValue(const char *name, float x, float y, float z, float w);
    void setAttributeValue(const char *name, const QVector2D &value);
    void setAttributeValue(const char *name, const QVector3D &value);
    void setAttributeValue(const char *name, const QVector4D &value);
    void setAttributeValue(const char *name, const QColor &value);
    void setAttributeValue(const char *name, const float *values, int columns, int rows);

    // Vertex arrays from client memory; the forms with a type normalise
    // integer data.
    void setAttributeArray(int location, const float *values, int tupleSize, int stride = 0);
    // GL reads client memory at draw time, so the values must stay alive and in place until the
    // draw is done, and no buffer may be bound to GL_ARRAY_BUFFER when the pointer is set. The
    // stride is in bytes, with 0 meaning tightly packed.
    void setAttributeArray(int location, const QVector2D *values, int stride = 0);
    void setAttributeArray(int location, const QVector3D *values, int stride = 0);
    void setAttributeArray(int location, const QVector4D *values, int stride = 0);
    // With normalised GL_UNSIGNED_BYTE data, 255 reaches the shader as 1.0 and 51 as 0.2.
    void setAttributeArray(int location, unsigned type, const void *values, int tupleSize, int stride = 0);
    // Refers to the buffer bound to GL_ARRAY_BUFFER at the time of the call, with offset and
    // stride in bytes. For vertices of three position floats and two texture floats, the texture
    // part has offset 12 and stride 20.
    void setAttributeBuffer(int location, unsigned type, int offset, int tupleSize, int stride = 0);
    // Setting an array does not switch it on; until it is enabled, GL uses the constant attribute
    // value. The switch is not part of the program, so disable it after drawing or later draws
    // will still read the array.
    void enableAttributeArray(int location);
    void disableAttributeArray(int location);

    void setAttributeArray(const char *name, const float *values, int tupleSize, int stride = 0);
    void setAttributeArray(const char *name, const QVector2D *values, int stride = 0);
    void setAttributeArray(const char *name, const QVector3D *values, int stride = 0);
    void setAttributeArray(const char *name, const QVector4D *values, int stride = 0);
    void setAttributeArray(const char *name, unsigned type, const void *values, int tupleSize, int stride = 0);
    void setAttributeBuffer(const char *name, unsigned type, int offset, int tupleSize, int stride = 0);
    void enableAttributeArray(const char *name);
    void disableAttributeArray(const char *name);

private:
    void addBuiltInShader(int index);
    // Both arrays are plain float pointers without a length, so swapping them compiles silently.
    void drawQuad(const QMatrix4x4 &projection, const float *positions, const float *textureCoordinates);

    // GL never names a program 0, so 0 can stand for no program.
    unsigned m_programId = 0;
    bool m_initialised = false;
    bool m_linked = false;
    QString m_log;
    // Holds raw pointers, and may mix shaders the program owns with shared ones it only uses.
    // Clearing the list deletes nothing, and deleting every entry would destroy shaders that other
    // programs still need.
    QList<Shader *> m_shaders;
    int m_geometryOutputVertexCount = 0;
    unsigned m_geometryInputType = 0;
    unsigned m_geometryOutputType = 0;
    // These three start at -1, which is also GL's answer for a name it cannot find. Locations
    // belong to one link result, so values stored here go stale when the program is linked again.
    int m_projectionLocation = -1;
    int m_positionLocation = -1;
    int m_textureCoordinateLocation = -1;
};

} // namespace OpenGL
