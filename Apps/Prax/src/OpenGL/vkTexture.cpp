/*
 * Keeps GL textures within a GPU byte limit by moving idle ones into packed system-memory copies
 * and uploading them again when they are next locked. Handles share a reference-counted
 * TextureData, whose lock count decides which list it is on: the first lock puts it on the locked
 * list, the last unlock appends it to the unlocked list, and the trim takes from that list's
 * front. Binding locks and unbinding unlocks, so the two calls must be paired. The counters, both
 * lists and the residency flags are shared by all threads and change under one mutex, while the GL
 * calls need a current context.
 */
#include <GL/glew.h>

#include "OpenGL/vkTexture.h"

#include "OpenGL/Utils/vkMemory.h"

#include <vkStreamQt.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QGLWidget>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace OpenGL {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.Texture"));
    return s_logger;
}

// One process-wide, non-recursive lock over the lists, lock counts and
// counters. Handles may be created and dropped on any thread (the texture
// manager's workers), so every counter change happens under it.
QBasicMutex s_cacheMutex; // trivially destructible: usable during exit

// totalBytes sums byteSize() over the live textures, whether or not they are resident. The gpu
// figures cover those not marked as moved out, and the ram figures those that own a copy, so a
// resident texture with a copy counts in both. attachedBytes is a subset of gpuBytes.
struct Counters {
    quint32 textureCount = 0;
    quint64 totalBytes = 0;
    quint32 gpuCount = 0;
    quint64 gpuBytes = 0;
    quint32 ramCount = 0;
    quint64 ramBytes = 0;
    // 512 MB, in force until updateTextureCacheMaxSize() sets the configured limit.
    quint64 gpuByteLimit = quint64(512) << 20;
    quint64 attachedBytes = 0;
    quint32 traceSequence = 0;
};
Counters s_counters;
TextureEvictionObserver s_evictionObserver;

// What the images keep beside the framebuffers, however many bytes the
// buffers take: three quarters of the limit. One frame's images of a
// 3840x2160 project (about 315 MB for the sample's scene) fit in it under
// the 512 MB default, so that an edit draws without moving images in and
// out; and the buffers may take a quarter of the limit before they push
// the total past it.
quint64 imageFloorBytes()
{
    // Dividing before multiplying keeps a huge limit from overflowing. The default of 512 MB gives
    // a floor of 384 MB.
    return s_counters.gpuByteLimit / 4 * 3;
}

struct FormatInfo {
    int bytesPerPixel;
    GLenum pixelFormat;
    GLenum componentType;
};

// The three values must agree, because bytesPerPixel sizes the RAM copy while the format and type
// decide how many bytes GL reads or writes there: GL_RGB16F is 3 components of 2 bytes, so 6.
// Formats that aren't listed, GL_RGBA among them, count as 4 bytes.
FormatInfo formatInfo(GLenum internalFormat)
{
    switch (internalFormat) {
    case GL_RG8:
        return {2, GL_RG, GL_UNSIGNED_BYTE};
    case GL_RG16:
        return {4, GL_RG, GL_UNSIGNED_SHORT};
    case GL_LUMINANCE8:
        return {1, GL_RED, GL_UNSIGNED_BYTE};
    case GL_LUMINANCE16:
        return {2, GL_RED, GL_UNSIGNED_SHORT};
    case GL_LUMINANCE16F_ARB:
    case GL_R16F:
        return {2, GL_RED, GL_HALF_FLOAT};
    case GL_RGB8:
        return {3, GL_RGB, GL_UNSIGNED_BYTE};
    case GL_RGB16:
        return {6, GL_RGB, GL_UNSIGNED_SHORT};
    case GL_RGB16F:
        return {6, GL_RGB, GL_HALF_FLOAT};
    case GL_RGBA16:
        return {8, GL_RGBA, GL_UNSIGNED_SHORT};
    case GL_RGBA16F:
        return {8, GL_RGBA, GL_HALF_FLOAT};
    default:
        return {4, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

GLuint generateTextureId()
{
    GLuint id = 0;
    glGenTextures(1, &id);
    return id;
}

// Binds a texture on the active unit for a relocation and puts the previous
// binding back afterwards.
class ScopedTextureBinding
{
public:
    // The id must belong to a texture of this target. When it is already bound, neither the
    // constructor nor the destructor touches the binding.
    ScopedTextureBinding(GLenum target, GLuint id)
        : m_target(target)
    {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        m_previous = GLuint(bound);
        m_changed = m_previous != id;
        if (m_changed)
            glBindTexture(target, id);
    }
    ~ScopedTextureBinding()
    {
        if (m_changed)
            glBindTexture(m_target, m_previous);
    }
    ScopedTextureBinding(const ScopedTextureBinding &) = delete;
    ScopedTextureBinding &operator=(const ScopedTextureBinding &) = delete;

private:
    GLenum m_target;
    GLuint m_previous = 0;
    bool m_changed = false;
};

// Asks about level 0 of the texture bound to the target on the active unit, so the caller has to
// bind it first.
QSize storageSize(GLenum target)
{
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
    return QSize(width, height);
}

// Held for the life of the process: no GL context is current when static
// objects are destroyed.
const Texture *makeSharedTexture(const char *name, const unsigned char (&pixel)[4])
{
    // This handle is never deleted, so its reference keeps the texture alive whatever the callers
    // do with their copies. The unbind below puts the texture on the unlocked list, so it can be
    // moved out and brought back like the rest.
    auto *texture = new Texture(QString::fromLatin1(name), 1, 1);
    texture->bind(0, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    texture->unbind(0, false);
    return texture;
}

} // namespace

// The lists are never destroyed: a texture may be released during the
// static destruction at exit, and it still reports to them.
TextureListSP unlockedTextureList()
{
    static const TextureListSP *const s_list = new TextureListSP(TextureListSP::create());
    return *s_list;
}

TextureListSP lockedTextureList()
{
    static const TextureListSP *const s_list = new TextureListSP(TextureListSP::create());
    return *s_list;
}

void trimTextureGpuCache()
{
    const TextureListSP list = unlockedTextureList();
    // Framebuffer attachments are never in the list, but their bytes count:
    // the limit bounds what all textures take on the card. Only the images
    // can move: the trim stops once they hold less than their floor, which
    // leaves the total above the limit when the buffers take more than a
    // quarter of it. (Adding the floor to the buffers' bytes instead could
    // overflow with a huge limit.)
    const quint64 imageFloor = imageFloorBytes();
    // attachedBytes never exceeds gpuBytes, so the unsigned subtraction cannot wrap. With a limit
    // of 512 MB, 200 MB of buffers and 400 MB of images in 20 MB pieces, one move brings the
    // images to 380 MB, below the 384 MB floor, and the loop stops with the total at 580 MB.
    while (s_counters.gpuBytes >= s_counters.gpuByteLimit
           && s_counters.gpuBytes - s_counters.attachedBytes >= imageFloor && !list->empty()) {
        TextureData *texture = list->front();
        if (s_evictionObserver)
            s_evictionObserver(texture);
        texture->relocateToRam();
        // The entry goes even when relocateToRam() declined to move the texture, so each pass
        // shortens the list and the loop must end. The texture joins a list again at its next
        // lock.
        texture->m_list.reset();
        list->pop_front();
    }
}

// The observer runs with the cache mutex held, so it must not call anything that takes it, such as
// textureCacheCounters(): the mutex is not recursive and the thread would block on itself.
void setTextureEvictionObserver(TextureEvictionObserver observer)
{
    QMutexLocker locker(&s_cacheMutex);
    s_evictionObserver = std::move(observer);
}

TextureCacheCounters textureCacheCounters()
{
    // One lock spans all the reads, so the figures belong to the same moment.
    QMutexLocker locker(&s_cacheMutex);
    TextureCacheCounters counters;
    counters.textureCount = s_counters.textureCount;
    counters.totalBytes = s_counters.totalBytes;
    counters.gpuCount = s_counters.gpuCount;
    counters.gpuBytes = s_counters.gpuBytes;
    counters.ramCount = s_counters.ramCount;
    counters.ramBytes = s_counters.ramBytes;
    counters.gpuByteLimit = s_counters.gpuByteLimit;
    counters.attachedBytes = s_counters.attachedBytes;
    counters.unlockedEntries = int(unlockedTextureList()->size());
    counters.lockedEntries = int(lockedTextureList()->size());
    return counters;
}

// TextureData

TextureData::TextureData(const QString &name, unsigned id, unsigned target, int width, int height, int depth,
                         unsigned internalFormat, unsigned type)
    : m_name(name)
    , m_width(width)
    , m_height(height)
    , m_depth(depth)
    , m_dataWindow(0, 0, width, height)
    , m_target(target)
    , m_id(id)
    , m_internalFormat(internalFormat)
{
    const FormatInfo info = formatInfo(internalFormat);
    m_bytesPerPixel = info.bytesPerPixel;
    m_pixelFormat = info.pixelFormat;
    // A type of 0 selects the table's component type. The bytes per pixel come from the table
    // either way, so a type passed in needs components of the same size.
    m_componentType = type != 0 ? type : info.componentType;

    {
        QMutexLocker locker(&s_cacheMutex);
        // A new texture counts as resident with its full size, before any storage has been
        // uploaded. It is on neither list yet, so the trim cannot pick it until a first lock and
        // unlock have put it on the unlocked list.
        const quint64 bytes = byteSize();
        ++s_counters.textureCount;
        ++s_counters.gpuCount;
        s_counters.totalBytes += bytes;
        addGpuBytes(bytes);
        trace("C", true);
    }

    glBindTexture(m_target, m_id);
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minification filter expects mipmaps. Only level 0 is uploaded here, so without
    // this setting the texture would be incomplete and could not be sampled.
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(m_target, 0);
}

TextureData::~TextureData()
{
    // The lists hold plain pointers, so the entry must go before the object does, under the lock
    // that the trim also runs under. For the same reason the last handle must not be dropped by
    // code that already holds this mutex.
    QMutexLocker locker(&s_cacheMutex);
    leaveList();
    freeRamCopy();
    const quint64 bytes = byteSize();
    --s_counters.textureCount;
    s_counters.totalBytes -= bytes;
    if (!m_inRam) {
        --s_counters.gpuCount;
        removeGpuBytes(bytes);
    }
    glDeleteTextures(1, &m_id);
    trace("D", true);
}

// Follows the data window, not the nominal size, and ignores the depth. A window with a negative
// side counts as 0 bytes. 16384 x 16384 pixels of 8 bytes make 2147483648, one more than a 32-bit
// int can hold.
quint64 TextureData::byteSize() const
{
    return quint64(qMax(0, m_dataWindow.width())) * quint64(qMax(0, m_dataWindow.height()))
        * quint64(m_bytesPerPixel);
}

// The attachment flag must be the same when bytes are added and when they are removed, or
// attachedBytes drifts. setFramebufferAttached() therefore takes the bytes out before it flips the
// flag.
void TextureData::addGpuBytes(quint64 bytes)
{
    s_counters.gpuBytes += bytes;
    if (m_framebufferAttached)
        s_counters.attachedBytes += bytes;
}

void TextureData::removeGpuBytes(quint64 bytes)
{
    s_counters.gpuBytes -= bytes;
    if (m_framebufferAttached)
        s_counters.attachedBytes -= bytes;
}

void TextureData::leaveList()
{
    if (!m_list)
        return;
    m_list->erase(m_listEntry);
    m_list.reset();
}

// The texture must be on no list, or its old entry would stay behind with nothing pointing to it.
// Appending at the end keeps the list in order of last unlock. Iterators of a std::list survive
// changes to other entries, so the stored one lets leaveList() erase without a search.
void TextureData::appendTo(const TextureListSP &list)
{
    m_listEntry = list->insert(list->end(), this);
    m_list = list;
}

// Leaves the bytes uninitialised. Any earlier copy must have been freed, or it would stay in the
// counters. An empty window still yields a non-null, zero-length copy.
void TextureData::allocateRamCopy()
{
    const quint64 bytes = byteSize();
    m_ramCopy.reset(new unsigned char[size_t(bytes)]);
    ++s_counters.ramCount;
    s_counters.ramBytes += bytes;
}

// Subtracts the present byteSize(), so it has to run before the data window or the pixel size
// changes.
void TextureData::freeRamCopy()
{
    if (!m_ramCopy)
        return;
    m_ramCopy.reset();
    --s_counters.ramCount;
    s_counters.ramBytes -= byteSize();
}

// Reads the shared counters and advances the sequence number, so the caller holds the cache mutex.
// The number advances only for lines that are logged.
void TextureData::trace(const char *tag, bool debugLevel) const
{
    const log4cplus::LogLevel level = debugLevel ? log4cplus::DEBUG_LOG_LEVEL : log4cplus::TRACE_LOG_LEVEL;
    if (!logger().isEnabledFor(level))
        return;
    const QString line = QString::asprintf(
        "%s: Textures: count: %2u (R: %2u G: %2u caches: %2d/%2d) size: %lluMB (R: %lluMB G: %lluMB) "
        "(TID: %3u locks: %d) : %u ",
        tag, s_counters.textureCount, s_counters.ramCount, s_counters.gpuCount, int(unlockedTextureList()->size()),
        int(lockedTextureList()->size()), static_cast<unsigned long long>(s_counters.totalBytes >> 20),
        static_cast<unsigned long long>(s_counters.ramBytes >> 20),
        static_cast<unsigned long long>(s_counters.gpuBytes >> 20), m_id, m_lockCount, ++s_counters.traceSequence);
    if (debugLevel)
        LOG4CPLUS_DEBUG(logger(), line << m_name);
    else
        LOG4CPLUS_TRACE(logger(), line << m_name);
}

void TextureData::relocateToRam()
{
    if (m_inRam || m_lockCount > 0 || m_framebufferAttached)
        return;
    ScopedTextureBinding binding(m_target, m_id);
    // A copy left by update() or by an earlier move is reused, which saves the slow read-back from
    // the card.
    if (!m_ramCopy) {
        // Only storage of exactly the data window can be read into a copy of
        // the window's size; anything else (no pixels uploaded yet, storage
        // made by hand) stays on the GPU.
        if (storageSize(m_target) != m_dataWindow.size())
            return;
        allocateRamCopy();
        // GL pads rows to 4 bytes by default, but the copy is sized for packed rows. A GL_RGB8 row
        // of 3 pixels is 9 bytes and would be written as 12, past the end of the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(m_target, 0, m_pixelFormat, m_componentType, m_ramCopy.get());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    m_inRam = true;
    // Shrinking the storage to one pixel gives up the memory but keeps the texture id valid, so
    // handles need not know about the move.
    glTexImage2D(m_target, 0, GLint(m_internalFormat), 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    --s_counters.gpuCount;
    removeGpuBytes(byteSize());
    trace("R", true);
}

// The copy is kept after the upload, so the next move to RAM needs no read-back. The bytes then
// count as both GPU and RAM bytes.
void TextureData::relocateToGpu()
{
    if (!m_inRam || !m_ramCopy)
        return;
    m_inRam = false;
    {
        ScopedTextureBinding binding(m_target, m_id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(m_target, 0, GLint(m_internalFormat), m_dataWindow.width(), m_dataWindow.height(), 0,
                     m_pixelFormat, m_componentType, m_ramCopy.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ++s_counters.gpuCount;
    addGpuBytes(byteSize());
    trace("G", true);
}

// Texture

Texture::Texture() = default;

// This and the next two constructors only create and describe the texture; its storage comes with
// a later upload.
Texture::Texture(const QString &name, int width)
    : d(new TextureData(name, generateTextureId(), GL_TEXTURE_1D, width, 1, 1, GL_RGBA, 0))
{
}

Texture::Texture(const QString &name, int width, int height)
    : d(new TextureData(name, generateTextureId(), GL_TEXTURE_2D, width, height, 1, GL_RGBA, 0))
{
}

Texture::Texture(const QString &name, int width, int height, int depth, unsigned internalFormat, unsigned type)
    : d(new TextureData(name, generateTextureId(), GL_TEXTURE_2D, width, height, depth, internalFormat, type))
{
}

Texture::Texture(const QString &name, const QImage &image)
    : d(new TextureData(name, generateTextureId(), GL_TEXTURE_2D, image.width(), image.height(), 1, GL_RGBA,
                        GL_UNSIGNED_BYTE))
{
    // Yields RGBA bytes with the bottom row first, as GL expects. A null image gives a texture of
    // 0 x 0.
    const QImage converted = image.isNull() ? QImage() : QGLWidget::convertToGLFormat(image);
    glBindTexture(GL_TEXTURE_2D, d->m_id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, converted.width(), converted.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 converted.isNull() ? nullptr : converted.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
    QMutexLocker locker(&s_cacheMutex);
    // The pixels are already on the card, so the texture can be moved out from now on without ever
    // having been bound. No RAM copy is kept, so the first move reads the pixels back.
    d->appendTo(unlockedTextureList());
}

Texture::Texture(const Texture &other) = default;

Texture &Texture::operator=(const Texture &other) = default;

Texture::~Texture() = default;

QString Texture::name() const
{
    return d ? d->m_name : QString();
}

int Texture::width() const
{
    return d ? d->m_width : 0;
}

int Texture::height() const
{
    return d ? d->m_height : 0;
}

unsigned Texture::id() const
{
    return d ? d->m_id : 0;
}

unsigned Texture::target() const
{
    return d ? d->m_target : 0;
}

QRect Texture::dataWindow() const
{
    Q_ASSERT(d);
    return d ? d->m_dataWindow : QRect();
}

void Texture::setDataWindow(const QRect &window)
{
    Q_ASSERT(d);
    if (!d)
        return;
    QMutexLocker locker(&s_cacheMutex);
    const quint64 oldBytes = d->byteSize();
    // A window that only changes position keeps its copy, since the byte count and layout stay the
    // same.
    const bool sizeChanged = window.size() != d->m_dataWindow.size();
    if (sizeChanged && d->m_ramCopy) {
        // The copy holds the old window's pixels; it cannot stand for the
        // new one. A texture that was moved out counts as on the GPU again
        // and gets its pixels from the next update.
        d->freeRamCopy();
        if (d->m_inRam) {
            d->m_inRam = false;
            ++s_counters.gpuCount;
            // Adds the old size because the branch below removes it again. For a moved-out texture
            // going from 40000 to 10000 bytes, gpuBytes gains 40000, loses 40000 and gains 10000.
            d->addGpuBytes(oldBytes);
        }
    }
    d->m_dataWindow = window;
    const quint64 newBytes = d->byteSize();
    s_counters.totalBytes = s_counters.totalBytes - oldBytes + newBytes;
    if (!d->m_inRam) {
        d->removeGpuBytes(oldBytes);
        d->addGpuBytes(newBytes);
    }
    d->trace("U", true);
}

void Texture::setWeightedTiles(const QVector<QRect> &tiles)
{
    Q_ASSERT(d);
    if (!d)
        return;
    d->m_weightedTiles = tiles;
    // The flag tells an empty list, meaning no tile has weight, from tiles that were never set.
    d->m_hasWeightedTiles = true;
}

bool Texture::hasWeightedTiles() const
{
    return d && d->m_hasWeightedTiles;
}

QVector<QRect> Texture::weightedTiles() const
{
    return d ? d->m_weightedTiles : QVector<QRect>();
}

QMatrix4x4 Texture::dataWindowMatrix() const
{
    QMatrix4x4 matrix;
    Q_ASSERT(d);
    // A null texture or an empty size gives the identity matrix, which also avoids dividing by
    // zero.
    if (!d || d->m_dataWindow.width() <= 0 || d->m_dataWindow.height() <= 0 || d->m_width <= 0 || d->m_height <= 0)
        return matrix;
    const QRect &window = d->m_dataWindow;
    const float width = float(d->m_width);
    const float height = float(d->m_height);
    // QMatrix4x4 multiplies on the right, so a coordinate is translated first and scaled
    // afterwards. For an image 200 wide with a window at x 50 of width 100, 0.25 becomes (0.25 -
    // 0.25) * 2 = 0 and 0.75 becomes 1.
    matrix.scale(width / float(window.width()), height / float(window.height()));
    matrix.translate(-float(window.x()) / width, -float(window.y()) / height);
    return matrix;
}

void Texture::bind(int unit, unsigned filter) const
{
    Q_ASSERT(d);
    if (!d)
        return;
    // Testing the level first spares each bind an extra trip through the mutex when tracing is
    // off.
    if (logger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
        QMutexLocker locker(&s_cacheMutex);
        d->trace("  bind", false);
    }
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(d->m_target, d->m_id);
    glTexParameteri(d->m_target, GL_TEXTURE_MAG_FILTER, GLint(filter));
    glTexParameteri(d->m_target, GL_TEXTURE_MIN_FILTER, GLint(filter));
    // Runs after the GL bind, on the same active unit. Moves made in here bind other textures for
    // a while, but ScopedTextureBinding restores this one, so it is still bound on return.
    lockInGpu();
}

void Texture::unbind(int unit, bool dropRamCopy) const
{
    Q_ASSERT(d);
    if (!d)
        return;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(d->m_target, 0);
    // If this was the last lock, the trim may move this very texture out at once, so its contents
    // must not be relied on in GL after this call.
    unlockInGpu(dropRamCopy);
    if (logger().isEnabledFor(log4cplus::TRACE_LOG_LEVEL)) {
        QMutexLocker locker(&s_cacheMutex);
        d->trace("unbind", false);
    }
}

void Texture::lockInGpu() const
{
    Q_ASSERT(d);
    if (!d)
        return;
    QMutexLocker locker(&s_cacheMutex);
    d->trace("  lock", false);
    if (d->m_inRam) {
        // Make room for the texture's own bytes before bringing it back.
        const quint64 bytes = d->byteSize();
        // Counted only for the duration of the trim, since relocateToGpu() adds the bytes itself.
        // With 500 MB resident, a limit of 512 MB and a 30 MB texture, the trim sees 530 MB and
        // moves images out first, as far as their floor allows.
        d->addGpuBytes(bytes);
        trimTextureGpuCache();
        d->removeGpuBytes(bytes);
        d->relocateToGpu();
    }
    // Only the first lock changes lists; nested locks just raise the count.
    if (d->m_lockCount == 0) {
        d->leaveList();
        d->appendTo(lockedTextureList());
    }
    ++d->m_lockCount;
}

void Texture::unlockInGpu(bool dropRamCopy) const
{
    Q_ASSERT(d);
    if (!d)
        return;
    QMutexLocker locker(&s_cacheMutex);
    Q_ASSERT(d->m_lockCount > 0);
    if (d->m_lockCount <= 0)
        return;
    --d->m_lockCount;
    // Happens even while other locks remain. The texture was locked and so is resident, which
    // means no pixels are lost: a later move reads them back from GL.
    if (dropRamCopy)
        d->freeRamCopy();
    if (d->m_lockCount == 0) {
        d->leaveList();
        // An attached texture goes on neither list, which keeps it out of the trim's reach. Others
        // are appended before the trim runs, so this one is a candidate too, but the last in line.
        if (!d->m_framebufferAttached)
            d->appendTo(unlockedTextureList());
        trimTextureGpuCache();
    }
    d->trace("unlock", false);
}

void Texture::setFramebufferAttached(bool attached) const
{
    Q_ASSERT(d);
    if (!d)
        return;
    QMutexLocker locker(&s_cacheMutex);
    if (d->m_framebufferAttached == attached)
        return;
    // The resident bytes join or leave the attached ones.
    const bool resident = !d->m_inRam;
    const quint64 bytes = d->byteSize();
    if (resident)
        d->removeGpuBytes(bytes);
    d->m_framebufferAttached = attached;
    if (resident)
        d->addGpuBytes(bytes);
    // A locked texture stays on the locked list; its last unlock looks at the flag and picks the
    // place.
    if (d->m_lockCount > 0)
        return;
    d->leaveList();
    // A texture that is in RAM has nothing to free on the card, so it waits for its next lock to
    // join a list.
    if (!attached && resident)
        d->appendTo(unlockedTextureList());
}

void Texture::update(const unsigned char *pixels, unsigned int rowLength)
{
    Q_ASSERT(d && pixels);
    if (!d || !pixels)
        return;
    const QRect window = d->m_dataWindow;
    {
        QMutexLocker locker(&s_cacheMutex);
        // An existing copy has the right size, because setDataWindow() drops it whenever the
        // window's size changes.
        if (!d->m_ramCopy)
            d->allocateRamCopy();
        const size_t rowBytes = size_t(qMax(0, window.width())) * size_t(d->m_bytesPerPixel);
        if (rowLength == 0 || rowLength == unsigned(window.width())) {
            std::memcpy(d->m_ramCopy.get(), pixels, size_t(d->byteSize()));
        } else {
            // The source may be a wider image than the window. With 4-byte pixels, a window 100
            // wide and a rowLength of 400, each step copies 400 bytes and moves 1600 ahead in the
            // source.
            const size_t sourceStride = size_t(rowLength) * size_t(d->m_bytesPerPixel);
            for (int row = 0; row < window.height(); ++row)
                std::memcpy(d->m_ramCopy.get() + size_t(row) * rowBytes, pixels + size_t(row) * sourceStride, rowBytes);
        }
    }
    // The copy is filled before this, because bind() uploads it if the texture had been moved out.
    // The lock then keeps the texture resident during the upload below.
    bind(0, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(rowLength));
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(d->m_internalFormat), window.width(), window.height(), 0, d->m_pixelFormat,
                 d->m_componentType, pixels);
    // Pixel-store settings belong to the context, so they go back to GL's defaults for the other
    // uploads, which assume them.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Keeps the RAM copy, which matches what was just uploaded and makes a later move cheap.
    unbind(0, false);
}

void Texture::update(std::unique_ptr<unsigned char[]> packedPixels)
{
    Q_ASSERT(d && packedPixels);
    if (!d || !packedPixels)
        return;
    const QRect window = d->m_dataWindow;
    // Taken before the move below empties packedPixels. The buffer itself doesn't move, so the
    // pointer stays valid under its new owner. It must hold at least byteSize() bytes.
    const unsigned char *pixels = packedPixels.get();
    {
        QMutexLocker locker(&s_cacheMutex);
        // Takes the old copy out of the counters; assigning over it alone would leave its bytes
        // counted.
        d->freeRamCopy();
        d->m_ramCopy = std::move(packedPixels);
        ++s_counters.ramCount;
        s_counters.ramBytes += d->byteSize();
    }
    bind(0, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(d->m_internalFormat), window.width(), window.height(), 0, d->m_pixelFormat,
                 d->m_componentType, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    unbind(0, false);
}

void Texture::update(const QImage &image)
{
    Q_ASSERT(d);
    if (!d)
        return;
    const QImage converted = image.isNull() ? QImage() : QGLWidget::convertToGLFormat(image);
    {
        QMutexLocker locker(&s_cacheMutex);
        // Must come before the fields below change, since the copy is subtracted at the size they
        // describe. allocateRamCopy() comes after them for the same reason, so that the new copy
        // gets the new size.
        d->freeRamCopy();
        const quint64 oldBytes = d->byteSize();
        d->m_width = image.width();
        d->m_height = image.height();
        d->m_bytesPerPixel = 4;
        d->m_depth = 1;
        d->m_target = GL_TEXTURE_2D;
        d->m_internalFormat = GL_RGBA;
        d->m_pixelFormat = GL_RGBA;
        d->m_componentType = GL_UNSIGNED_BYTE;
        d->m_dataWindow = QRect(0, 0, d->m_width, d->m_height);
        const quint64 newBytes = d->byteSize();
        s_counters.totalBytes = s_counters.totalBytes - oldBytes + newBytes;
        if (!d->m_inRam) {
            d->removeGpuBytes(oldBytes);
            d->addGpuBytes(newBytes);
        }
        d->allocateRamCopy();
        if (!converted.isNull())
            std::memcpy(d->m_ramCopy.get(), converted.constBits(), size_t(newBytes));
    }
    bind(0, GL_LINEAR);
    // Pixels of 4 bytes make each row a multiple of 4, so the default unpack alignment fits and
    // nothing has to be set.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, converted.width(), converted.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 converted.isNull() ? nullptr : converted.constBits());
    unbind(0, false);
}

QImage Texture::toImage() const
{
    if (!d)
        return QImage();
    // Brings the texture back from RAM if needed and holds it there while it is read. It also
    // leaves the texture's filters set to linear.
    bind(0, GL_LINEAR);
    // Read what GL holds: a texture keeping only a data window has smaller
    // storage than its nominal image.
    const QSize size = storageSize(d->m_target);
    QImage image(size, QImage::Format_ARGB32);
    if (!image.isNull())
        glGetTexImage(d->m_target, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    unbind(0, false);
    if (!image.isNull())
        convertFromGLImage(image, size.width(), size.height(), true, true);
    return image;
}

// Works in place on an image with 32-bit pixels that is at least width x height.
void Texture::convertFromGLImage(QImage &image, int width, int height, bool alphaFormat, bool includeAlpha)
{
    const bool keepAlpha = alphaFormat && includeAlpha;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // GL's RGBA bytes read as a little-endian word: red in the low byte.
            const quint32 pixel = line[x];
            // Green and alpha stay put while red and blue trade places. The bytes 11 22 33 44 read
            // as 0x44332211 and become 0x44112233: alpha 44, red 11, green 22, blue 33.
            quint32 swapped = (pixel & 0xff00ff00u) | ((pixel & 0xffu) << 16) | ((pixel >> 16) & 0xffu);
            if (!keepAlpha)
                swapped |= 0xff000000u;
            line[x] = swapped;
        }
    }
    image = image.mirrored(false, true);
}

int maxTextureSize()
{
    static QAtomicInt s_limit;
    int limit = s_limit.loadAcquire();
    // Without a current context the query answers nothing, or another
    // driver's figure.
    if (limit == 0 && QGLContext::currentContext()) {
        GLint value = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
        // A failed query leaves 0, which also stands for unknown, so the next call asks again.
        // Threads that get here together merely store the same figure twice.
        limit = qMax(0, int(value));
        s_limit.storeRelease(limit);
    }
    return limit;
}

QString textureSizeProblem(const QSize &size)
{
    const int limit = maxTextureSize();
    // A side equal to the limit is accepted. With a limit of 16384, an image of 20000 x 100 gets
    // the message.
    if (limit <= 0 || (size.width() <= limit && size.height() <= limit))
        return QString();
    return QCoreApplication::translate("OpenGL::Texture",
                                       "The image is %1x%2 pixels, larger than the GL limit of %3 a side")
        .arg(size.width())
        .arg(size.height())
        .arg(limit);
}

Texture Texture::WhiteTexture()
{
    // Created on the first call, which therefore needs a current context. The handle returned
    // shares the one texture, so updating it would change it for all its users.
    static const Texture *const s_texture = makeSharedTexture("White", {255, 255, 255, 255});
    return *s_texture;
}

Texture Texture::BlackTexture()
{
    static const Texture *const s_texture = makeSharedTexture("Black", {0, 0, 0, 255});
    return *s_texture;
}

Texture Texture::TransparentTexture()
{
    static const Texture *const s_texture = makeSharedTexture("Transparent", {0, 0, 0, 0});
    return *s_texture;
}

void Texture::updateTextureCacheMaxSize()
{
    QMutexLocker locker(&s_cacheMutex);
    const quint64 kb = textureGpuCacheSizeKB();
    // From KB to bytes: 524288 KB become 536870912 bytes and are logged as 512MB.
    s_counters.gpuByteLimit = kb * 1024;
    LOG4CPLUS_INFO(logger(), "Max textures GPU cache size: " << (kb >> 10) << "MB");
    // A lower limit takes effect at once. The trim may read textures back here, so a GL context
    // must be current.
    trimTextureGpuCache();
}

} // namespace OpenGL
