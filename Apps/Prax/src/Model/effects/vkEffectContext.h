#pragma once

#include "Model/objects/vkModelFwd.h"

#include "OpenGL/vkTexture.h"

#include <QSharedPointer>
#include <QVector2D>

namespace Prax {

// What the renderer hands an effect for one pass: the project, the image
// the pass works on, the image that entered the effect and the buffers of
// the current view and frame. Filled afresh before every execute call.
class EffectContext
{
public:
    // Read for the depth uniforms and as the prefix of image cache keys.
    QSharedPointer<IProject> project;
    // The image entering the effect, the same for all its passes.
    OpenGL::Texture inputTexture;
    // The effect's input for pass 0, the previous pass's output after.
    OpenGL::Texture texture;
    OpenGL::Texture depthTexture;
    OpenGL::Texture alphaTexture;
    OpenGL::Texture normalTexture;
    OpenGL::Texture fullLightTexture;
    OpenGL::Texture unaffectedLightTexture;
    OpenGL::Texture diffuseTexture;
    OpenGL::Texture reflectionTexture;
    // Not bound by basic effects.
    OpenGL::Texture refractionTexture;
    OpenGL::Texture objectIDTexture;
    // Render size over the project's image size, per axis.
    QVector2D renderScale = QVector2D(0, 0);
    int pass = 0;
};

} // namespace Prax
