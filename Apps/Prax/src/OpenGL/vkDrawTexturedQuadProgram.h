#pragma once

#include "OpenGL/vkShaderProgram.h"

#include <QMatrix4x4>
#include <QSize>

namespace OpenGL {

class Texture;

// Copies a texture over 0..width, 0..height of the current render target.
// The caller binds the target framebuffer and sets the viewport.
class DrawTexturedQuadProgram : public ShaderProgram
{
    Q_OBJECT

public:
    DrawTexturedQuadProgram();

    // The projection always comes from the size; the matrix is not used.
    void execute(const Texture &texture, QMatrix4x4 matrix, const QSize &size);

private:
    int m_textureLocation = -1;
};

} // namespace OpenGL
