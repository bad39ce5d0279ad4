#pragma once

#include "OpenGL/vkShaderProgram.h"

#include <QMatrix4x4>
#include <QRectF>
#include <QVector4D>

namespace OpenGL {

// Draws a rectangle in one colour with the caller's primitive (a line loop
// for the outline, a triangle fan to fill) and matrix.
class DrawColoredQuadProgram : public ShaderProgram
{
    Q_OBJECT

public:
    DrawColoredQuadProgram();

    void execute(unsigned mode, QMatrix4x4 matrix, const QVector4D &color, const QRectF &rect);
};

} // namespace OpenGL
