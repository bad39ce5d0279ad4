#pragma once

#include <QExplicitlySharedDataPointer>
#include <QImage>
#include <QMatrix4x4>
#include <QRect>
#include <QSharedData>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>

#include <functional>
#include <list>
#include <memory>

namespace OpenGL {

class TextureData;

// Textures that may be moved out of GPU memory, or that are locked in it.
using TextureList = std::list<TextureData *>;
using TextureListSP = QSharedPointer<TextureList>;

// GPU-resident textures with no lock, least recently unlocked first.
TextureListSP unlockedTextureList();
// Textures with at least one lock.
TextureListSP lockedTextureList();

// Moves least recently unlocked textures to RAM until the GPU bytes,
// framebuffer attachments included, are below the limit, or the other
// textures' bytes are below their floor of three quarters of the limit.
// The caller holds the cache mutex.
void trimTextureGpuCache();

// Called for each texture the trim moves out of GPU memory, on the trimming
// thread with the cache mutex held, before its pixels are read back: lets a
// test see which GL context every eviction runs in. Empty by default.
using TextureEvictionObserver = std::function<void(const TextureData *texture)>;
void setTextureEvictionObserver(TextureEvictionObserver observer);

// A snapshot of the residency cache's counters, for tests and diagnostics.
struct TextureCacheCounters {
    quint32 textureCount = 0;
    quint64 totalBytes = 0;
    quint32 gpuCount = 0;
    quint64 gpuBytes = 0;
    quint32 ramCount = 0;
    quint64 ramBytes = 0;
    quint64 gpuByteLimit = 0;
    // GPU bytes of textures attached to a framebuffer: part of gpuBytes,
    // which they never leave.
    quint64 attachedBytes = 0;
    int unlockedEntries = 0;
    int lockedEntries = 0;
};
TextureCacheCounters textureCacheCounters();

// The largest width and height the driver takes for a 2D texture, asked of
// the current context the first time one is current and kept: every context
// of the application shares one driver. 0 while none has been current.
int maxTextureSize();

// Why a texture of size cannot be made: a side beyond maxTextureSize(), as a
// sentence for the user; empty when it can (or while the limit is unknown).
QString textureSizeProblem(const QSize &size);

// The shared state of one GL texture: its GL object, description and an
// optional packed RAM copy of its data window. Shared by Texture handles and
// deleted, with its GL texture, when the last handle goes; a GL context of
// the share group must be current then.
class TextureData : public QSharedData
{
public:
    TextureData(const QString &name, unsigned id, unsigned target, int width, int height, int depth,
                unsigned internalFormat, unsigned type);
    ~TextureData();
    TextureData(const TextureData &) = delete;
    TextureData &operator=(const TextureData &) = delete;

    // Residency moves; the caller holds the cache mutex.
    void relocateToRam();
    void relocateToGpu();

    QString name() const { return m_name; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    int bytesPerPixel() const { return m_bytesPerPixel; }
    QRect dataWindow() const { return m_dataWindow; }
    unsigned target() const { return m_target; }
    unsigned id() const { return m_id; }
    unsigned internalFormat() const { return m_internalFormat; }
    unsigned pixelFormat() const { return m_pixelFormat; }
    unsigned componentType() const { return m_componentType; }
    int lockCount() const { return m_lockCount; }
    bool isInRam() const { return m_inRam; }
    bool hasRamCopy() const { return m_ramCopy != nullptr; }
    bool isFramebufferAttached() const { return m_framebufferAttached; }
    // In bytes, 64-bit: large half-float textures overflow an int.
    quint64 byteSize() const;
    bool isInList(const TextureListSP &list) const { return m_list && m_list == list; }

private:
    friend class Texture;
    friend void trimTextureGpuCache();

    void leaveList();
    void appendTo(const TextureListSP &list);
    void allocateRamCopy();
    void freeRamCopy();
    void trace(const char *tag, bool debugLevel) const;
    // Every change of this texture's GPU-resident bytes goes through here,
    // so that an attachment's bytes are also counted on their own.
    void addGpuBytes(quint64 bytes);
    void removeGpuBytes(quint64 bytes);

    QString m_name;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 4;
    int m_depth = 1;
    QRect m_dataWindow;
    QVector<QRect> m_weightedTiles;
    bool m_hasWeightedTiles = false;
    unsigned m_target = 0;
    unsigned m_id = 0;
    unsigned m_internalFormat = 0;
    unsigned m_pixelFormat = 0;
    unsigned m_componentType = 0;
    int m_lockCount = 0;
    bool m_inRam = false;
    bool m_framebufferAttached = false;
    std::unique_ptr<unsigned char[]> m_ramCopy;
    TextureListSP m_list;
    TextureList::iterator m_listEntry;
};

// A handle on one GL texture; copies share the texture. Default-constructed
// it is null. Binding locks the texture in GPU memory; between uses an
// unlocked texture may be moved to RAM and is brought back at its next bind.
// All operations need a current GL context of the application's share group.
class Texture
{
public:
    Texture();
    Texture(const QString &name, int width);
    Texture(const QString &name, int width, int height);
    Texture(const QString &name, int width, int height, int depth, unsigned internalFormat, unsigned type);
    Texture(const QString &name, const QImage &image);
    Texture(const Texture &other);
    Texture &operator=(const Texture &other);
    virtual ~Texture();

    bool isNull() const { return !d; }
    bool operator==(const Texture &other) const { return d == other.d; }
    bool operator!=(const Texture &other) const { return d != other.d; }

    QString name() const;
    int width() const;
    int height() const;
    unsigned id() const;
    unsigned target() const;
    const TextureData *data() const { return d.data(); }

    QRect dataWindow() const;
    // Set before the pixels are uploaded; a RAM copy that no longer fits
    // the new window is dropped.
    void setDataWindow(const QRect &window);
    // Maps texture coordinates of the whole image into the data window.
    QMatrix4x4 dataWindowMatrix() const;
    // Where the image has pixels with a non-zero sample, as image pixels,
    // y up: rectangles that need not be disjoint, each covering whole tiles
    // of a fixed grid (clipped to the image). Without them (hasWeightedTiles
    // false) the data window stands for the pixels that may have weight.
    void setWeightedTiles(const QVector<QRect> &tiles);
    bool hasWeightedTiles() const;
    QVector<QRect> weightedTiles() const;

    void bind(int unit, unsigned filter) const;
    void unbind(int unit, bool dropRamCopy) const;
    void lockInGpu() const;
    void unlockInGpu(bool dropRamCopy) const;
    // A texture a framebuffer draws into is working memory, not a cached
    // image: while attached it is never moved out of GPU memory. Its bytes
    // count against the limit, so a limit too small for buffers and images
    // moves images out, never the buffers every render draws into.
    // Detached without a lock, it joins the unlocked list at once; nothing
    // is trimmed here, as the texture mostly goes with its framebuffer.
    void setFramebufferAttached(bool attached) const;

    // pixels: the data window's first pixel; rowLength in pixels, 0 when
    // the rows are tightly packed.
    void update(const unsigned char *pixels, unsigned int rowLength);
    // The data window's pixels, rows packed, made on any thread: kept as
    // the RAM copy as they are, so that this thread copies nothing.
    void update(std::unique_ptr<unsigned char[]> packedPixels);
    void update(const QImage &image);
    QImage toImage() const;

    // GL's RGBA bytes, rows bottom-up, into Qt's ARGB layout, top row first.
    static void convertFromGLImage(QImage &image, int width, int height, bool alphaFormat, bool includeAlpha);

    static Texture WhiteTexture();
    static Texture BlackTexture();
    static Texture TransparentTexture();

    static void updateTextureCacheMaxSize();

private:
    QExplicitlySharedDataPointer<TextureData> d;
};

} // namespace OpenGL
