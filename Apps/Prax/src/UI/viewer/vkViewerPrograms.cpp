/*
 * Compiles the viewer's GLSL programs and draws with them over the project rectangle. Each execute
 * binds its program and the textures it was given, sets the uniforms and hands over to one shared
 * quad routine. The quad is laid out in image pixels; the model-view matrix places it, and an
 * orthographic projection of the project's size takes it to clip space. An OpenGL context must be
 * current from construction on. GLEW's header stands first because it refuses to follow the
 * system's own GL header.
 */
#include <GL/glew.h>

#include "UI/viewer/vkViewerPrograms.h"

#include "Model/settings/vkSettingsNames.h"

#include "OpenGL/vkTexture.h"

namespace Prax {

namespace {

// Mesa compiles a source without "#version" as GLSL 1.10, and nothing may
// come before that line.
const char kVertexSource[] =
    "#version 120\n"
    "attribute highp vec2 aVertexPosition;\n"
    "attribute highp vec2 aTextureCoord;\n"
    "uniform highp mat4 uMVMatrix;\n"
    "uniform highp mat4 uPMatrix;\n"
    "varying highp vec2 vTextureCoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = uPMatrix * uMVMatrix * vec4(aVertexPosition, 0.0, 1.0);\n"
    "    vTextureCoord = aTextureCoord;\n"
    "}\n";

// The sRGB version is made by defining DISPLAY_SRGB after the version line:
// a per-pixel branch on a uniform costs every drawn pixel.
const char kDrawTextureFragmentSource[] =
    "varying highp vec2 vTextureCoord;\n"
    "uniform sampler2D uTexture;\n"
    // IEC 61966-2-1; the linear segment also takes negative values.
    "float encodeSRGB(float v)\n"
    "{\n"
    "    if (v < 0.0031308049535603713)\n"
    "        return 12.92 * v;\n"
    "    return 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec4 c = texture2D(uTexture, vTextureCoord);\n"
    "#ifdef DISPLAY_SRGB\n"
    "    c = vec4(encodeSRGB(c.r), encodeSRGB(c.g), encodeSRGB(c.b), encodeSRGB(c.a));\n"
    "#endif\n"
    "    gl_FragColor = c;\n"
    "}\n";

// Distorts the coordinate, looks up both passes there and takes the larger value as coverage o.
// The factor f is 1 at the corners, where s = 0.5, so they stay put; with k = 0.2 the middle of a
// side has s = 0.25 and f = 0.95, and its offset shrinks from 0.5 to 0.475. The stroke's weight is
// the difference between the left and right neighbours plus that between the upper and lower ones:
// 0 on an evenly covered area, which shows the fill, and 1 on a straight upright edge with
// coverage 1 on one side and 0 on the other.
const char kObjectHighlightFragmentSource[] =
    "#version 120\n"
    "varying highp vec2 vTextureCoord;\n"
    "uniform sampler2D uTexture;\n"
    "uniform mat4 uTextureMatrix;\n"
    "uniform sampler2D uRefrTexture;\n"
    "uniform mat4 uRefrTextureMatrix;\n"
    "uniform mediump vec4 uFillColor;\n"
    "uniform mediump vec4 uStrokeColor;\n"
    "uniform highp float uZoom;\n"
    "uniform float uLensDistortion;\n"
    // Nothing outside the data window; the upper bound allows one view
    // pixel's step, the lower none.
    "vec4 clampedLookup(sampler2D s, vec2 p, vec2 margin)\n"
    "{\n"
    "    if (p.x < 0.0 || p.y < 0.0 || p.x > 1.0 + margin.x || p.y > 1.0 + margin.y)\n"
    "        return vec4(0.0);\n"
    "    return texture2D(s, p);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    float k = uLensDistortion;\n"
    "    vec2 c = vTextureCoord - vec2(0.5);\n"
    "    float s = dot(c, c);\n"
    "    float f = 1.0 + s * k - 0.5 * k;\n"
    "    vec2 t = f * c + vec2(0.5);\n"
    "    vec2 a = (uTextureMatrix * vec4(t, 0.0, 1.0)).st;\n"
    "    vec2 b = (uRefrTextureMatrix * vec4(t, 0.0, 1.0)).st;\n"
    // fwidth counts per view pixel, uZoom view pixels per image pixel: a
    // step is about one image pixel of the texture.
    "    vec2 ma = fwidth(a);\n"
    "    vec2 mb = fwidth(b);\n"
    "    vec2 da = ma * uZoom;\n"
    "    vec2 db = mb * uZoom;\n"
    "    float o = max(clampedLookup(uTexture, a, ma).a, clampedLookup(uRefrTexture, b, mb).b);\n"
    "    float oa = max(clampedLookup(uTexture, a + vec2(da.x, 0.0), ma).a,\n"
    "                   clampedLookup(uRefrTexture, b + vec2(db.x, 0.0), mb).b);\n"
    "    float ob = max(clampedLookup(uTexture, a - vec2(da.x, 0.0), ma).a,\n"
    "                   clampedLookup(uRefrTexture, b - vec2(db.x, 0.0), mb).b);\n"
    "    float oc = max(clampedLookup(uTexture, a + vec2(0.0, da.y), ma).a,\n"
    "                   clampedLookup(uRefrTexture, b + vec2(0.0, db.y), mb).b);\n"
    "    float od = max(clampedLookup(uTexture, a - vec2(0.0, da.y), ma).a,\n"
    "                   clampedLookup(uRefrTexture, b - vec2(0.0, db.y), mb).b);\n"
    "    float edge = 1.0 - (abs(oa - ob) + abs(oc - od));\n"
    "    gl_FragColor = mix(o * uFillColor, uStrokeColor, 1.0 - edge);\n"
    "}\n";

// Lower left, lower right, upper left, upper right: the order must stay that of the positions in
// drawLayerQuad, or the image is mirrored or twisted.
const float kTextureCoordinates[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

// One unit is one project pixel, with y up. For a width of 1920, x = 0 maps to -1 and x = 1920 to
// 1; the quad's z of 0 lies midway in the depth range.
QMatrix4x4 projectionFor(const QSize &size)
{
    QMatrix4x4 projection;
    projection.ortho(0.0f, float(size.width()), 0.0f, float(size.height()), -1.0f, 1.0f);
    return projection;
}

} // namespace

// The program must be bound and its uniforms set before the call, as the draw happens in here.
void drawLayerQuad(OpenGL::ShaderProgram *program, int width, int height)
{
    const int position = program->attributeLocation("aVertexPosition");
    const int textureCoordinate = program->attributeLocation("aTextureCoord");
    const float w = float(width);
    const float h = float(height);
    const float positions[] = {0.0f, 0.0f, w, 0.0f, 0.0f, h, w, h};
    program->enableAttributeArray(position);
    program->enableAttributeArray(textureCoordinate);
    program->setAttributeArray(position, positions, 2, 0);
    program->setAttributeArray(textureCoordinate, kTextureCoordinates, 2, 0);
    // The strip makes two triangles of the four corners, the second sharing an edge with the
    // first. The draw has to come before the return, since positions is a local array.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Switched off again so that a later draw does not read from the arrays set here.
    program->disableAttributeArray(position);
    program->disableAttributeArray(textureCoordinate);
}

DrawTextureProgram::DrawTextureProgram(bool encodeSRGB)
    : m_encodeSRGB(encodeSRGB)
{
    addShaderFromSourceCode(OpenGL::Shader::Vertex, kVertexSource);
    // The version line is added here and not kept in the fragment source, because the define has
    // to stand between that line and the code.
    const QByteArray header = encodeSRGB ? QByteArrayLiteral("#version 120\n#define DISPLAY_SRGB\n")
                                         : QByteArrayLiteral("#version 120\n");
    addShaderFromSourceCode(OpenGL::Shader::Fragment, header + kDrawTextureFragmentSource);
    // Linking comes last, when both shaders are attached.
    link();
}

DrawTextureProgram::~DrawTextureProgram() = default;

void DrawTextureProgram::execute(const OpenGL::Texture &texture, const QSize &size, const QMatrix4x4 &modelView,
                                 bool pixelExact)
{
    // The copy keeps the texture alive while it is drawn.
    const OpenGL::Texture held = texture;
    bind();
    if (!held.isNull())
        held.bind(0, GL_LINEAR);
    // Zoomed in, image pixels show as sharp squares; zoomed out they are
    // filtered. At 1:1 on whole pixels every view pixel samples one texel
    // centre, where the filters agree, and nearest is the cheaper one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, pixelExact ? GL_NEAREST : GL_LINEAR);
    // Filters are stored in the bound texture object, not in the program, so both calls have to
    // follow the bind. They are made at each draw, since other code using the texture may have set
    // different ones.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A sampler uniform takes the number of the texture unit, not the texture's name.
    setUniformValue("uTexture", 0);
    setUniformValue("uPMatrix", projectionFor(size));
    setUniformValue("uMVMatrix", modelView);
    drawLayerQuad(this, size.width(), size.height());
    release();
    // A null texture offers nothing to unbind, so unit 0 is cleared by hand.
    if (held.isNull()) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        held.unbind(0, false);
    }
}

ObjectHighlightProgram::ObjectHighlightProgram()
{
    addShaderFromSourceCode(OpenGL::Shader::Vertex, kVertexSource);
    addShaderFromSourceCode(OpenGL::Shader::Fragment, kObjectHighlightFragmentSource);
    link();
}

ObjectHighlightProgram::~ObjectHighlightProgram() = default;

// Puts coverage on unit 0 and refraction on unit 1; the sampler uniforms below must name the same
// units. Either pass may be null, and is then neither bound nor unbound.
void ObjectHighlightProgram::execute(const OpenGL::Texture &coverage, const OpenGL::Texture &refraction,
                                     const QVector4D &fillColor, const QVector4D &strokeColor, const QSize &size,
                                     float zoom, float lensDistortion, const QMatrix4x4 &modelView)
{
    bind();
    if (!coverage.isNull())
        coverage.bind(0, GL_LINEAR);
    if (!refraction.isNull())
        refraction.bind(1, GL_LINEAR);
    setUniformValue("uTexture", 0);
    // The matrix takes coordinates of the project rectangle to those of the texture's data window.
    // A pass that holds only part of the image thus falls outside 0..1 elsewhere, where the shader
    // counts it as uncovered.
    setUniformValue("uTextureMatrix", coverage.isNull() ? QMatrix4x4() : coverage.dataWindowMatrix());
    setUniformValue("uRefrTexture", 1);
    setUniformValue("uRefrTextureMatrix", refraction.isNull() ? QMatrix4x4() : refraction.dataWindowMatrix());
    setUniformValue("uFillColor", fillColor);
    setUniformValue("uStrokeColor", strokeColor);
    // Turns the shader's step per view pixel into one per image pixel. At zoom 4 over an image
    // 1000 wide, without distortion and with an identity texture matrix, a view pixel steps
    // 0.00025, and times 4 that is 0.001, or one image pixel. The outline therefore widens on
    // screen as the user zooms in.
    setUniformValue("uZoom", zoom);
    setUniformValue("uLensDistortion", lensDistortion);
    setUniformValue("uPMatrix", projectionFor(size));
    setUniformValue("uMVMatrix", modelView);
    // The quad covers the whole project, not just the part's data window; the shader leaves the
    // rest uncovered.
    drawLayerQuad(this, size.width(), size.height());
    if (!refraction.isNull())
        refraction.unbind(1, false);
    if (!coverage.isNull())
        coverage.unbind(0, false);
    // Released only after the draw, because the uniforms above go to the bound program.
    release();
}

} // namespace Prax
