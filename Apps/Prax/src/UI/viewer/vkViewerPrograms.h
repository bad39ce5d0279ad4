#pragma once

#include "OpenGL/vkShaderProgram.h"

#include <QMatrix4x4>
#include <QSize>
#include <QVector4D>

namespace OpenGL {
class Texture;
}

namespace Prax {

// The two programs the viewer layer draws into the viewer with. Each is
// made once per process on the first paint that needs it and serves every
// viewer, whose contexts share objects with the hidden GL widget. Used on
// the GUI thread with a context of the share group current.

// Draws a texture over the project rectangle; the encodeSRGB version
// encodes it to sRGB for display. The caller picks the version from the
// setting at each draw.
class DrawTextureProgram : public OpenGL::ShaderProgram
{
public:
    explicit DrawTextureProgram(bool encodeSRGB);
    ~DrawTextureProgram() override;

    bool encodesSRGB() const { return m_encodeSRGB; }

    // size: the project's size in pixels; modelView maps image pixels into
    // the orthographic space of that size. pixelExact: each image pixel
    // lands on exactly one view pixel (1:1 zoom on whole-pixel placement).
    void execute(const OpenGL::Texture &texture, const QSize &size, const QMatrix4x4 &modelView,
                 bool pixelExact = false);

private:
    bool m_encodeSRGB;
};

// Draws one part's overlay: a tint of its covered pixels and an outline
// along its edge, from its coverage ("UV" alpha) and refraction
// ("RefrShading" blue) passes, following the lens distortion of the image.
class ObjectHighlightProgram : public OpenGL::ShaderProgram
{
public:
    ObjectHighlightProgram();
    ~ObjectHighlightProgram() override;

    void execute(const OpenGL::Texture &coverage, const OpenGL::Texture &refraction, const QVector4D &fillColor,
                 const QVector4D &strokeColor, const QSize &size, float zoom, float lensDistortion,
                 const QMatrix4x4 &modelView);
};

// Draws the quad (0, 0)..(width, height) with texture coordinates 0..1
// through the bound program's "aVertexPosition" and "aTextureCoord".
void drawLayerQuad(OpenGL::ShaderProgram *program, int width, int height);

} // namespace Prax
