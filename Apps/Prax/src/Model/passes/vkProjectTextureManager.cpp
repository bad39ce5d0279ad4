#include <GL/glew.h>

#include "Model/passes/vkProjectTextureManager.h"

#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkIProjectImageSource.h"
#include "Model/passes/vkPassImageDecoder.h"
#include "Model/passes/vkProjectFileImageSource.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/passes/vkTextureInfo.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkRendererProgramSet.h"

#include "OpenGL/Utils/vkMemory.h"
#include "OpenGL/vkGLThread.h"

#include <vkHash.h>
#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAtomicInt>
#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QGLContext>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.TextureManager"));
    return s_logger;
}

// A cached pass and, when its image could not be loaded, why: a later
// preload of the same frame reports the failure again.
struct CacheEntry {
    OpenGL::Texture texture;
    QString error;
};

// Guards the cache and the record of its sources. Exclusive for lookups
// too: a hit reorders the recency list. Never destroyed, like the cache: a
// source may go after the statics.
QReadWriteLock &gTextureCacheLock = *new QReadWriteLock;

// Whose entries the cache holds, so that a file's passes leave with the
// last source reading the file; under gTextureCacheLock.
struct SourceRecord {
    // Each live source that has used the cache, by the key of its file.
    QHash<const IProjectImageSource *, quint64> live;
    // The cache keys of each file's entries.
    QHash<quint64, QSet<quint64>> entries;
    // Passes given back while no GL context was current on the GL thread;
    // deleted by the next call that has one.
    QVector<OpenGL::Texture> released;
};

SourceRecord &sourceRecord()
{
    static auto *const s_record = new SourceRecord;
    return *s_record;
}

// An entry of the cache: leaves its file's record when the cache drops it,
// whether evicted, replaced, removed or cleared (all under the lock).
struct StoredEntry : CacheEntry {
    StoredEntry(const CacheEntry &entry, quint64 fileKey, quint64 cacheKey)
        : CacheEntry(entry)
        , file(fileKey)
        , key(cacheKey)
    {
    }
    ~StoredEntry()
    {
        QHash<quint64, QSet<quint64>> &entries = sourceRecord().entries;
        const auto it = entries.find(file);
        if (it == entries.end())
            return;
        it->remove(key);
        if (it->isEmpty())
            entries.erase(it);
    }
    StoredEntry(const StoredEntry &) = delete;
    StoredEntry &operator=(const StoredEntry &) = delete;

    quint64 file;
    quint64 key;
};

// Until the singleton sets the budget: 1 GiB in units of 256 bytes.
// Never destroyed: its textures would otherwise be deleted at exit, after
// the GL context and the residency lists they report to are gone.
QCache<quint64, StoredEntry> &textureCache()
{
    static auto *const s_cache = new QCache<quint64, StoredEntry>(4194304);
    return *s_cache;
}

// Deleting a texture needs a GL context of the share group, current on
// the thread that owns the textures.
bool canDeleteTextures()
{
    const QThread *owner = OpenGL::glThread();
    return (!owner || QThread::currentThread() == owner) && QGLContext::currentContext();
}

// The file a source reads: the same for two sources of one unchanged file.
quint64 fileKey(const IProjectImageSource *source)
{
    if (!source)
        return 0;
    Vostrek::Base::Hash hash;
    hash.append(source->imageSourcePath().toStdString());
    hash.append(source->imageSourceIdentity());
    return hash.value();
}

// Under the lock for writing. Takes a file's entries out of the cache;
// their textures go now, or at the next call with a GL context.
void dropFile(quint64 file)
{
    SourceRecord &record = sourceRecord();
    const QSet<quint64> keys = record.entries.take(file);
    const bool deleteNow = canDeleteTextures();
    for (const quint64 key : keys) {
        if (!deleteNow) {
            if (const StoredEntry *entry = textureCache().object(key))
                record.released.append(entry->texture);
        }
        textureCache().remove(key);
    }
    if (deleteNow)
        record.released.clear();
}

bool fileStillRead(quint64 file)
{
    const QHash<const IProjectImageSource *, quint64> &live = sourceRecord().live;
    return std::find(live.cbegin(), live.cend(), file) != live.cend();
}

// Under the lock for writing: the source reads this file now. A source
// whose file changed identity no longer reads the old one.
void noteSource(const IProjectImageSource *source, quint64 file)
{
    if (!source)
        return;
    QHash<const IProjectImageSource *, quint64> &live = sourceRecord().live;
    const auto it = live.find(source);
    if (it != live.end() && it.value() == file)
        return;
    const bool hadOther = it != live.end();
    const quint64 previous = hadOther ? it.value() : 0;
    live.insert(source, file);
    if (hadOther && !fileStillRead(previous))
        dropFile(previous);
}

QString translate(const char *text)
{
    return QCoreApplication::translate("Prax::ProjectTextureManager", text);
}

// The decoded pixels of a pass: its data window, rows packed, cut out on
// the worker so that the texture keeps them as its RAM copy and the GL
// thread, which uploads every pass in turn, copies nothing.
struct PassPixels {
    bool loaded = false;
    // Nothing to upload: a project-wide pass without a non-zero sample.
    bool useBlack = false;
    QString error;
    std::unique_ptr<unsigned char[]> pixels;
    QRect window;
    QVector<QRect> weightedTiles;
    unsigned internalFormat = 0;
    unsigned type = 0;
};

QString passDescription(const ZarnObjectSP &object, const ViewSP &view, int frame, const QString &pass)
{
    const QString viewName = view ? view->name : QString();
    if (object)
        return translate("%1 of %2 (view %3, frame %4)").arg(pass, object->name, viewName).arg(frame);
    return translate("%1 (view %2, frame %3)").arg(pass, viewName).arg(frame);
}

QString textureName(const ZarnObjectSP &object, const ViewSP &view, int frame, int index, const QString &pass)
{
    return QStringList{object ? object->name : QString(), view ? view->name : QString(), QString::number(frame),
                       QString::number(index), pass}
        .join(QLatin1Char(':'));
}

QByteArray readPassBytes(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view, int frame,
                         const QString &pass, QString *readError)
{
    if (!source)
        return QByteArray();
    if (!object)
        return source->readProjectPass(view, frame, pass, readError);
    if (const PartSP part = qSharedPointerDynamicCast<Part>(object))
        return source->readPartPass(part, view, frame, pass, readError);
    if (const LightSP light = qSharedPointerDynamicCast<Light>(object))
        return source->readLightPass(light, view, frame, pass, readError);
    return QByteArray();
}

// Fetches and decodes. A pass the exporter did not write (a part without
// refraction, a project without an environment mask) is normal and falls
// back silently; error gets a text for the user only when an image is there
// but cannot be read, from the file (a damaged page) or by the decoder.
bool readPassImage(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view, int frame,
                   const QString &pass, TextureInfo &info, QString *error)
{
    QString readError;
    const QByteArray bytes = readPassBytes(source, object, view, frame, pass, &readError);
    if (!readError.isEmpty()) {
        if (error)
            *error =
                translate("Can't read pass image %1: %2").arg(passDescription(object, view, frame, pass), readError);
        return false;
    }
    if (bytes.isEmpty())
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QString decodeError;
    if (!readPng(&buffer, info, &decodeError)) {
        if (error)
            *error = translate("Can't read pass image %1: %2")
                         .arg(passDescription(object, view, frame, pass), decodeError);
        return false;
    }
    return true;
}

// The decode buffers of one preload: a buffer goes from a decode, once its
// window is cut out, to the next decode, so that most decodes write into
// memory already touched. Emptied when the preload ends; any
// thread.
class DecodeBuffers
{
public:
    // The largest free buffer: the decoder replaces one too small for its
    // image, and a smaller image uses the front of a larger one.
    QByteArray take()
    {
        QMutexLocker locker(&m_mutex);
        if (m_free.isEmpty())
            return QByteArray();
        int largest = 0;
        for (int i = 1; i < m_free.size(); ++i) {
            if (m_free[i].capacity() > m_free[largest].capacity())
                largest = i;
        }
        return m_free.takeAt(largest);
    }
    // A buffer still shared (its pixels went elsewhere) is dropped.
    void give(QByteArray buffer)
    {
        if (!buffer.isDetached() || buffer.capacity() == 0)
            return;
        QMutexLocker locker(&m_mutex);
        m_free.append(std::move(buffer));
    }

private:
    QMutex m_mutex;
    QVector<QByteArray> m_free;
};

// The decodes of one preload that have finished and wait for their upload,
// in the order they finished, so that the uploads follow whichever decode
// ends first rather than the queue's order; any thread.
class FinishedDecodes
{
public:
    void add(int job)
    {
        QMutexLocker locker(&m_mutex);
        m_jobs.append(job);
        m_added.wakeAll();
    }
    // The earliest finished decode not yet taken, or -1 when there is none.
    int take()
    {
        QMutexLocker locker(&m_mutex);
        return m_jobs.isEmpty() ? -1 : m_jobs.takeFirst();
    }
    int waitAndTake()
    {
        QMutexLocker locker(&m_mutex);
        while (m_jobs.isEmpty())
            m_added.wait(&m_mutex);
        return m_jobs.takeFirst();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_added;
    QVector<int> m_jobs;
};

// Runs on any thread: no GL and no cache. With buffers, the decode takes
// one and gives it back once the window is cut out.
PassPixels decodePass(IProjectImageSource *source, const QSize &size, const ZarnObjectSP &object,
                      const ViewSP &view, int frame, const QString &pass, DecodeBuffers *buffers = nullptr)
{
    PassPixels result;
    TextureInfo info;
    if (buffers)
        info.data = buffers->take();
    struct GiveBack {
        DecodeBuffers *buffers;
        TextureInfo &info;
        ~GiveBack()
        {
            if (buffers && !info.data.isNull())
                buffers->give(std::move(info.data));
        }
    } giveBack{buffers, info};
    if (!readPassImage(source, object, view, frame, pass, info, &result.error))
        return result;
    result.loaded = true;
    result.internalFormat = info.internalFormat;
    result.type = info.type;
    result.weightedTiles = info.weightedTiles;

    const bool projectPass = !object;
    if (projectPass && info.empty) {
        result.useBlack = true;
        return result;
    }
    // The window never reaches outside the decoded image nor the texture.
    const QRect image(0, 0, qMin(info.width, size.width()), qMin(info.height, size.height()));
    QRect window = projectPass ? image : (QRect(QPoint(info.minX, info.minY), QPoint(info.maxX, info.maxY)) & image);
    const int bytesPerPixel = info.bytesPerPixel();
    if (window.isEmpty()) {
        window = QRect(0, 0, 1, 1);
        result.window = window;
        result.pixels.reset(new unsigned char[size_t(bytesPerPixel)]());
        return result;
    }
    result.window = window;
    const quint64 offset = quint64(window.y()) * info.rowBytes + quint64(window.x()) * quint64(bytesPerPixel);
    const quint64 packedRow = quint64(window.width()) * quint64(bytesPerPixel);
    result.pixels.reset(new unsigned char[size_t(packedRow * quint64(window.height()))]);
    for (int row = 0; row < window.height(); ++row) {
        const char *from = info.data.constData() + offset + quint64(row) * info.rowBytes;
        std::memcpy(result.pixels.get() + quint64(row) * packedRow, from, size_t(packedRow));
    }
    return result;
}

// GL thread only. The texture takes the pixels.
OpenGL::Texture uploadPass(PassPixels &pixels, const QString &name, const QSize &size)
{
    if (!pixels.loaded || pixels.useBlack)
        return OpenGL::Texture::BlackTexture();
    OpenGL::Texture texture(name, size.width(), size.height(), 1, pixels.internalFormat, pixels.type);
    texture.setDataWindow(pixels.window);
    texture.setWeightedTiles(pixels.weightedTiles);
    texture.update(std::move(pixels.pixels));
    return texture;
}

bool lookUp(IProjectImageSource *source, quint64 key, CacheEntry &entry)
{
    const quint64 file = fileKey(source);
    QWriteLocker locker(&gTextureCacheLock);
    noteSource(source, file);
    const CacheEntry *cached = textureCache().object(key);
    if (!cached)
        return false;
    entry = *cached;
    return true;
}

// Evicted entries delete their handles here, so this runs on the GL thread.
void insert(IProjectImageSource *source, quint64 key, const CacheEntry &entry, const QString &objectName,
            const QString &pass)
{
    const int cost = ProjectTextureManager::textureCost(entry.texture);
    const quint64 file = fileKey(source);
    int count = 0;
    qint64 totalCost = 0;
    {
        QWriteLocker locker(&gTextureCacheLock);
        SourceRecord &record = sourceRecord();
        if (canDeleteTextures())
            record.released.clear();
        noteSource(source, file);
        if (textureCache().insert(key, new StoredEntry(entry, file, key), cost))
            record.entries[file].insert(key);
        count = textureCache().count();
        totalCost = textureCache().totalCost();
    }
    LOG4CPLUS_TRACE(logger(), "Cache size: " << count << " (" << ((totalCost * 256) >> 20) << "MB) < " << objectName
                                             << " pass " << pass << " width: " << entry.texture.width()
                                             << " height: " << entry.texture.height());
}

// Makes a context current again after a listener's event processing may
// have switched it.
void ensureCurrent(QGLContext *context)
{
    if (context && QGLContext::currentContext() != context)
        context->makeCurrent();
}

// A null view is the project's first view; frame -1 its start frame.
void applyDefaults(const Project *project, ViewSP &view, int &frame)
{
    if (!view && project && !project->m_views.isEmpty())
        view = project->m_views.first();
    if (frame == -1 && view)
        frame = view->startFrame;
}

struct FrameJob {
    ZarnObjectSP object;
    QString pass;
    quint64 key = 0;
    bool cached = false;
    bool uploaded = false;
    CacheEntry entry;
    QFuture<void> future;
    // Filled by the decode; the upload takes its pixels out.
    QSharedPointer<PassPixels> pixels;
};

QVector<FrameJob> frameJobs(const FramePasses &frame)
{
    const bool reflections = frame.reflectionsEnabled;
    QStringList projectPasses{QStringLiteral("Alpha"), QStringLiteral("Depth"), QStringLiteral("EnvMask")};
    QStringList partPasses;
    if (reflections) {
        projectPasses << QStringLiteral("ReflCoef") << QStringLiteral("Roughness");
        partPasses << QStringLiteral("ReflShading") << QStringLiteral("RefrShading");
    }
    partPasses << QStringLiteral("UV");
    const QStringList lightPasses{QStringLiteral("LightPass"), QStringLiteral("Unaffected")};

    QVector<FrameJob> jobs;
    auto add = [&jobs](const ZarnObjectSP &object, const QString &pass) {
        FrameJob job;
        job.object = object;
        job.pass = pass;
        jobs.append(job);
    };
    // The largest images first: a light's or a project-wide pass usually
    // spans the frame, a part's only its window. Started last, one of them
    // would leave the other cores idle at the end.
    for (const LightSP &light : frame.lights) {
        for (const QString &pass : lightPasses)
            add(light, pass);
    }
    for (const QString &pass : projectPasses)
        add(ZarnObjectSP(), pass);
    for (const PartSP &part : frame.parts) {
        for (const QString &pass : partPasses)
            add(part, pass);
    }
    return jobs;
}

} // namespace

ProjectTextureManager::ProjectTextureManager()
{
    // The first caller may be a worker that only decodes; the cache is
    // still empty then.
    applyTextureCacheMaxSize();
}

ProjectTextureManager *ProjectTextureManager::Instance()
{
    static ProjectTextureManager *const s_instance = new ProjectTextureManager;
    return s_instance;
}

void ProjectTextureManager::updateTextureCacheMaxSize()
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "ProjectTextureManager::updateTextureCacheMaxSize"))
        return;
    applyTextureCacheMaxSize();
}

void ProjectTextureManager::applyTextureCacheMaxSize()
{
    const quint64 kb = OpenGL::textureRamCacheSizeKB();
    const quint64 units = qMin<quint64>(kb * 4, quint64(std::numeric_limits<int>::max()));
    {
        QWriteLocker locker(&gTextureCacheLock);
        textureCache().setMaxCost(int(units));
    }
    LOG4CPLUS_INFO(logger(), "Max textures RAM cache size: " << (kb >> 10) << "MB");
    OpenGL::Texture::updateTextureCacheMaxSize();
}

void ProjectTextureManager::clearTextureCache()
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "ProjectTextureManager::clearTextureCache"))
        return;
    QWriteLocker locker(&gTextureCacheLock);
    textureCache().clear();
    sourceRecord().released.clear();
}

void ProjectTextureManager::releaseImageSource(const IProjectImageSource *source)
{
    QWriteLocker locker(&gTextureCacheLock);
    QHash<const IProjectImageSource *, quint64> &live = sourceRecord().live;
    const auto it = live.find(source);
    if (it == live.end())
        return;
    const quint64 file = it.value();
    live.erase(it);
    if (!fileStillRead(file))
        dropFile(file);
}

int ProjectTextureManager::cachedTextureCount() const
{
    QReadLocker locker(&gTextureCacheLock);
    return textureCache().count();
}

int ProjectTextureManager::cacheTotalCost() const
{
    QReadLocker locker(&gTextureCacheLock);
    return textureCache().totalCost();
}

int ProjectTextureManager::cacheMaxCost() const
{
    QReadLocker locker(&gTextureCacheLock);
    return textureCache().maxCost();
}

bool ProjectTextureManager::isCached(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view,
                                     int frame, const QString &pass) const
{
    const quint64 key = cacheKey(source, object, view, frame, 0, pass);
    QReadLocker locker(&gTextureCacheLock);
    return textureCache().contains(key);
}

int ProjectTextureManager::textureCost(const OpenGL::Texture &texture)
{
    if (texture.isNull())
        return 1;
    const quint64 bytes = texture.data()->byteSize();
    return int(qMin<quint64>(bytes >> 8, quint64(std::numeric_limits<int>::max() - 1)) + 1);
}

quint64 ProjectTextureManager::cacheKey(IProjectImageSource *source, const ZarnObjectSP &object, const ViewSP &view,
                                        int frame, int index, const QString &pass)
{
    Vostrek::Base::Hash hash;
    if (source) {
        hash.append(source->imageSourcePath().toStdString());
        hash.append(source->imageSourceIdentity());
    }
    auto appendInt = [&hash](quint32 value) {
        const char bytes[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                               char((value >> 24) & 0xff)};
        hash.append(bytes, 4);
    };
    appendInt(quint32(object ? object->identifier : 0));
    appendInt(quint32(view ? view->identifier : 0));
    appendInt(quint32(frame));
    appendInt(quint32(index));
    appendInt(quint32(qHash(pass)));
    return hash.value();
}

OpenGL::Texture ProjectTextureManager::loadPassTexture(IProjectImageSource *source, const QSize &size,
                                                       const ZarnObjectSP &object, const ViewSP &view, int frame,
                                                       const QString &pass)
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "ProjectTextureManager::loadPassTexture"))
        return OpenGL::Texture::BlackTexture();
    Q_ASSERT(view);
    const quint64 key = cacheKey(source, object, view, frame, 0, pass);
    CacheEntry entry;
    if (lookUp(source, key, entry))
        return entry.texture;
    PassPixels pixels = decodePass(source, size, object, view, frame, pass);
    entry.texture = uploadPass(pixels, textureName(object, view, frame, 0, pass), size);
    entry.error = pixels.error;
    insert(source, key, entry, object ? object->name : QString(), pass);
    return entry.texture;
}

bool ProjectTextureManager::loadTextureInfo(IProjectImageSource *source, const ZarnObjectSP &object,
                                            const ViewSP &view, int frame, const QString &pass, TextureInfo &info)
{
    return readPassImage(source, object, view, frame, pass, info, nullptr);
}

int ProjectTextureManager::countInitialisationStepsForFrame(const FramePasses &frame)
{
    const int r = frame.reflectionsEnabled ? 1 : 0;
    const int tasks = frame.parts.size() * (1 + 2 * r) + 2 * frame.lights.size() + 3 + 2 * r;
    return 1 + 5 * tasks;
}

bool ProjectTextureManager::initializeTexturesForFrame(const FramePasses &frame, QStringList &errors,
                                                       IProgressListener *listener,
                                                       const std::function<void()> &whileWaiting)
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "ProjectTextureManager::initializeTexturesForFrame")) {
        errors << translate("Images can only be loaded on the thread that owns the GL context.");
        return false;
    }
    if (!frame.view) {
        errors << translate("The project has no view to load pass images for.");
        return false;
    }
    if (!QGLContext::currentContext()) {
        errors << translate("Pass images cannot be loaded without a current GL context.");
        return false;
    }
    QElapsedTimer timer;
    timer.start();

    // Made here, with this thread's context, before anything else may
    // need them.
    OpenGL::Texture::WhiteTexture();
    OpenGL::Texture::BlackTexture();

    QVector<FrameJob> jobs = frameJobs(frame);

    if (listener) {
        if (listener->isCancelled())
            return false;
        listener->step(1);
    }
    // Taken after the first step, whose events may have switched contexts.
    auto *context = const_cast<QGLContext *>(QGLContext::currentContext());

    // Decodes may not be cancelled once running; the flag makes the ones
    // that have not started return at once.
    QSharedPointer<QAtomicInt> cancelled(new QAtomicInt(0));
    // Each decode takes one and gives it back.
    QSharedPointer<DecodeBuffers> buffers(new DecodeBuffers);
    // Told by every decode, even one cancelled before it began.
    QSharedPointer<FinishedDecodes> finished(new FinishedDecodes);
    IProjectImageSource *source = frame.source;
    const QSize size = frame.size;
    const ViewSP view = frame.view;
    const int frameNumber = frame.frame;
    QThreadPool *pool = QThreadPool::globalInstance();

    // Decoded frames wait in memory for their upload: keep only a few
    // ahead of the uploads, enough to keep every core decoding.
    const int ahead = qMax(2, QThread::idealThreadCount() * 2);
    int queued = 0;
    auto queueNext = [&]() {
        FrameJob &job = jobs[queued++];
        job.key = cacheKey(source, job.object, view, frameNumber, 0, job.pass);
        job.cached = lookUp(source, job.key, job.entry);
        if (job.cached)
            return;
        const ZarnObjectSP object = job.object;
        const QString pass = job.pass;
        const QSharedPointer<PassPixels> pixels(new PassPixels);
        const int index = queued - 1;
        job.pixels = pixels;
        job.future = QtConcurrent::run(pool, [=]() {
            if (!cancelled->loadAcquire())
                *pixels = decodePass(source, size, object, view, frameNumber, pass, buffers.data());
            finished->add(index);
        });
    };
    auto waitForQueued = [&]() {
        for (int i = 0; i < queued; ++i)
            jobs[i].future.waitForFinished();
    };

    // Failures are told in queue order, whatever order the uploads took.
    auto reportErrors = [&]() {
        for (const FrameJob &job : jobs) {
            if (job.uploaded && !job.entry.error.isEmpty())
                errors << job.entry.error;
        }
    };

    while (queued < jobs.size() && queued < ahead)
        queueNext();

    // Uploads follow the decodes in the order they finish: waiting for the
    // oldest instead would hold back the uploads of decodes finished after
    // it, and with them the queueing of the next ones, leaving cores idle.
    // While none has finished, this thread makes the renderers' programs the
    // first image needs, one at a time (a fraction of a decode each), so
    // that opening a project pays for them in the wait.
    RendererProgramSet *programs = RendererProgramSet::forCurrentContext();
    // The caller's work comes after the programs: the first image needs
    // those before anything else.
    bool waitingWorkDone = !whileWaiting;
    auto runWaitingWork = [&]() {
        waitingWorkDone = true;
        ensureCurrent(context);
        whileWaiting();
        ensureCurrent(context);
    };
    int oldest = 0;
    for (int count = 0; count < jobs.size(); ++count) {
        int next = -1;
        for (int i = oldest; i < queued && next == -1; ++i) {
            if (!jobs[i].uploaded && jobs[i].cached)
                next = i;
        }
        while (next == -1) {
            next = finished->take();
            if (next != -1)
                break;
            ensureCurrent(context);
            if (programs->compileNext())
                continue;
            if (!waitingWorkDone) {
                runWaitingWork();
                continue;
            }
            next = finished->waitAndTake();
        }
        FrameJob &job = jobs[next];
        if (!job.cached) {
            job.future.waitForFinished();
            job.future = QFuture<void>();
            PassPixels pixels = std::move(*job.pixels);
            job.pixels.reset();
            ensureCurrent(context);
            job.entry.texture = uploadPass(pixels, textureName(job.object, view, frameNumber, 0, job.pass), size);
            job.entry.error = pixels.error;
            insert(source, job.key, job.entry, job.object ? job.object->name : QString(), job.pass);
        }
        job.entry.texture = OpenGL::Texture();
        job.uploaded = true;
        while (oldest < jobs.size() && jobs[oldest].uploaded)
            ++oldest;
        if (queued < jobs.size())
            queueNext();
        if (listener) {
            if (listener->isCancelled()) {
                cancelled->storeRelease(1);
                waitForQueued();
                ensureCurrent(context);
                reportErrors();
                return false;
            }
            listener->step(5);
        }
    }
    if (!waitingWorkDone)
        runWaitingWork();
    reportErrors();
    ensureCurrent(context);
    LOG4CPLUS_TRACE(logger(), "Texture load time: " << timer.elapsed() << "ms");
    return true;
}

int ProjectTextureManager::countInitialisationGeneralSteps(const QVector<TextureSP> &textures)
{
    int steps = 0;
    for (const TextureSP &texture : textures) {
        if (texture && texture->identifier != 0)
            steps += 10;
    }
    return steps;
}

bool ProjectTextureManager::initializeTextures(IProjectImageSource *source, const QVector<TextureSP> &textures,
                                               QStringList &errors, IProgressListener *listener)
{
    if (!OpenGL::checkOwningThread(OpenGL::glThread(), "ProjectTextureManager::initializeTextures")) {
        errors << translate("Images can only be loaded on the thread that owns the GL context.");
        return false;
    }
    if (!QGLContext::currentContext()) {
        errors << translate("Textures cannot be loaded without a current GL context.");
        return false;
    }
    QVector<TextureSP> work;
    for (const TextureSP &texture : textures) {
        if (!texture || texture->identifier == 0)
            continue;
        work.append(texture);
        if (listener) {
            if (listener->isCancelled())
                return false;
            listener->step(5);
        }
    }
    auto *context = const_cast<QGLContext *>(QGLContext::currentContext());
    for (const TextureSP &texture : work) {
        QString readError;
        const QByteArray bytes = source ? source->readTexture(texture, &readError) : QByteArray();
        QImage image;
        if (!readError.isEmpty()) {
            errors << translate("Can't read image for texture %1: %2").arg(texture->name, readError);
        } else if (!bytes.isNull()) {
            QString problem;
            bool beyondLimit = false;
            image = TextureImage::decodeForTexture(bytes, texture->filename, &problem, &beyondLimit);
            if (beyondLimit)
                errors << translate("Can't use image for texture %1: %2").arg(texture->name, problem);
            else if (image.isNull())
                errors << translate("Can't read image for texture %1: %2").arg(texture->name, problem);
        } else if (source && source->hasTexture(texture)) {
            errors << translate("Can't read image for texture %1: %2")
                          .arg(texture->name, translate("The stored image is empty"));
        }
        ensureCurrent(context);
        texture->glTexture = TextureImage::upload(texture->name, image);
        ++texture->revision;
        // Held as stored in the project file only when the file has its
        // entry: a save's read-back looks up what the project holds as
        // saved. An entry that failed to read is there all the same.
        texture->saved = !bytes.isNull() || !readError.isEmpty();
        if (listener) {
            if (listener->isCancelled())
                return false;
            listener->step(5);
        }
    }
    return true;
}

IProjectImageSource *ProjectTextureManager::imageSource(Project *project)
{
    return project ? ProjectFileImageSource::forFile(project->m_projectFile.data()) : nullptr;
}

OpenGL::Texture ProjectTextureManager::loadTexture(Project *project, ViewSP view, int frame, const QString &pass)
{
    applyDefaults(project, view, frame);
    if (!project || !view)
        return OpenGL::Texture::BlackTexture();
    return loadPassTexture(imageSource(project), project->m_size, ZarnObjectSP(), view, frame, pass);
}

OpenGL::Texture ProjectTextureManager::loadTexture(Project *project, LightSP light, ViewSP view, int frame,
                                                   const QString &pass)
{
    applyDefaults(project, view, frame);
    if (!project || !view)
        return OpenGL::Texture::BlackTexture();
    return loadPassTexture(imageSource(project), project->m_size, light, view, frame, pass);
}

OpenGL::Texture ProjectTextureManager::loadTexture(Project *project, PartSP part, ViewSP view, int frame,
                                                   const QString &pass)
{
    applyDefaults(project, view, frame);
    if (!project || !view)
        return OpenGL::Texture::BlackTexture();
    return loadPassTexture(imageSource(project), project->m_size, part, view, frame, pass);
}

bool ProjectTextureManager::loadTextureInfo(Project *project, ZarnObjectSP object, ViewSP view, int frame,
                                            const QString &pass, TextureInfo &info)
{
    applyDefaults(project, view, frame);
    if (!project || !view)
        return false;
    return loadTextureInfo(imageSource(project), object, view, frame, pass, info);
}

FramePasses ProjectTextureManager::framePasses(Project *project)
{
    FramePasses frame;
    if (!project)
        return frame;
    frame.source = imageSource(project);
    frame.size = project->m_size;
    frame.parts = project->parts();
    frame.lights = project->lights();
    frame.view = project->currentView();
    frame.frame = project->currentFrame();
    frame.reflectionsEnabled = project->m_reflectionsEnabled;
    return frame;
}

bool ProjectTextureManager::initializeTexturesForFrame(Project *project, QStringList &errors,
                                                       IProgressListener *listener,
                                                       const std::function<void()> &whileWaiting)
{
    Q_ASSERT(project);
    if (!project)
        return false;
    return initializeTexturesForFrame(framePasses(project), errors, listener, whileWaiting);
}

int ProjectTextureManager::countInitialisationStepsForFrame(Project *project)
{
    if (!project)
        return 0;
    FramePasses frame;
    frame.parts = project->parts();
    frame.lights = project->lights();
    frame.reflectionsEnabled = project->m_reflectionsEnabled;
    return countInitialisationStepsForFrame(frame);
}

bool ProjectTextureManager::initializeTextures(Project *project, QStringList &errors, IProgressListener *listener)
{
    Q_ASSERT(project);
    if (!project)
        return false;
    return initializeTextures(imageSource(project), project->textures(), errors, listener);
}

int ProjectTextureManager::countInitialisationGeneralSteps(Project *project)
{
    return project ? countInitialisationGeneralSteps(project->textures()) : 0;
}

} // namespace Prax
