/*
 * Keeps one set of shader programs for each OpenGL share group and fills it piece by piece.
 * forCurrentContext() finds or creates the set of the current context's group in a map guarded by
 * a mutex. compileNext() and compileAll() then construct whichever programs are still null, which
 * needs a context of that group to be current. When a group is destroyed, its set leaves the map,
 * its programs drop their GL names, and only then is the set deleted.
 */
#include "Model/render/vkRendererProgramSet.h"

#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QOpenGLContext>
#include <QVector>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
    return s_logger;
}

// Keyed by share group; null stands for "no context current". An entry
// leaves with its group and its set is deleted then, its programs first
// forgetting their GL objects: those went with the group's last context,
// and no context of the group is left to delete them in.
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

// The result tells whether this call constructed the program, not whether the slot is filled;
// compileNext() relies on that to stop after one.
template <class T>
bool make(std::unique_ptr<T> &slot)
{
    if (slot)
        return false;
    slot = std::make_unique<T>();
    return true;
}

template <class T>
void addIfMade(const std::unique_ptr<T> &slot, QVector<OpenGL::ShaderProgram *> *programs)
{
    if (slot)
        programs->append(slot.get());
}

// Each program member of the set has to be listed here as well as in compileNext(). One left out
// would be missing from compiledCount() and would not be told to forget its GL objects when the
// group ends.
QVector<OpenGL::ShaderProgram *> madePrograms(const RendererProgramSet &set)
{
    QVector<OpenGL::ShaderProgram *> programs;
    addIfMade(set.lightPass, &programs);
    addIfMade(set.lightPassOverSum, &programs);
    addIfMade(set.lightThumbnail, &programs);
    addIfMade(set.drawSRGB, &programs);
    addIfMade(set.watermark, &programs);
    addIfMade(set.drawTexturedQuad, &programs);
    addIfMade(set.blur, &programs);
    addIfMade(set.transparency, &programs);
    addIfMade(set.environmentPass, &programs);
    addIfMade(set.scaling, &programs);
    addIfMade(set.unaffectedLightPart, &programs);
    addIfMade(set.unaffectedLightBackground, &programs);
    addIfMade(set.unaffectedLightOpenBackground, &programs);
    addIfMade(set.reflectionPart, &programs);
    addIfMade(set.refractionPart, &programs);
    addIfMade(set.diffusePart, &programs);
    addIfMade(set.partThumbnail, &programs);
    addIfMade(set.objectID, &programs);
    addIfMade(set.surfaceIDRender, &programs);
    addIfMade(set.embedAlphaPass, &programs);
    addIfMade(set.stripAlphaPass, &programs);
    addIfMade(set.premultiplyAlphaPass, &programs);
    addIfMade(set.drawClampedTexture, &programs);
    return programs;
}

void deleteSetOfEndedGroup(const QOpenGLContextGroup *group)
{
    // Declared outside the locked block, so the mutex covers only the removal from the map and is
    // free again while the programs are torn down.
    std::unique_ptr<RendererProgramSet> set;
    {
        QMutexLocker locker(&setsMutex());
        // take() removes the entry and yields null when the group has none, which the test below
        // turns into an early return.
        set.reset(sets().take(group));
    }
    if (!set)
        return;
    // This has to run before the function ends, since the set's destructor deletes the programs
    // there.
    const QVector<OpenGL::ShaderProgram *> programs = madePrograms(*set);
    for (OpenGL::ShaderProgram *program : programs)
        program->forgetGLObjects();
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the program
// types, and unique_ptr needs the complete type to delete its object.
RendererProgramSet::RendererProgramSet() = default;

RendererProgramSet::~RendererProgramSet() = default;

RendererProgramSet *RendererProgramSet::forCurrentContext()
{
    const QOpenGLContext *context = QOpenGLContext::currentContext();
    QOpenGLContextGroup *group = context ? context->shareGroup() : nullptr;
    QMutexLocker locker(&setsMutex());
    // operator[] inserts a null pointer for a group seen for the first time. The reference lets
    // the new set be stored straight into that entry, and the lock is held until the return, so
    // the entry cannot move meanwhile.
    RendererProgramSet *&set = sets()[group];
    if (!set) {
        set = new RendererProgramSet;
        if (group) {
            // Connected only when the set is made, so once for each entry. By the time destroyed
            // is emitted the group is being torn down, so the pointer serves purely as a map key.
            QObject::connect(group, &QObject::destroyed, group, [group] { deleteSetOfEndedGroup(group); });
        }
    }
    return set;
}

// The || chain stops at the first make() that returns true. On an empty set the first call makes
// stripAlphaPass; the second finds that slot filled, gets false from it and makes
// premultiplyAlphaPass. Once the 23 slots are full, each make() returns false and so does the
// whole chain.
bool RendererProgramSet::compileNext()
{
    // In the order a look render first needs them, the thumbnails' last.
    return make(stripAlphaPass) || make(premultiplyAlphaPass) || make(objectID) || make(drawClampedTexture)
           || make(scaling) || make(lightPass) || make(unaffectedLightOpenBackground) || make(unaffectedLightBackground)
           || make(unaffectedLightPart) || make(refractionPart) || make(reflectionPart) || make(diffusePart)
           || make(drawTexturedQuad) || make(blur) || make(transparency) || make(environmentPass)
           || make(embedAlphaPass) || make(drawSRGB) || make(watermark) || make(surfaceIDRender)
           || make(lightPassOverSum) || make(partThumbnail) || make(lightThumbnail);
}

// Programs made earlier are skipped and not counted: with 20 of the 23 already there, the loop
// runs three times and logs 3.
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
    return madePrograms(*this).size();
}

} // namespace Prax
