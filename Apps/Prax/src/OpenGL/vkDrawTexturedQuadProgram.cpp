#include <GL/glew.h>

#include "OpenGL/vkDrawTexturedQuadProgram.h"

#include "OpenGL/vkTexture.h"

namespace OpenGL {

DrawTexturedQuadProgram::DrawTexturedQuadProgram()
{
    addDefaultVertexShader();
    addDefaultFragmentShader();
    link();
    m_textureLocation = uniformLocation("uTexture");
}

void DrawTexturedQuadProgram::execute(const Texture &texture, QMatrix4x4, const QSize &size)
{
    // Drawing with whatever program happens to be current would put
    // unrelated output into the target.
    if (!bind())
        return;
    texture.bind(0, GL_LINEAR);
    if (m_textureLocation != -1)
        glUniform1i(m_textureLocation, 0);
    drawQuad(size.width(), size.height());
    release();
    texture.unbind(0, false);
}

} // namespace OpenGL
