#include "Model/vkRendererProgramSet.h"

#include "Model/vkRendererPrograms.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QOpenGLContext>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

// Keyed by share group; null stands for "no context current". An entry
// leaves with its group, and the set is left undeleted then: its GL
// objects went with the group's last context, and deleting the programs
// would call GL with no context current.
QHash<const QOpenGLContextGroup *, RendererProgramSet *> &sets()
{
    static QHash<const QOpenGLContextGroup *, RendererProgramSet *> s_sets;
    return s_sets;
}

// A group may end on another thread than the one drawing in a group of
// its own.
QMutex &setsMutex()
{
    static QMutex s_mutex;
    return s_mutex;
}

template <class T>
bool make(std::unique_ptr<T> &slot)
{
    if (slot)
        return false;
    slot = std::make_unique<T>();
    return true;
}

template <class T>
int made(const std::unique_ptr<T> &slot)
{
    return slot ? 1 : 0;
}

} // namespace

RendererProgramSet::RendererProgramSet() = default;

RendererProgramSet::~RendererProgramSet() = default;

RendererProgramSet *RendererProgramSet::forCurrentContext()
{
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLContextGroup *group = context ? context->shareGroup() : nullptr;
    QMutexLocker locker(&setsMutex());
    RendererProgramSet *&set = sets()[group];
    if (!set) {
        set = new RendererProgramSet;
        if (group) {
            QObject::connect(group, &QObject::destroyed, group, [group] {
                QMutexLocker groupLocker(&setsMutex());
                sets().remove(group);
            });
        }
    }
    return set;
}

bool RendererProgramSet::compileNext()
{
    // In the order a look render first needs them, the thumbnails' last.
    return make(stripAlphaPass) || make(premultiplyAlphaPass) || make(objectID) || make(drawClampedTexture)
           || make(scaling) || make(lightPass) || make(unaffectedLightBackground) || make(unaffectedLightPart)
           || make(refractionPart) || make(reflectionPart) || make(diffusePart) || make(drawTexturedQuad)
           || make(blur) || make(transparency) || make(environmentPass) || make(embedAlphaPass) || make(drawSRGB)
           || make(watermark) || make(surfaceIDRender) || make(partThumbnail) || make(lightThumbnail);
}

void RendererProgramSet::compileAll()
{
    QElapsedTimer timer;
    timer.start();
    int count = 0;
    while (compileNext())
        ++count;
    LOG4CPLUS_DEBUG(logger(), "RendererProgramSet::compileAll(): " << count << " programs made in " << timer.elapsed()
                                                                   << " ms");
}

int RendererProgramSet::compiledCount() const
{
    return made(lightPass) + made(lightThumbnail) + made(drawSRGB) + made(watermark) + made(drawTexturedQuad)
           + made(blur) + made(transparency) + made(environmentPass) + made(scaling) + made(unaffectedLightPart)
           + made(unaffectedLightBackground) + made(reflectionPart) + made(refractionPart) + made(diffusePart)
           + made(partThumbnail) + made(objectID) + made(surfaceIDRender) + made(embedAlphaPass)
           + made(stripAlphaPass) + made(premultiplyAlphaPass) + made(drawClampedTexture);
}

} // namespace Prax
