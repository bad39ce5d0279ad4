#pragma once

#include "Model/objects/vkModelFwd.h"

#include "OpenGL/vkTexture.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace Prax {

class IProgressListener;
class IProjectImageSource;
struct TextureInfo;

// What preloading one frame needs to know of a project.
struct FramePasses
{
    IProjectImageSource *source = nullptr;
    // The project's image size: the full size of every pass texture.
    QSize size;
    QVector<PartSP> parts;
    QVector<LightSP> lights;
    ViewSP view;
    int frame = 0;
    bool reflectionsEnabled = true;
};

// Process-wide cache of pass textures, shared by every open project and
// bounded by the RAM texture budget; also decodes the user's textures. A
// file's passes stay only while a source reading that file lives: a
// project no script or window holds any more takes its file, and with it
// its passes, away.
// GL work happens only on the thread that calls it, which has a context of
// the application's share group current; worker threads only decode.
class ProjectTextureManager
{
public:
    static ProjectTextureManager *Instance();

    // Re-reads the RAM budget, evicts down to it, then updates the GPU one.
    void updateTextureCacheMaxSize();
    void clearTextureCache();
    // Forgets a source that goes; once no live source reads its file, that
    // file's passes leave the cache. Any thread: their textures are deleted
    // at once on the GL thread with a context current, else by the next
    // cache insertion that has one.
    static void releaseImageSource(const IProjectImageSource *source);

    // A pass of the whole project (null object), a part or a light. Never
    // null: a missing or undecodable image gives the shared black texture.
    OpenGL::Texture loadPassTexture(IProjectImageSource *source, const QSize &size, const ZarnObjectSP &object,
                                    const ViewSP &view, int frame, const QString &pass);
    // Decodes a pass without making a texture or touching the cache.
    bool loadTextureInfo(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view, int frame,
                         const QString &pass, TextureInfo &info);

    // Decodes every pass the compositing of this frame needs on the global
    // thread pool and uploads them here, in queue order, into the cache.
    // Appends one text per image that could not be loaded to errors. False
    // when the listener cancelled (the decodes already started are waited
    // for first), or with a text when the frame has no view or no GL
    // context is current. The GL context current on entry is current again
    // on return. whileWaiting, when given, runs once on this thread with
    // the entry context current: the first time the uploads wait for a
    // decode once every program is made, or before returning true when
    // they never wait. A cancelled preload may return without running it.
    bool initializeTexturesForFrame(const FramePasses &frame, QStringList &errors, IProgressListener *listener,
                                    const std::function<void()> &whileWaiting = std::function<void()>());
    // The steps a complete initializeTexturesForFrame reports: one before
    // the passes and five per pass.
    static int countInitialisationStepsForFrame(const FramePasses &frame);

    // Gives every texture with a non-zero identifier a new mipmapped GL
    // texture decoded by Qt's image readers, or the white texture; appends
    // one text per image no reader understands. False when cancelled, or
    // with a text when no GL context is current.
    bool initializeTextures(IProjectImageSource *source, const QVector<TextureSP> &textures, QStringList &errors,
                            IProgressListener *listener);
    static int countInitialisationGeneralSteps(const QVector<TextureSP> &textures);

    // The same for a project: its project file, size, parts, lights,
    // reflections flag and textures. A null view stands for the project's
    // first view, frame -1 for that view's start frame. The frame preload
    // takes the project's current view and frame.
    OpenGL::Texture loadTexture(Project *project, ViewSP view, int frame, const QString &pass);
    OpenGL::Texture loadTexture(Project *project, LightSP light, ViewSP view, int frame, const QString &pass);
    OpenGL::Texture loadTexture(Project *project, PartSP part, ViewSP view, int frame, const QString &pass);
    bool loadTextureInfo(Project *project, ZarnObjectSP object, ViewSP view, int frame, const QString &pass,
                         TextureInfo &info);
    bool initializeTexturesForFrame(Project *project, QStringList &errors, IProgressListener *listener,
                                    const std::function<void()> &whileWaiting = std::function<void()>());
    static int countInitialisationStepsForFrame(Project *project);
    bool initializeTextures(Project *project, QStringList &errors, IProgressListener *listener);
    static int countInitialisationGeneralSteps(Project *project);
    // What preloading the project's current view and frame takes.
    static FramePasses framePasses(Project *project);
    // The image source of the project's file; null without one.
    static IProjectImageSource *imageSource(Project *project);

    // Cache figures, in cost units of 256 bytes.
    int cachedTextureCount() const;
    int cacheTotalCost() const;
    int cacheMaxCost() const;
    bool isCached(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view, int frame,
                  const QString &pass) const;

    // ((window width x height x bytes per pixel) >> 8) + 1.
    static int textureCost(const OpenGL::Texture &texture);
    static quint64 cacheKey(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view, int frame,
                            int index, const QString &pass);

private:
    ProjectTextureManager();
    void applyTextureCacheMaxSize();
    ~ProjectTextureManager() = default;
    ProjectTextureManager(const ProjectTextureManager &) = delete;
    ProjectTextureManager &operator=(const ProjectTextureManager &) = delete;
};

} // namespace Prax
