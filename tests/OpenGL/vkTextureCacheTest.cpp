#include <GL/glew.h>

#include "vkGLTestContext.h"
#include "common/vkLogCapture.h"

#include "OpenGL/Utils/vkMemory.h"
#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkTexture.h"

#include <QImage>
#include <QSettings>

#include <memory>
#include <vector>

// The residency tests run in an executable of their own: they count on
// being the only textures alive.
namespace {

constexpr int kSide = 256;
constexpr quint64 kTextureBytes = kSide * kSide * 4;
constexpr quint64 kMB = 1 << 20;

class TextureCacheTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(OpenGL::textureCacheCounters().textureCount, 0u) << "another texture is alive";
        QSettings().remove(QStringLiteral("textureCache"));
        setLimitMB(64);
    }
    void TearDown() override
    {
        qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
        setLimitMB(512);
        qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
    }

    static void setLimitMB(int mb)
    {
        qputenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB", QByteArray::number(mb));
        OpenGL::Texture::updateTextureCacheMaxSize();
    }

    // A texture whose pixels all hold the value, uploaded through update(),
    // so that it keeps a RAM copy and joins the unlocked list.
    static OpenGL::Texture makePassTexture(const QString &name, unsigned char value, int side = kSide)
    {
        OpenGL::Texture texture(name, side, side, 1, GL_RGBA8, GL_UNSIGNED_BYTE);
        const std::vector<unsigned char> pixels(size_t(side) * size_t(side) * 4, value);
        texture.update(pixels.data(), 0);
        return texture;
    }

    static QSize storageSize(const OpenGL::Texture &texture)
    {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, texture.id());
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return QSize(width, height);
    }
};

TEST_F(TextureCacheTest, TrimMovesOldestUnlockedTextureExactlyAtTheLimit)
{
    const struct {
        const char *name;
        quint64 paddingBytes;
        bool oldestMoved;
    } cases[] = {
        {"one byte below the limit", kMB - 3 * kTextureBytes - 1, false},
        {"exactly at the limit", kMB - 3 * kTextureBytes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLimitMB(64);
        OpenGL::Texture a = makePassTexture(QStringLiteral("A"), 10);
        OpenGL::Texture b = makePassTexture(QStringLiteral("B"), 20);
        OpenGL::Texture c3 = makePassTexture(QStringLiteral("C"), 30);
        // Counted as GPU-resident from creation, without storage or list.
        const OpenGL::Texture padding(QStringLiteral("padding"), int(c.paddingBytes), 1, 1, GL_LUMINANCE8, 0);
        ASSERT_EQ(OpenGL::textureCacheCounters().gpuBytes, 3 * kTextureBytes + c.paddingBytes);

        setLimitMB(1);
        EXPECT_EQ(OpenGL::textureCacheCounters().gpuByteLimit, kMB);
        EXPECT_EQ(a.data()->isInRam(), c.oldestMoved);
        EXPECT_FALSE(b.data()->isInRam());
        EXPECT_FALSE(c3.data()->isInRam());
        if (!c.oldestMoved)
            continue;

        EXPECT_EQ(storageSize(a), QSize(1, 1));
        EXPECT_FALSE(a.data()->isInList(OpenGL::unlockedTextureList()));
        OpenGL::TextureCacheCounters counters = OpenGL::textureCacheCounters();
        EXPECT_EQ(counters.gpuCount, 3u);
        EXPECT_EQ(counters.ramCount, 3u);
        EXPECT_EQ(counters.gpuBytes, 2 * kTextureBytes + c.paddingBytes);

        // Binding brings A back at its full size; making room for it moves
        // the next oldest, B, out first.
        a.bind(0, GL_NEAREST);
        EXPECT_FALSE(a.data()->isInRam());
        EXPECT_EQ(a.data()->lockCount(), 1);
        EXPECT_TRUE(a.data()->isInList(OpenGL::lockedTextureList()));
        EXPECT_EQ(storageSize(a), QSize(kSide, kSide));
        EXPECT_TRUE(b.data()->isInRam());
        EXPECT_FALSE(c3.data()->isInRam());
        std::vector<unsigned char> read(kTextureBytes);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        EXPECT_EQ(read, std::vector<unsigned char>(kTextureBytes, 10));
        a.unbind(0, false);
        EXPECT_TRUE(a.data()->hasRamCopy());
    }
}

TEST_F(TextureCacheTest, ImageTextureIsReadBackWhenMovedOutAndRestoredOnLock)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(qRgba(1, 2, 3, 4));
    image.setPixel(0, 0, qRgba(200, 100, 50, 255));
    OpenGL::Texture texture(QStringLiteral("image"), image);
    EXPECT_FALSE(texture.data()->hasRamCopy());
    // A limit below the texture's own size moves it out at every unlock.
    const OpenGL::Texture padding(QStringLiteral("padding"), int(kMB), 1, 1, GL_LUMINANCE8, 0);
    setLimitMB(1);
    EXPECT_TRUE(texture.data()->isInRam());
    EXPECT_TRUE(texture.data()->hasRamCopy());
    EXPECT_EQ(texture.toImage(), image);
    EXPECT_TRUE(texture.data()->isInRam());

    // Dropping the RAM copy on unlock forces a fresh read-back next time.
    texture.lockInGpu();
    texture.unlockInGpu(true);
    EXPECT_TRUE(texture.data()->isInRam());
    EXPECT_EQ(texture.toImage(), image);
}

TEST_F(TextureCacheTest, OnlyTheLastUnbindMakesATextureACandidate)
{
    OpenGL::Texture texture = makePassTexture(QStringLiteral("twice"), 5);
    texture.bind(0, GL_LINEAR);
    texture.bind(1, GL_LINEAR);
    EXPECT_EQ(texture.data()->lockCount(), 2);
    texture.unbind(1, false);
    EXPECT_TRUE(texture.data()->isInList(OpenGL::lockedTextureList()));
    texture.unbind(0, false);
    EXPECT_EQ(texture.data()->lockCount(), 0);
    EXPECT_TRUE(texture.data()->isInList(OpenGL::unlockedTextureList()));
    glActiveTexture(GL_TEXTURE0);
}

TEST_F(TextureCacheTest, LockedTexturesStayWhenTheLimitIsTooLow)
{
    OpenGL::Texture locked = makePassTexture(QStringLiteral("locked"), 1);
    OpenGL::Texture unlocked = makePassTexture(QStringLiteral("unlocked"), 2);
    const OpenGL::Texture padding(QStringLiteral("padding"), int(2 * kMB), 1, 1, GL_LUMINANCE8, 0);
    locked.lockInGpu();
    setLimitMB(1);
    EXPECT_FALSE(locked.data()->isInRam());
    EXPECT_TRUE(unlocked.data()->isInRam());
    EXPECT_GT(OpenGL::textureCacheCounters().gpuBytes, kMB);
    locked.unlockInGpu(false);
}

// A framebuffer's texture is the working memory of every render: whatever
// the limit, it stays on the GPU, so that a limit too small for buffers and
// images moves the images out. Here the buffers take the whole limit: the
// images keep three quarters of it beside them.
TEST_F(TextureCacheTest, FramebufferTexturesStayOnTheGpuWhateverTheLimit)
{
    const struct {
        const char *name;
        quint64 paddingBytes;
        bool passMoved;
    } cases[] = {
        {"the images below their floor", 0, false},
        {"the images reach their floor", kMB, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setLimitMB(64);
        // As many bytes as the limit on their own, drawn and released
        // before the image is used: the oldest unlocked textures.
        std::vector<std::unique_ptr<OpenGL::FramebufferObject>> buffers;
        for (int i = 0; i < 4; ++i) {
            buffers.push_back(std::make_unique<OpenGL::FramebufferObject>(
                QStringLiteral("buffer%1").arg(i), kSide, kSide, OpenGL::FramebufferObject::NoAttachment,
                GL_TEXTURE_2D, GL_RGBA8));
            buffers.back()->bind();
            glClearColor(float(10 * (i + 1)) / 255.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            buffers.back()->release();
        }
        OpenGL::Texture pass = makePassTexture(QStringLiteral("pass"), 40);
        pass.bind(0, GL_LINEAR);
        pass.unbind(0, false);
        const OpenGL::Texture padding(QStringLiteral("padding"), int(c.paddingBytes), 1, 1, GL_LUMINANCE8, 0);

        setLimitMB(1);
        EXPECT_EQ(pass.data()->isInRam(), c.passMoved);
        EXPECT_EQ(OpenGL::textureCacheCounters().attachedBytes, 4 * kTextureBytes);
        // Drawing into a buffer again makes no room for it.
        buffers.front()->bind();
        buffers.front()->release();
        EXPECT_EQ(pass.data()->isInRam(), c.passMoved);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const OpenGL::TextureData *data = buffers[size_t(i)]->texture().data();
            EXPECT_FALSE(data->isInRam());
            EXPECT_FALSE(data->isInList(OpenGL::unlockedTextureList()));
            EXPECT_EQ(buffers[size_t(i)]->toImage().pixel(kSide / 2, kSide / 2), qRgb(10 * (i + 1), 0, 0));
        }
    }
    EXPECT_EQ(OpenGL::textureCacheCounters().attachedBytes, 0u);
}

// The buffers count against the limit, so that a budget sized from the card
// bounds what textures take on it; but however many bytes the buffers of a
// large window take, the images keep three quarters of the limit beside
// them: they are moved out only while they hold 48 MB or more, so 1 MB
// images stop at 47 MB. No buffer is ever moved out.
TEST_F(TextureCacheTest, FramebuffersCountAgainstTheLimitAndImagesKeepTheirFloor)
{
    // 8 MB buffers and 1 MB images.
    constexpr int kBufferWidth = 2048;
    constexpr int kBufferHeight = 1024;
    constexpr int kBufferMB = 8;
    constexpr int kImageSide = 512;
    const struct {
        const char *name;
        int bufferMB;
        int imageMB;
        int keptImageMB;
    } cases[] = {
        {"no buffers", 0, 64, 63},
        {"buffers within a quarter of the limit", 8, 64, 55},
        {"buffers at a quarter of the limit", 16, 64, 47},
        {"buffers beyond the limit", 80, 64, 47},
        {"images below their floor beside buffers beyond the limit", 80, 40, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing moves out while the textures are made.
        setLimitMB(1024);
        std::vector<std::unique_ptr<OpenGL::FramebufferObject>> buffers;
        for (int i = 0; i < c.bufferMB / kBufferMB; ++i) {
            buffers.push_back(std::make_unique<OpenGL::FramebufferObject>(
                QStringLiteral("buffer%1").arg(i), kBufferWidth, kBufferHeight,
                OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8));
            buffers.back()->bind();
            glClearColor(float(10 * (i + 1)) / 255.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            buffers.back()->release();
        }
        std::vector<OpenGL::Texture> images;
        for (int i = 0; i < c.imageMB; ++i)
            images.push_back(makePassTexture(QStringLiteral("image%1").arg(i), 1, kImageSide));
        ASSERT_EQ(OpenGL::textureCacheCounters().gpuBytes, quint64(c.bufferMB + c.imageMB) * kMB);

        setLimitMB(64);
        const OpenGL::TextureCacheCounters counters = OpenGL::textureCacheCounters();
        EXPECT_EQ(counters.attachedBytes, quint64(c.bufferMB) * kMB);
        EXPECT_EQ(counters.gpuBytes, quint64(c.bufferMB + c.keptImageMB) * kMB);
        if (c.bufferMB <= 16) {
            EXPECT_LE(counters.gpuBytes, 64 * kMB);
        }
        // The least recently unlocked images went.
        for (int i = 0; i < c.imageMB; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(images[size_t(i)].data()->isInRam(), i < c.imageMB - c.keptImageMB);
        }
        for (int i = 0; i < int(buffers.size()); ++i) {
            SCOPED_TRACE(i);
            const OpenGL::TextureData *data = buffers[size_t(i)]->texture().data();
            EXPECT_FALSE(data->isInRam());
            EXPECT_FALSE(data->isInList(OpenGL::unlockedTextureList()));
            EXPECT_EQ(buffers[size_t(i)]->toImage().pixel(kBufferWidth / 2, kBufferHeight / 2),
                      qRgb(10 * (i + 1), 0, 0));
        }
    }
}

// The merged parts keep their framebuffer's texture: once the framebuffer
// is gone, the texture is an image that a trim may move out.
TEST_F(TextureCacheTest, ATextureKeptBeyondItsFramebufferIsACandidateAgain)
{
    OpenGL::Texture kept;
    {
        OpenGL::FramebufferObject framebuffer(QStringLiteral("merged"), kSide, kSide,
                                              OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        framebuffer.bind();
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        framebuffer.release();
        kept = framebuffer.texture();
        EXPECT_TRUE(kept.data()->isFramebufferAttached());
    }
    EXPECT_FALSE(kept.data()->isFramebufferAttached());
    EXPECT_TRUE(kept.data()->isInList(OpenGL::unlockedTextureList()));
    EXPECT_EQ(OpenGL::textureCacheCounters().attachedBytes, 0u);

    const OpenGL::Texture padding(QStringLiteral("padding"), int(kMB), 1, 1, GL_LUMINANCE8, 0);
    setLimitMB(1);
    EXPECT_TRUE(kept.data()->isInRam());
    EXPECT_EQ(kept.toImage().pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(TextureCacheTest, TraceLinesCarryCountersAndConsecutiveNumbers)
{
    VkTest::LogCapture capture("OpenGL.Texture");
    {
        OpenGL::Texture texture(QStringLiteral("traced"), 4, 4, 1, GL_RGBA8, 0);
        texture.bind(0, GL_LINEAR);
        texture.unbind(0, false);
    }
    const QStringList &lines = capture.texts();
    ASSERT_EQ(lines.size(), 6);
    const char *tags[] = {"C: ", "  bind: ", "  lock: ", "unlock: ", "unbind: ", "D: "};
    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines.at(i).toStdString());
        EXPECT_TRUE(lines.at(i).startsWith(QString::fromLatin1(tags[i])));
        EXPECT_TRUE(lines.at(i).endsWith(QStringLiteral(" traced")));
        const int number = lines.at(i).section(QStringLiteral(" : "), -1).section(QLatin1Char(' '), 0, 0).toInt();
        if (i == 0)
            first = number;
        EXPECT_EQ(number, first + i);
    }
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("(R:  0 G:  1 caches:  1/ 0) size: 0MB (R: 0MB G: 0MB) (TID:")));
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral(" locks: 0) : ")));
}

TEST_F(TextureCacheTest, LimitComesFromTheSizingAndIsLogged)
{
    VkTest::LogCapture capture("OpenGL.Texture");
    setLimitMB(256);
    EXPECT_EQ(OpenGL::textureCacheCounters().gpuByteLimit, quint64(268435456));
    EXPECT_TRUE(capture.texts().contains(QStringLiteral("Max textures GPU cache size: 256MB")));
    EXPECT_EQ(QSettings().value(QStringLiteral("textureCache/gpuSizeMB")).toULongLong(), 256u);

    // Without a variable or an override the driver's report sizes it, with
    // a figure of this machine's (the sizing tests pin the arithmetic). A
    // vendor driver answers its own query before the GLX renderer query:
    // only where the renderer query answers is its logged source checked.
    qunsetenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB");
    quint64 sizeKB = 0;
    if (OpenGL::cacheSizeFromNvxMemoryInfo(sizeKB) || OpenGL::cacheSizeFromAtiMemoryInfo(sizeKB))
        GTEST_SKIP() << "a vendor memory query answers on this driver, before the GLX renderer query";
    if (!OpenGL::cacheSizeFromRendererMemoryInfo(sizeKB))
        GTEST_SKIP() << "this driver answers no GLX renderer query";
    VkTest::LogCapture memoryCapture("OpenGL.Memory");
    capture.clear();
    OpenGL::Texture::updateTextureCacheMaxSize();
    ASSERT_EQ(memoryCapture.texts().size(), 1);
    EXPECT_TRUE(memoryCapture.texts().first().startsWith(QStringLiteral("Memory profile (Mesa renderer): ")))
        << memoryCapture.texts().first().toStdString();
    const quint64 limit = OpenGL::textureCacheCounters().gpuByteLimit;
    EXPECT_NE(limit, quint64(512) << 20) << "the default: the renderer's report was not applied";
    EXPECT_TRUE(capture.texts().contains(QStringLiteral("Max textures GPU cache size: %1MB").arg(limit >> 20)));
}

} // namespace
