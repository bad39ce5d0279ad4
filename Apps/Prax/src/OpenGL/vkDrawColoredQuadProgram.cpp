/*
 * Fills or outlines a rectangle in a single colour, binding its program, setting matrix and
 * colour, and drawing four corners. Construction and drawing both need a current GL context.
 */
#include <GL/glew.h>

#include "OpenGL/vkDrawColoredQuadProgram.h"

namespace OpenGL {

DrawColoredQuadProgram::DrawColoredQuadProgram()
{
    addColoredQuadVertexShader();
    addColoredQuadFragmentShader();
    link();
}

void DrawColoredQuadProgram::execute(unsigned mode, QMatrix4x4 matrix, const QVector4D &color, const QRectF &rect)
{
    // Drawing with whatever program happens to be current would put
    // unrelated output into the target.
    if (!bind())
        return;
    setUniformValue(uniformLocation("uMatrix"), matrix);
    setUniformValue(uniformLocation("uColor"), color);

    const double x = rect.left();
    const double y = rect.top();
    const double w = rect.width();
    const double h = rect.height();
    // The corners run around the perimeter, which suits both a line loop and a triangle fan: a 30
    // by 40 rectangle at (10, 20) gives (10,20), (10,60), (40,60), (40,20).
    const float positions[] = {float(x), float(y), float(x), float(y + h),
                               float(x + w), float(y + h), float(x + w), float(y)};
    const int location = attributeLocation("aVertexPosition");
    if (location != -1) {
        glEnableVertexAttribArray(GLuint(location));
        glVertexAttribPointer(GLuint(location), 2, GL_FLOAT, GL_FALSE, 0, positions);
    }
    glDrawArrays(mode, 0, 4);
    if (location != -1)
        glDisableVertexAttribArray(GLuint(location));
    release();
}

} // namespace OpenGL
