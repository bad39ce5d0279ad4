/*
 * Tests the loading and caching of pass textures and user textures against a real GL context. The
 * fixtures build on each other: the base one sets a 1 MB budget through the environment and
 * empties the shared manager's cache, the next describes whole frames for the preload, and the
 * last reads the images through a project and its archive. Images are written as PNG bytes, put
 * into an image source, loaded through the manager, and judged by texture window, pixels, read
 * count and cache cost. Rectangles given to the PNG writers count rows from the top, while a
 * texture's data window counts them from the bottom, so most expected windows are mirrored
 * vertically. The manager is one instance for all tests, so a test must not rely on what an
 * earlier one left in its cache.
 */
#include <GL/glew.h>

#include "Model/vkFakeImageSource.h"
#include "Model/vkPngTestWriter.h"

#include "Model/archive/vkPraxColorFile.h"
#include "Model/archive/vkSqlProjectFile.h"
#include "Model/passes/vkPassImageDecoder.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/passes/vkTextureInfo.h"
#include "Model/project/vkIProgressListener.h"
#include "Model/project/vkProject.h"
#include "OpenGL/vkTexture.h"

#include "OpenGL/vkGLTestContext.h"
#include "common/vkTestSupport.h"

#include <png.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QGLContext>
#include <QImage>
#include <QThread>
#include <QThreadPool>

namespace {

using Manager = Prax::ProjectTextureManager;

// Records what a load reports, so that a test can compare the steps with the announced count, and
// can cancel at an exact point. The point is given as a number of questions rather than a time,
// which makes cancellation repeatable.
class RecordingListener : public Prax::IProgressListener
{
public:
    // Answers "cancelled" from the given question on (counting from 1).
    explicit RecordingListener(int cancelAtQuestion = 0)
        : m_cancelAt(cancelAtQuestion)
    {
    }
    // Counts the question before comparing, so the first call is question 1. With a cancel point
    // of 4, questions 1, 2 and 3 get false and the fourth and later ones get true; the answer does
    // not return to false afterwards.
    bool isCancelled() override
    {
        ++questions;
        return m_cancelAt > 0 && questions >= m_cancelAt;
    }
    void setTotal(int) override {}
    void step(int n) override { steps.append(n); }
    void setProgress(int, int) override {}

    // Sums the recorded step sizes, not the number of calls: steps of 1, 5 and 5 give 11. This is
    // the number that must equal the manager's own count of steps for the same work.
    int total() const
    {
        int sum = 0;
        for (int n : steps)
            sum += n;
        return sum;
    }

    int questions = 0;
    // Kept in call order, one item per call, because some tests check the first step or the exact
    // sequence and not just the sum.
    QVector<int> steps;

private:
    // Zero means that no question is answered with a cancellation, as the comparison in
    // isCancelled() asks for a value above zero first.
    int m_cancelAt;
};

// Builds an 8-bit RGBA PNG in which every channel inside the rectangle has the given value and
// every sample outside is zero. The default rectangle is null and contains no pixel, so leaving it
// out gives an all-zero image. Alpha is set along with the colours, so a pixel inside reads back
// as (200, 200, 200, 200).
QByteArray rgbaPng(int width, int height, QRect setTopDown = QRect(), unsigned value = 200)
{
    VkTest::PngRecipe recipe(width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA);
    // The zero fill matters: the loader finds the stored window from the samples that are not
    // zero, so the background has to be exactly zero in all four channels.
    recipe.samples.assign(size_t(width * height * 4), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (setTopDown.contains(x, y)) {
                for (int c = 0; c < 4; ++c)
                    recipe.samples[size_t((y * width + x) * 4 + c)] = value;
            }
        }
    }
    return VkTest::writePng(recipe);
}

// Common ground for the tests: a current GL context, an empty cache with a known budget, and one
// view. Derived fixtures reuse the view and the object makers, so the identifiers in archive
// entries and in load calls agree.
class ProjectTextureManagerTest : public GLTest
{
protected:
    void SetUp() override
    {
        // A 1 MB RAM budget: 4096 cost units of 256 bytes.
        qputenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB", "1");
        qputenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB", "64");
        // The environment is set before this and before the manager is asked to take over its
        // cache size. The manager outlives a single test, so the size must be read again here;
        // otherwise a budget changed by an earlier test, such as the 4 MB of the eviction test,
        // could still apply.
        GLTest::SetUp();
        manager = Manager::Instance();
        manager->updateTextureCacheMaxSize();
        manager->clearTextureCache();
        view = Prax::ViewSP::create();
        view->identifier = 1;
        view->name = QStringLiteral("Front");
        view->zarnIdentifier = QStringLiteral("front");
    }
    // Empties the cache while the test's GL context still stands, and before the next test starts
    // counting entries and cost.
    void TearDown() override { manager->clearTextureCache(); }

    // The name and the second identifier differ in case on purpose of use: "Part3" turns up in
    // texture names and error texts, "part3" in the archive entry paths. Two calls with the same
    // id give two separate objects with equal fields.
    Prax::PartSP makePart(int id)
    {
        auto part = Prax::PartSP::create();
        part->identifier = id;
        part->name = QStringLiteral("Part%1").arg(id);
        part->zarnIdentifier = QStringLiteral("part%1").arg(id);
        return part;
    }
    Prax::LightSP makeLight(int id)
    {
        auto light = Prax::LightSP::create();
        light->identifier = id;
        light->name = QStringLiteral("Light%1").arg(id);
        light->zarnIdentifier = QStringLiteral("light%1").arg(id);
        return light;
    }

    // Set in SetUp() from the shared instance and not owned by the fixture, so nothing here
    // deletes it.
    Manager *manager = nullptr;
    // Created anew for each test. It starts without a frame range; the project fixture fills in
    // the start and end frame when it sets up a project.
    Prax::ViewSP view;
};

TEST_F(ProjectTextureManagerTest, BudgetFromEnvironment)
{
    EXPECT_EQ(manager->cacheMaxCost(), 4096);
}

// Loads the same pass twice and expects one read and the same GL texture id. The image has 4 rows
// with rows 1 and 2 set, which mirror to 4 - 1 - 2 = 1 and 4 - 1 - 1 = 2, so the window looks the
// same from both ends. The logical size stays 8 x 4 although the stored image is 3 x 2.
TEST_F(ProjectTextureManagerTest, SecondLoadIsACacheHit)
{
    FakeImageSource source;
    const auto part = makePart(3);
    const QString entry = FakeImageSource::partEntry(part, view, 1, QStringLiteral("UV"));
    source.setEntry(entry, rgbaPng(8, 4, QRect(2, 1, 3, 2)));
    const QSize size(8, 4);

    const OpenGL::Texture first = manager->loadPassTexture(&source, size, part, view, 1, QStringLiteral("UV"));
    const OpenGL::Texture second = manager->loadPassTexture(&source, size, part, view, 1, QStringLiteral("UV"));
    EXPECT_EQ(source.readCount(entry), 1);
    EXPECT_EQ(first.id(), second.id());
    EXPECT_EQ(first.name(), QStringLiteral("Part3:Front:1:0:UV"));
    EXPECT_EQ(first.width(), 8);
    EXPECT_EQ(first.height(), 4);
    // Rows 1 and 2 from the top of four are rows 1 and 2 from the bottom.
    EXPECT_EQ(first.dataWindow(), QRect(2, 1, 3, 2));
    // Only the window is stored, with its pixels.
    const QImage stored = first.toImage();
    ASSERT_EQ(stored.size(), QSize(3, 2));
    EXPECT_EQ(stored.pixel(0, 0), qRgba(200, 200, 200, 200));
    EXPECT_EQ(stored.pixel(2, 1), qRgba(200, 200, 200, 200));
    EXPECT_EQ(manager->cacheTotalCost(), Manager::textureCost(first));
    // Cost is the stored bytes in units of 256, rounded down, plus one: 3 x 2 pixels of 4 bytes
    // are 24 bytes, 24 >> 8 is 0, and the cost is 1. The added one keeps tiny textures from being
    // free in the cache.
    EXPECT_EQ(Manager::textureCost(first), ((3 * 2 * 4) >> 8) + 1);
}

// Pins down what a load returns when there is nothing useful to show. Project passes that are
// absent, unreadable or all zero give the shared black texture, whereas an all-zero part pass
// gives a texture of its own with a 2 x 2 window at the origin. Project passes also keep their
// full image: EnvMask has one pixel set and still gets the 8 x 4 window.
TEST_F(ProjectTextureManagerTest, FallbacksAndWindows)
{
    FakeImageSource source;
    const auto part = makePart(1);
    const QSize size(8, 4);
    source.setEntry(FakeImageSource::projectEntry(view, 1, QStringLiteral("Alpha")), rgbaPng(8, 4));
    source.setEntry(FakeImageSource::partEntry(part, view, 1, QStringLiteral("UV")), rgbaPng(8, 4));
    source.setEntry(FakeImageSource::projectEntry(view, 1, QStringLiteral("Depth")), QByteArray("garbage"));
    source.setEntry(FakeImageSource::projectEntry(view, 1, QStringLiteral("EnvMask")), rgbaPng(8, 4, QRect(0, 0, 1, 1)));
    const OpenGL::Texture black = OpenGL::Texture::BlackTexture();

    // A null object stands for a project pass and a part for a part pass. The window is compared
    // just for rows that do not expect black, so the black rows leave it empty.
    const struct Case {
        const char *name;
        Prax::ZarnObjectSP object;
        const char *pass;
        bool isBlack;
        QRect window;
    } cases[] = {
        {"missing entry", {}, "Roughness", true, {}},
        {"undecodable", {}, "Depth", true, {}},
        {"all-zero project pass", {}, "Alpha", true, {}},
        {"all-zero part pass", part, "UV", false, QRect(0, 0, 2, 2)},
        {"project pass keeps the whole image", {}, "EnvMask", false, QRect(0, 0, 8, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pass = QString::fromLatin1(c.pass);
        const OpenGL::Texture texture = manager->loadPassTexture(&source, size, c.object, view, 1, pass);
        ASSERT_FALSE(texture.isNull());
        EXPECT_EQ(texture == black, c.isBlack);
        if (!c.isBlack) {
            EXPECT_EQ(texture.width(), 8);
            EXPECT_EQ(texture.height(), 4);
            EXPECT_EQ(texture.dataWindow(), c.window);
        }
        // Taken after the first load, so that the second one can be shown to add no read. This
        // covers the black results as well: a pass that is absent or cannot be decoded is
        // remembered and not tried again on each request.
        const int reads = source.totalReads();
        EXPECT_EQ(manager->loadPassTexture(&source, size, c.object, view, 1, pass), texture);
        EXPECT_EQ(source.totalReads(), reads) << "second request must be a hit";
    }
}

// The image is 8 x 8 but the project is 4 x 4. Columns 2 to 7 are set, of which 2 and 3 lie inside
// the texture, and all rows are set, so the window becomes x 2, y 0, 2 wide and 4 high. Without
// the clamp the window would reach past the texture's logical size.
TEST_F(ProjectTextureManagerTest, ImageLargerThanProjectIsClampedToTheTexture)
{
    FakeImageSource source;
    const auto part = makePart(1);
    source.setEntry(FakeImageSource::partEntry(part, view, 1, QStringLiteral("UV")), rgbaPng(8, 8, QRect(2, 0, 6, 8)));
    const OpenGL::Texture texture = manager->loadPassTexture(&source, QSize(4, 4), part, view, 1, QStringLiteral("UV"));
    EXPECT_EQ(texture.width(), 4);
    EXPECT_EQ(texture.dataWindow(), QRect(2, 0, 2, 4));
    EXPECT_EQ(texture.toImage().size(), QSize(2, 4));
}

// Follows the cost through filling, eviction, an oversized texture and budget changes. One 256 x
// 256 RGBA8 pass is 262144 bytes, or 1024 units plus one. Three of them cost 3075 and fit in 4096;
// a fourth would make 4100, so one has to go.
TEST_F(ProjectTextureManagerTest, EvictionUnderOneMegabyte)
{
    FakeImageSource source;
    const QSize size(256, 256);
    // Full 256 x 256 RGBA8 passes: 1025 units each, four do not fit 4096.
    const QStringList passes{QStringLiteral("Alpha"), QStringLiteral("Depth"), QStringLiteral("EnvMask"),
                             QStringLiteral("ReflCoef")};
    for (const QString &pass : passes)
        source.setEntry(FakeImageSource::projectEntry(view, 1, pass), rgbaPng(256, 256, QRect(0, 0, 256, 256)));
    for (const QString &pass : passes.mid(0, 3))
        manager->loadPassTexture(&source, size, {}, view, 1, pass);
    EXPECT_EQ(manager->cachedTextureCount(), 3);
    EXPECT_EQ(manager->cacheTotalCost(), 3 * 1025);
    // Touch the oldest, so that the second is the least recently used.
    manager->loadPassTexture(&source, size, {}, view, 1, passes[0]);
    manager->loadPassTexture(&source, size, {}, view, 1, passes[3]);
    EXPECT_EQ(manager->cachedTextureCount(), 3);
    EXPECT_TRUE(manager->isCached(&source, {}, view, 1, passes[0]));
    EXPECT_FALSE(manager->isCached(&source, {}, view, 1, passes[1]));
    EXPECT_TRUE(manager->isCached(&source, {}, view, 1, passes[2]));
    EXPECT_TRUE(manager->isCached(&source, {}, view, 1, passes[3]));

    // Larger than the whole budget: returned, not kept.
    source.setEntry(FakeImageSource::projectEntry(view, 1, QStringLiteral("Normals")),
                    rgbaPng(1024, 512, QRect(0, 0, 1024, 512)));
    // 1024 x 512 pixels of 4 bytes are 2097152 bytes, giving a cost of 8193, about twice the
    // budget. The caller still gets a usable texture, and the three entries already cached must
    // not be thrown out to make room for one that cannot fit.
    const OpenGL::Texture big =
        manager->loadPassTexture(&source, QSize(1024, 512), {}, view, 1, QStringLiteral("Normals"));
    EXPECT_EQ(big.dataWindow(), QRect(0, 0, 1024, 512));
    EXPECT_FALSE(manager->isCached(&source, {}, view, 1, QStringLiteral("Normals")));
    manager->loadPassTexture(&source, QSize(1024, 512), {}, view, 1, QStringLiteral("Normals"));
    // Two loads, two reads: a texture that was not kept has to be decoded again on each request.
    EXPECT_EQ(source.readCount(FakeImageSource::projectEntry(view, 1, QStringLiteral("Normals"))), 2);

    // A smaller budget evicts at once; a larger one evicts nothing.
    qputenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB", "4");
    manager->updateTextureCacheMaxSize();
    EXPECT_EQ(manager->cachedTextureCount(), 3);
    qputenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB", "1");
    // Back at 4096 units, the three passes still held cost 3075 together, so the count stays at 3.
    manager->updateTextureCacheMaxSize();
    EXPECT_EQ(manager->cachedTextureCount(), 3);
}

// Shows that cache entries belong to a file's path and identity and not to the source object that
// loaded them. Two sources with equal path and identity share entries, while a different path or a
// different identity under the same path leads to a new read.
TEST_F(ProjectTextureManagerTest, ReplacedFileIsNotServedFromTheCache)
{
    const auto part = makePart(1);
    const QString pass = QStringLiteral("UV");
    FakeImageSource source(QStringLiteral("/p/a.pxi"), 1);
    source.setEntry(FakeImageSource::partEntry(part, view, 1, pass), rgbaPng(4, 4, QRect(0, 0, 1, 1)));
    const OpenGL::Texture before = manager->loadPassTexture(&source, QSize(4, 4), part, view, 1, pass);

    FakeImageSource sameFile(QStringLiteral("/p/a.pxi"), 1);
    // This source was given no entries, so the texture can come from nowhere but the cache. The
    // zero read count below confirms that the source was not even asked.
    EXPECT_EQ(manager->loadPassTexture(&sameFile, QSize(4, 4), part, view, 1, pass), before);
    EXPECT_EQ(sameFile.totalReads(), 0);

    FakeImageSource otherFile(QStringLiteral("/p/b.pxi"), 1);
    otherFile.setEntry(FakeImageSource::partEntry(part, view, 1, pass), rgbaPng(4, 4, QRect(3, 3, 1, 1)));
    // The set pixel is in the bottom row of the image, row 3 from the top, which is row 0 in the
    // texture's bottom-up window.
    EXPECT_EQ(manager->loadPassTexture(&otherFile, QSize(4, 4), part, view, 1, pass).dataWindow(), QRect(3, 0, 1, 1));

    FakeImageSource replaced(QStringLiteral("/p/a.pxi"), 2);
    replaced.setEntry(FakeImageSource::partEntry(part, view, 1, pass), rgbaPng(4, 4, QRect(1, 1, 2, 2)));
    const OpenGL::Texture after = manager->loadPassTexture(&replaced, QSize(4, 4), part, view, 1, pass);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.dataWindow(), QRect(1, 1, 2, 2));

    // One source whose file changes identity under it (replaced on disk and
    // read again through it): what it cached of the file it read before
    // goes, as no other source reads that file; the new file's passes come.
    manager->clearTextureCache();
    FakeImageSource changing(QStringLiteral("/p/c.pxi"), 1);
    changing.setEntry(FakeImageSource::partEntry(part, view, 1, pass), rgbaPng(4, 4, QRect(0, 0, 1, 1)));
    const OpenGL::Texture old = manager->loadPassTexture(&changing, QSize(4, 4), part, view, 1, pass);
    EXPECT_EQ(manager->cachedTextureCount(), 1);
    // The identity changes on the same source object, so the next load has to notice that its
    // earlier entries describe another file. The final count of 1 shows that the old entry was
    // dropped; if it were left behind the count would be 2.
    changing.setIdentity(2);
    changing.setEntry(FakeImageSource::partEntry(part, view, 1, pass), rgbaPng(4, 4, QRect(1, 1, 2, 2)));
    const OpenGL::Texture fresh = manager->loadPassTexture(&changing, QSize(4, 4), part, view, 1, pass);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh.dataWindow(), QRect(1, 1, 2, 2));
    EXPECT_EQ(manager->cachedTextureCount(), 1) << "the passes of the file it no longer reads stay cached";
}

// Adds a builder for complete frames, so that the preload tests can state how many parts and
// lights they want and work out the number of passes from that.
class FramePreloadTest : public ProjectTextureManagerTest
{
protected:
    // Describes frame 3 and, when asked to fill, stores the same small image under each pass name
    // of each object. All three part passes and all five project passes are stored even with
    // reflections off, so a read count equal to the expected tasks shows that the unneeded passes
    // were left alone. The frame keeps a pointer to the source, which must therefore outlive it.
    Prax::FramePasses makeFrame(FakeImageSource &source, int parts, int lights, bool reflections, QSize size,
                                bool fillAll = true)
    {
        Prax::FramePasses frame;
        frame.source = &source;
        frame.size = size;
        frame.view = view;
        frame.frame = 3;
        frame.reflectionsEnabled = reflections;
        const QByteArray small = rgbaPng(size.width(), size.height(), QRect(1, 1, 2, 2));
        for (int i = 0; i < parts; ++i) {
            frame.parts.append(makePart(i + 1));
            if (fillAll) {
                for (const char *pass : {"UV", "ReflShading", "RefrShading"})
                    source.setEntry(FakeImageSource::partEntry(frame.parts.last(), view, 3, QLatin1String(pass)), small);
            }
        }
        for (int i = 0; i < lights; ++i) {
            frame.lights.append(makeLight(i + 1));
            if (fillAll) {
                for (const char *pass : {"LightPass", "Unaffected"})
                    source.setEntry(FakeImageSource::lightEntry(frame.lights.last(), view, 3, QLatin1String(pass)),
                                    small);
            }
        }
        if (fillAll) {
            for (const char *pass : {"Alpha", "Depth", "EnvMask", "ReflCoef", "Roughness"})
                source.setEntry(FakeImageSource::projectEntry(view, 3, QLatin1String(pass)), small);
        }
        return frame;
    }
};

// With reflections off a part has one pass, a light two and the project three; with reflections on
// a part has three and the project five. Two parts and one light thus make 2 + 2 + 3 = 7 passes,
// or 6 + 2 + 5 = 13 with reflections. Progress is one step up front and five per pass: 36 and 66
// steps. The frame without parts and lights still loads its project passes.
TEST_F(FramePreloadTest, StepsMatchTheCountAndEveryPassIsCached)
{
    const struct Case {
        int parts;
        int lights;
        bool reflections;
        int tasks;
    } cases[] = {{2, 1, false, 2 + 2 + 3}, {2, 1, true, 6 + 2 + 5}, {0, 0, false, 3}, {0, 0, true, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts, " << c.lights << " lights, reflections "
                                        << c.reflections);
        manager->clearTextureCache();
        FakeImageSource source;
        const Prax::FramePasses frame = makeFrame(source, c.parts, c.lights, c.reflections, QSize(8, 8));
        RecordingListener listener;
        // The list starts with a text of the caller's, to show that the preload appends to it and
        // does not clear it.
        QStringList errors{QStringLiteral("earlier")};
        const QGLContext *context = QGLContext::currentContext();
        EXPECT_TRUE(manager->initializeTexturesForFrame(frame, errors, &listener));
        // The preload has to leave the caller's GL context current, as the caller goes on issuing
        // GL calls with it.
        EXPECT_EQ(QGLContext::currentContext(), context);
        EXPECT_EQ(errors, QStringList{QStringLiteral("earlier")});
        EXPECT_EQ(listener.total(), Manager::countInitialisationStepsForFrame(frame));
        EXPECT_EQ(listener.total(), 1 + 5 * c.tasks);
        ASSERT_FALSE(listener.steps.isEmpty());
        EXPECT_EQ(listener.steps.first(), 1);
        EXPECT_EQ(source.totalReads(), c.tasks);
        EXPECT_EQ(manager->cachedTextureCount(), c.tasks);
        for (const Prax::PartSP &part : frame.parts)
            EXPECT_TRUE(manager->isCached(&source, part, view, 3, QStringLiteral("UV")));

        // Again: every pass is a hit, no image is read.
        RecordingListener again;
        // The second run must report the same number of steps although nothing is decoded, or a
        // progress bar sized from the count would stop short when the cache is warm.
        EXPECT_TRUE(manager->initializeTexturesForFrame(frame, errors, &again));
        EXPECT_EQ(again.total(), listener.total());
        EXPECT_EQ(source.totalReads(), c.tasks);
    }
}

// A pass that cannot be decoded does not make the preload fail: it returns true, adds a text and
// leaves the black texture in the cache. The text has to be kept with the cached entry, because
// the second run reads no image and must still report the same failure.
TEST_F(FramePreloadTest, FailedImagesAreReportedEachTime)
{
    FakeImageSource source;
    Prax::FramePasses frame = makeFrame(source, 1, 0, false, QSize(8, 8));
    source.setEntry(FakeImageSource::partEntry(frame.parts[0], view, 3, QStringLiteral("UV")), QByteArray("junk"));
    source.setEntry(FakeImageSource::projectEntry(view, 3, QStringLiteral("Depth")), QByteArray());

    // The unreadable image is reported; the pass that is simply not there
    // (Depth) is not.
    QStringList errors{QStringLiteral("earlier")};
    EXPECT_TRUE(manager->initializeTexturesForFrame(frame, errors, nullptr));
    ASSERT_EQ(errors.size(), 2) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors[0], QStringLiteral("earlier"));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("Can't read pass image UV of Part1 (view Front, frame 3): ")))
        << errors[1].toStdString();

    // Served from the cache the second time, and still reported.
    QStringList again;
    const int reads = source.totalReads();
    EXPECT_TRUE(manager->initializeTexturesForFrame(frame, again, nullptr));
    EXPECT_EQ(source.totalReads(), reads);
    // The first entry of the earlier list was the caller's own, so it is left out of the
    // comparison with a list that started empty.
    EXPECT_EQ(again, errors.mid(1));

    Prax::FramePasses noView = frame;
    // The frame is a copy, so resetting its view leaves the first one as it was. Without a view no
    // entry can be named, and the preload refuses with exactly one text in place of one per pass.
    noView.view.reset();
    QStringList viewErrors;
    EXPECT_FALSE(manager->initializeTexturesForFrame(noView, viewErrors, nullptr));
    EXPECT_EQ(viewErrors.size(), 1);
}

// The preload takes a piece of work to run while images are being decoded. It must run exactly
// once on the calling thread with the caller's GL context current, also when there is nothing to
// wait for, and not at all when the load is cancelled before it begins. Six parts, three lights
// and reflections make 18 + 6 + 5 = 29 passes, enough to keep the workers occupied.
TEST_F(FramePreloadTest, WorkForTheWaitRunsOnceOnTheCallingThread)
{
    FakeImageSource source;
    Prax::FramePasses frame = makeFrame(source, 6, 3, true, QSize(64, 64));
    source.setEntry(FakeImageSource::partEntry(frame.parts[0], view, 3, QStringLiteral("UV")), QByteArray("junk"));
    const QGLContext *context = QGLContext::currentContext();
    QStringList firstErrors;
    // The order of the rows matters: the second does not clear the cache and depends on the first
    // having filled it. The third clears it again, so that the cancelled call has real work that
    // it must not start.
    const struct Case {
        const char *name;
        bool clearCache;
        int cancelAtQuestion;
        int expectedRuns;
    } cases[] = {
        {"decoded", true, 0, 1},
        {"every pass cached", false, 0, 1},
        {"cancelled before anything", true, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clearCache)
            manager->clearTextureCache();
        int runs = 0;
        QThread *thread = nullptr;
        const QGLContext *contextInWork = nullptr;
        // Captures by reference and records where it ran; the checks are made after the call, once
        // the preload has given the context back.
        const auto work = [&] {
            ++runs;
            thread = QThread::currentThread();
            contextInWork = QGLContext::currentContext();
        };
        RecordingListener listener(c.cancelAtQuestion);
        QStringList errors;
        const bool ok = manager->initializeTexturesForFrame(frame, errors, &listener, work);
        EXPECT_EQ(ok, c.cancelAtQuestion == 0);
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(QGLContext::currentContext(), context);
        if (runs > 0) {
            EXPECT_EQ(thread, QThread::currentThread());
            EXPECT_EQ(contextInWork, context);
        }
        if (!ok)
            continue;
        // Progress and errors as without the work.
        EXPECT_EQ(listener.total(), Manager::countInitialisationStepsForFrame(frame));
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Can't read pass image UV of Part1"))) << errors[0].toStdString();
        // The first successful run sets the texts that later ones must repeat word for word, so a
        // decoded and a cached failure read alike.
        if (firstErrors.isEmpty())
            firstErrors = errors;
        EXPECT_EQ(errors, firstErrors);
    }
}

// Checks both ends of cancellation: before anything has happened there must be no step, no read
// and no cached texture, and in the middle the call must return with no worker still reading from
// the source. That last point matters because the source is a local object of the test and of any
// similar caller.
TEST_F(FramePreloadTest, Cancellation)
{
    {
        SCOPED_TRACE("cancelled before anything");
        FakeImageSource source;
        const Prax::FramePasses frame = makeFrame(source, 3, 2, true, QSize(8, 8));
        RecordingListener listener(1);
        QStringList errors;
        EXPECT_FALSE(manager->initializeTexturesForFrame(frame, errors, &listener));
        EXPECT_TRUE(listener.steps.isEmpty());
        EXPECT_EQ(source.totalReads(), 0);
        EXPECT_EQ(manager->cachedTextureCount(), 0);
    }
    {
        SCOPED_TRACE("cancelled after the second pass");
        manager->clearTextureCache();
        FakeImageSource source;
        const Prax::FramePasses frame = makeFrame(source, 20, 10, true, QSize(8, 8));
        // The first three questions are answered with no and the fourth with yes. By then the
        // opening step and two passes of five steps have been reported, hence the sequence 1, 5,
        // 5.
        RecordingListener listener(4);
        QStringList errors;
        const QGLContext *context = QGLContext::currentContext();
        EXPECT_FALSE(manager->initializeTexturesForFrame(frame, errors, &listener));
        EXPECT_EQ(listener.steps, (QVector<int>{1, 5, 5}));
        EXPECT_EQ(QGLContext::currentContext(), context);
        EXPECT_TRUE(errors.isEmpty());
        // Nothing of the call is still running: the reads have stopped, and
        // the pool goes idle (its bookkeeping may lag the last task a little).
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        const int reads = source.totalReads();
        // The whole frame would be 20 x 3 part passes, 10 x 2 light passes and 5 project passes,
        // 85 reads. Fewer than that shows the queued decodes were dropped and not run to the end.
        EXPECT_LT(reads, 60 + 20 + 5);
        // Gives a straggling worker time to show itself: a read made after the call returned would
        // change the count taken above.
        QThread::msleep(50);
        EXPECT_EQ(source.totalReads(), reads);
        // Textures already made are kept when the load is cancelled, so a later attempt can start
        // from them. At least three are expected, one more than the two passes whose steps were
        // reported.
        EXPECT_GE(manager->cachedTextureCount(), 3);
    }
}

// Runs 24 large part passes through the preload and checks that more than one thread read from the
// source where the machine offers more than one. Each stored window costs 240000 >> 8 plus one,
// 938 units, so at most four fit the 4096 budget. The load of one part afterwards may therefore
// have to decode its image again, and must give the same result either way.
TEST_F(FramePreloadTest, FullHdFrameDecodesOnSeveralThreads)
{
    FakeImageSource source;
    const QSize size(1920, 1080);
    const Prax::FramePasses frame = makeFrame(source, 0, 0, false, size, false);
    Prax::FramePasses full = frame;
    // A part pass the size of the frame, mostly empty as exports are.
    const QByteArray pass = rgbaPng(1920, 1080, QRect(800, 400, 300, 200));
    for (int i = 0; i < 24; ++i) {
        full.parts.append(makePart(i + 1));
        source.setEntry(FakeImageSource::partEntry(full.parts.last(), view, 3, QStringLiteral("UV")), pass);
    }
    QStringList errors;
    RecordingListener listener;
    ASSERT_TRUE(manager->initializeTexturesForFrame(full, errors, &listener));
    EXPECT_EQ(listener.total(), Manager::countInitialisationStepsForFrame(full));
    // The project passes are missing here, which is not an error; the part
    // passes all decoded.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    const OpenGL::Texture uv = manager->loadPassTexture(&source, size, full.parts[5], view, 3, QStringLiteral("UV"));
    EXPECT_EQ(uv.width(), 1920);
    // The rectangle covers rows 400 to 599 from the top. Its lowest row is 1080 - 600 = 480 rows
    // above the bottom, which is where the window starts.
    EXPECT_EQ(uv.dataWindow(), QRect(800, 1080 - 600, 300, 200));
    if (QThread::idealThreadCount() > 1) {
        EXPECT_GT(source.readingThreads().size(), 1);
    }
    EXPECT_FALSE(source.readingThreads().isEmpty());
}

// A pass image with varied non-zero samples inside the rectangle (top
// row first) and zeros elsewhere; half floats stay finite.
QByteArray passPng(int width, int height, int depth, int type, QRect setTopDown, bool half = false,
                   bool interlaced = false)
{
    // The generated samples run from 1 to this range and are not zero, so the window found by the
    // loader is exactly the given rectangle. At 8 bits the range is 255; at 1 bit it is 1 and each
    // sample comes out as 1. For half floats 0x7bff is the bit pattern of the largest finite
    // value, which keeps infinities and NaNs out.
    const unsigned range = half ? 0x7bffu : (1u << depth) - 1;
    VkTest::PngRecipe recipe = VkTest::sparseRecipe(width, height, depth, type, setTopDown, [range](size_t i) {
        return (unsigned(i) * 2654435761u) % range + 1;
    });
    recipe.halfMarkerBeforeData = half;
    recipe.interlaced = interlaced;
    return VkTest::writePng(recipe);
}

// The texture's storage as GL gives it back, rows packed.
QByteArray storedBytes(const OpenGL::Texture &texture, const Prax::TextureInfo &info)
{
    const QRect window = texture.dataWindow();
    // Sized from the data window and not from the texture's logical size, since the window is what
    // GL holds. The format and type given to GL must be those the image was decoded to, or the
    // number of bytes written would not match the buffer.
    QByteArray bytes(window.width() * window.height() * info.bytesPerPixel(), '\0');
    glBindTexture(GL_TEXTURE_2D, texture.id());
    // GL pads rows to a multiple of 4 bytes by default. A window 3 pixels wide with 6 bytes a
    // pixel has rows of 18 bytes, which would be padded to 20 and run past the end of the buffer.
    // The default of 4 is put back below, because the setting belongs to the context and affects
    // later reads.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, info.format, info.type, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// The window of a pass decoded on its own, rows packed.
QByteArray windowBytes(const Prax::TextureInfo &info, const QRect &window)
{
    const int rowBytes = window.width() * info.bytesPerPixel();
    QByteArray bytes;
    // Copies the window row by row out of the full decoded image, stepping by the image's own row
    // length, which may be wider than the window. The offsets are computed in 64 bits so that
    // large images do not overflow an int. An empty window runs no iteration and gives an empty
    // array.
    for (int y = window.top(); y <= window.bottom(); ++y)
        bytes.append(info.data.constData() + quint64(y) * info.rowBytes
                         + quint64(window.x()) * quint64(info.bytesPerPixel()),
                     rowBytes);
    return bytes;
}

// The decodes of a preload share buffers that larger passes wrote first,
// and the uploads read each window out of the whole decoded image: every
// texture still holds exactly its own pass's window, whatever the kind of
// image, the order the workers took or how many there were.
TEST_F(FramePreloadTest, EveryTextureHoldsItsPassDecodedAlone)
{
    // Odd dimensions, so that rows seldom end on a multiple of 4 bytes and a wrong row alignment
    // or stride shows up as shifted pixels.
    const QSize size(37, 23);
    const QRect whole(QPoint(0, 0), size);
    FakeImageSource source;
    Prax::FramePasses frame = makeFrame(source, 0, 0, true, size, false);
    frame.lights = {makeLight(1), makeLight(2)};
    for (int i = 0; i < 7; ++i)
        frame.parts.append(makePart(i + 1));

    // Each row names an entry, its image, whether black is expected and how its error text begins,
    // if it has one. The rows with errors must stand in the order in which the preload reports
    // them, project passes before part passes here, because the texts are later compared by
    // position.
    const struct Pass {
        const char *name;
        QString entry;
        QByteArray png;
        bool black;
        const char *error;
    } passes[] = {
        // Queued first, and the largest: dense 16-bit colour over the frame.
        {"light RGBA 16", FakeImageSource::lightEntry(frame.lights[0], view, 3, QStringLiteral("LightPass")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA, whole), false, nullptr},
        {"light RGB 16", FakeImageSource::lightEntry(frame.lights[0], view, 3, QStringLiteral("Unaffected")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB, QRect(3, 2, 30, 19)), false, nullptr},
        {"light RGB 16, one pixel", FakeImageSource::lightEntry(frame.lights[1], view, 3, QStringLiteral("LightPass")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB, QRect(36, 22, 1, 1)), false, nullptr},
        {"light all zero", FakeImageSource::lightEntry(frame.lights[1], view, 3, QStringLiteral("Unaffected")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB, QRect()), false, nullptr},
        {"project grey 8", FakeImageSource::projectEntry(view, 3, QStringLiteral("Alpha")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_GRAY, QRect(5, 5, 20, 10)), false, nullptr},
        {"project grey 16, half floats", FakeImageSource::projectEntry(view, 3, QStringLiteral("Depth")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_GRAY, whole, true), false, nullptr},
        {"project grey alpha 8", FakeImageSource::projectEntry(view, 3, QStringLiteral("EnvMask")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_GRAY_ALPHA, QRect(0, 0, 4, 23)), false, nullptr},
        {"project all zero", FakeImageSource::projectEntry(view, 3, QStringLiteral("ReflCoef")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_GRAY, QRect()), true, nullptr},
        {"project truncated", FakeImageSource::projectEntry(view, 3, QStringLiteral("Roughness")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_GRAY, whole).left(60), true,
         "Can't read pass image Roughness (view Front, frame 3): "},
        {"part grey 8", FakeImageSource::partEntry(frame.parts[0], view, 3, QStringLiteral("UV")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_GRAY, QRect(30, 1, 5, 3)), false, nullptr},
        {"part RGBA 16", FakeImageSource::partEntry(frame.parts[0], view, 3, QStringLiteral("ReflShading")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA, QRect(1, 12, 17, 9)), false, nullptr},
        {"part RGB 16", FakeImageSource::partEntry(frame.parts[0], view, 3, QStringLiteral("RefrShading")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB, QRect(10, 0, 3, 23)), false, nullptr},
        {"part interlaced RGBA 16", FakeImageSource::partEntry(frame.parts[1], view, 3, QStringLiteral("UV")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA, QRect(6, 7, 13, 11), false, true), false, nullptr},
        {"part RGBA 8", FakeImageSource::partEntry(frame.parts[1], view, 3, QStringLiteral("ReflShading")),
         passPng(37, 23, 8, PNG_COLOR_TYPE_RGB_ALPHA, QRect(20, 3, 11, 17)), false, nullptr},
        {"part grey 1 bit", FakeImageSource::partEntry(frame.parts[1], view, 3, QStringLiteral("RefrShading")),
         passPng(37, 23, 1, PNG_COLOR_TYPE_GRAY, QRect(2, 2, 9, 9)), false, nullptr},
        {"part all zero", FakeImageSource::partEntry(frame.parts[2], view, 3, QStringLiteral("UV")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA, QRect()), false, nullptr},
        {"part image smaller than the frame",
         FakeImageSource::partEntry(frame.parts[2], view, 3, QStringLiteral("ReflShading")),
         passPng(11, 7, 16, PNG_COLOR_TYPE_RGB, QRect(1, 1, 9, 5)), false, nullptr},
        {"part image larger than the frame",
         FakeImageSource::partEntry(frame.parts[2], view, 3, QStringLiteral("RefrShading")),
         passPng(45, 30, 16, PNG_COLOR_TYPE_RGB, QRect(20, 10, 25, 20)), false, nullptr},
        {"part not a PNG", FakeImageSource::partEntry(frame.parts[3], view, 3, QStringLiteral("UV")),
         QByteArray("junk"), true, "Can't read pass image UV of Part4 (view Front, frame 3): "},
        {"part grey 16, half floats",
         FakeImageSource::partEntry(frame.parts[3], view, 3, QStringLiteral("ReflShading")),
         passPng(37, 23, 16, PNG_COLOR_TYPE_GRAY, QRect(0, 0, 36, 1), true), false, nullptr},
    };
    for (const Pass &pass : passes)
        source.setEntry(pass.entry, pass.png);
    // The other parts' passes: small windows of dense colour, so that
    // buffers go round several times.
    for (int i = 4; i < frame.parts.size(); ++i) {
        for (const char *name : {"UV", "ReflShading", "RefrShading"})
            source.setEntry(FakeImageSource::partEntry(frame.parts[i], view, 3, QLatin1String(name)),
                            passPng(37, 23, 16, PNG_COLOR_TYPE_RGB_ALPHA, QRect(i, i, 9, 4)));
    }

    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    for (const int workers : {1, 2, threads}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        manager->clearTextureCache();
        // The pool is shared by the whole process, so its thread count is put back right after the
        // call and before the result is asserted. A failed assertion leaves the function at once
        // and would otherwise leave the reduced count to the tests that follow.
        pool->setMaxThreadCount(workers);
        QStringList errors;
        const bool loaded = manager->initializeTexturesForFrame(frame, errors, nullptr);
        pool->setMaxThreadCount(threads);
        ASSERT_TRUE(loaded);
        // Collected from the table in row order and compared index by index: the order of the
        // texts must follow the frame and not the order in which the workers happened to finish.
        // With one, two or all threads the list must be the same.
        QStringList expectedErrors;
        for (const Pass &pass : passes) {
            if (pass.error)
                expectedErrors << QString::fromLatin1(pass.error);
        }
        ASSERT_EQ(errors.size(), expectedErrors.size()) << errors.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors[i].startsWith(expectedErrors[i])) << errors[i].toStdString();

        const int reads = source.totalReads();
        for (const Pass &pass : passes) {
            SCOPED_TRACE(pass.name);
            const QStringList parts = pass.entry.split(QLatin1Char('/'));
            // Finds the object again from the entry's path by looking for a component equal to its
            // identifier. Whole components are compared, so one identifier being the start of
            // another does no harm. If neither a part nor a light matches, the object stays null
            // and the entry is a project pass.
            Prax::ZarnObjectSP object;
            for (const Prax::PartSP &part : frame.parts) {
                if (parts.contains(part->zarnIdentifier))
                    object = part;
            }
            for (const Prax::LightSP &light : frame.lights) {
                if (parts.contains(light->zarnIdentifier))
                    object = light;
            }
            // The last path component begins with the pass name, followed by an underscore, so the
            // text before the first underscore is the name to load.
            const QString name = parts.last().section(QLatin1Char('_'), 0, 0);
            const OpenGL::Texture texture = manager->loadPassTexture(&source, size, object, view, 3, name);
            ASSERT_FALSE(texture.isNull());
            EXPECT_EQ(texture == OpenGL::Texture::BlackTexture(), pass.black);
            if (pass.black)
                continue;
            // Decodes the same bytes a second time, on this thread and into a buffer of its own,
            // as the reference. Nothing left over from a larger image in a shared buffer can be in
            // it.
            Prax::TextureInfo alone;
            QBuffer device;
            device.setData(pass.png);
            device.open(QIODevice::ReadOnly);
            ASSERT_TRUE(Prax::readPng(&device, alone));
            // The part of the image that fits the frame. Part and light passes store their
            // non-zero box cut to this, project passes the whole of it. The 45 x 30 image has
            // columns 20 to 44 and bottom-up rows 0 to 19 set; cut to 37 x 23 that leaves x 20, y
            // 0, 17 wide and 20 high.
            const QRect image(0, 0, qMin(alone.width, size.width()), qMin(alone.height, size.height()));
            const QRect window =
                object ? QRect(QPoint(alone.minX, alone.minY), QPoint(alone.maxX, alone.maxY)) & image : image;
            EXPECT_EQ(texture.width(), size.width());
            EXPECT_EQ(texture.dataWindow(), window);
            EXPECT_EQ(storedBytes(texture, alone), windowBytes(alone, window));
        }
        EXPECT_EQ(source.totalReads(), reads) << "every pass was cached by the preload";
    }
}

// Takes one texture of each kind through a load: a PNG, a TGA, unreadable bytes, an entry that is
// absent, one that is empty, and a texture with identifier 0. Failures get the white texture,
// unlike passes, which get black. The one with identifier 0 is passed over and keeps a null
// texture and revision 0.
TEST_F(ProjectTextureManagerTest, UserTextures)
{
    FakeImageSource source;
    auto texture = [&](int id, const QString &name) {
        auto t = Prax::TextureSP::create();
        t->identifier = id;
        t->name = name;
        return t;
    };
    const auto png = texture(1, QStringLiteral("Leather"));
    const auto tga = texture(2, QStringLiteral("Decal"));
    const auto junk = texture(3, QStringLiteral("Broken"));
    const auto missing = texture(4, QStringLiteral("Gone"));
    const auto blank = texture(5, QStringLiteral("Blank"));
    const auto none = texture(0, QStringLiteral("None"));

    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 255));
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    source.setEntry(QStringLiteral("Textures/1"), pngBytes);
    // An uncompressed true-colour TGA of 2 x 1 pixels, bottom-up, BGR, with
    // the format's footer.
    const char tgaHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    // The footer is 26 bytes: 8 zero bytes, then the 17 characters of the signature and its
    // closing zero, which is why the length is given as 18 and not left to the string.
    const QByteArray tgaFooter = QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    source.setEntry(QStringLiteral("Textures/2"),
                    QByteArray(tgaHeader, 18) + QByteArray("\x03\x02\x01\x06\x05\x04", 6) + tgaFooter);
    source.setEntry(QStringLiteral("Textures/3"), QByteArray("no image format knows this"));
    source.setEntry(QStringLiteral("Textures/5"), QByteArray(""));

    const QVector<Prax::TextureSP> textures{png, tga, junk, none, missing, blank};
    RecordingListener listener;
    QStringList errors;
    ASSERT_TRUE(manager->initializeTextures(&source, textures, errors, &listener));
    // Each line says why, in the image reader's words for bytes of no
    // format it knows; an entry that is there but empty gets one too, a
    // missing one none.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Can't read image for texture Broken: Unsupported image format"),
                                   QStringLiteral("Can't read image for texture Blank: The stored image is empty")}));
    EXPECT_EQ(listener.total(), Manager::countInitialisationGeneralSteps(textures));
    EXPECT_EQ(listener.steps.size(), 10);

    const OpenGL::Texture white = OpenGL::Texture::WhiteTexture();
    EXPECT_EQ(junk->glTexture, white);
    EXPECT_EQ(missing->glTexture, white);
    EXPECT_TRUE(none->glTexture.isNull());
    EXPECT_EQ(none->revision, 0);
    EXPECT_EQ(blank->glTexture, white);
    for (const auto &t : {png, tga, junk, missing}) {
        SCOPED_TRACE(t->name.toStdString());
        EXPECT_EQ(t->revision, 1);
        // Only what the file holds counts as stored there: a save's
        // read-back fails on a saved texture with no entry.
        EXPECT_EQ(t->saved, t != missing);
    }
    ASSERT_FALSE(png->glTexture.isNull());
    EXPECT_EQ(png->glTexture.width(), 8);
    EXPECT_EQ(tga->glTexture.width(), 2);
    // Pixels are stored blue first, so the second one, 6, 5, 4, reads as red 4, green 5, blue 6. A
    // loader that swapped the channels would fail here.
    EXPECT_EQ(tga->glTexture.toImage().pixel(1, 0), qRgb(4, 5, 6));

    // Mipmaps down to 1 x 1.
    png->glTexture.bind(0, GL_LINEAR);
    GLint smallest = 0;
    // Level 3 of an 8 x 4 texture is the last one: widths go 8, 4, 2, 1. If the chain had not been
    // built, GL would report a width of 0 for this level.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &smallest);
    png->glTexture.unbind(0, false);
    EXPECT_EQ(smallest, 1);

    // A load cancelled at its first question must leave textures from the earlier load alone; the
    // revision staying at 1 shows that nothing was set again.
    RecordingListener cancelling(1);
    QStringList none2;
    EXPECT_FALSE(manager->initializeTextures(&source, textures, none2, &cancelling));
    EXPECT_EQ(png->revision, 1);
    EXPECT_TRUE(cancelling.steps.isEmpty());

    QStringList noSource;
    // Without a source a texture falls back to white, replacing the one it had, and this counts
    // neither as a failure nor as something to report.
    EXPECT_TRUE(manager->initializeTextures(nullptr, {png}, noSource, nullptr));
    EXPECT_EQ(png->glTexture, white);
    EXPECT_TRUE(noSource.isEmpty());
}

// An image GL cannot take gets the white texture and a text, whether its
// header or only its decoded pixels tell its size; one at the limit loads.
TEST_F(ProjectTextureManagerTest, UserTexturesBeyondTheGLLimitAreRefused)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    EXPECT_EQ(OpenGL::maxTextureSize(), limit);
    // Encodes an image of the given size either as TGA, put together by hand, or as PNG through
    // QImage. TGA keeps each side in two bytes, low byte first: a width of 16385 is 0x4001 and
    // becomes 0x01, 0x40. The pixel data is three bytes per pixel without row padding.
    const auto encoded = [](const QSize &size, bool tga) {
        if (tga) {
            // Uncompressed true colour, 24 bits, with the format's footer:
            // only the decoder asked for TGA reads its size.
            const char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(size.width() & 0xFF),
                                     char(size.width() >> 8), char(size.height() & 0xFF), char(size.height() >> 8),
                                     24, 0};
            return QByteArray(header, 18) + QByteArray(size.width() * size.height() * 3, '\x40') +
                   QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(200, 100, 50));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, "PNG"));
        return bytes;
    };
    struct Row
    {
        const char *name;
        QSize size;
        bool tga;
        bool loads;
    };
    // Each size has just one side at or beyond the limit and the other at 2, so the images stay
    // small in memory whatever the limit of the machine is. One row sits exactly at the limit to
    // catch a comparison that refuses too early.
    const Row rows[] = {
        {"PNG one wider than the limit", QSize(limit + 1, 2), false, false},
        {"PNG one taller than the limit", QSize(2, limit + 1), false, false},
        {"TGA one wider than the limit", QSize(limit + 1, 2), true, false},
        {"PNG at the limit", QSize(limit, 2), false, true},
    };
    int id = 10;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeImageSource source;
        auto texture = Prax::TextureSP::create();
        texture->identifier = ++id;
        texture->name = QStringLiteral("Wide");
        source.setEntry(QStringLiteral("Textures/%1").arg(id), encoded(row.size, row.tga));
        QStringList errors;
        ASSERT_TRUE(manager->initializeTextures(&source, {texture}, errors, nullptr));
        // Holds for the refused images too: the entry exists in the file, so the texture counts as
        // saved, and its revision rises because a texture, if only the white one, was set.
        EXPECT_TRUE(texture->saved);
        EXPECT_EQ(texture->revision, 1);
        if (row.loads) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(texture->glTexture.width(), row.size.width());
            continue;
        }
        EXPECT_EQ(errors, QStringList{QStringLiteral("Can't use image for texture Wide: The image is %1x%2 pixels, "
                                                     "larger than the GL limit of %3 a side")
                                          .arg(row.size.width())
                                          .arg(row.size.height())
                                          .arg(limit)});
        EXPECT_EQ(texture->glTexture, OpenGL::Texture::WhiteTexture());
        // A refused image must leave no error behind in GL, where it would be picked up by the
        // next unrelated check.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

} // namespace

namespace {

// Pass images read through a real project and its archive.
class ProjectPassesTest : public ProjectTextureManagerTest
{
protected:
    QString archivePath(const char *name) const { return VkTest::runFolder() + QLatin1Char('/') + QLatin1String(name); }

    // Writes a new archive holding exactly the given entries. An existing file is removed first,
    // and it does not matter if there was none. The function returns nothing because the ASSERT
    // macros can be used only in functions returning void; a failure leaves this helper but not
    // the test that called it.
    static void makeArchive(const QString &file, const QVector<QPair<QString, QByteArray>> &entries)
    {
        QFile::remove(file);
        Prax::PraxColorFile archive(file.toStdString());
        std::string error;
        ASSERT_TRUE(archive.create(error)) << error;
        for (const auto &entry : entries)
            ASSERT_TRUE(archive.addFile(error, entry.first.toStdString(), entry.second.constData(), entry.second.size()))
                << error;
        archive.close();
    }

    // Opens the archive and then fills the project by hand, as these archives hold images and no
    // description of parts, lights or views. The view, part and light are the fixture's own, so
    // several projects in one test share them, and the entry names built from them match.
    // Reflections are off unless a test turns them on.
    void setUpProject(Prax::Project &project, const QString &file)
    {
        QString error;
        ASSERT_TRUE(project.open(file, error, true)) << error.toStdString();
        project.m_size = QSize(8, 4);
        view->startFrame = 2;
        view->endFrame = 3;
        project.m_views = {view};
        project.m_parts = {part};
        project.m_lights = {light};
        project.m_reflectionsEnabled = false;
    }

    // These initialisers call makers of the base fixture, which is fully constructed by then. The
    // view is different: it is made in SetUp() and is null until that has run.
    Prax::PartSP part = makePart(4);
    Prax::LightSP light = makeLight(5);
};

// Checks that a project's own loading functions end up in the same cache. The part's pixels lie in
// the top row of four, so their window starts at row 3 from the bottom; the light's lie in the
// bottom row and start at 0.
TEST_F(ProjectPassesTest, ProjectForwardsToTheCache)
{
    const QString file = archivePath("Shoe.pxi");
    makeArchive(file, {{FakeImageSource::partEntry(part, view, 2, QStringLiteral("UV")), rgbaPng(8, 4, QRect(1, 0, 2, 1))},
                       {FakeImageSource::lightEntry(light, view, 2, QStringLiteral("LightPass")),
                        rgbaPng(8, 4, QRect(0, 3, 8, 1))},
                       {FakeImageSource::projectEntry(view, 2, QStringLiteral("Alpha")), rgbaPng(8, 4, QRect(0, 0, 8, 4))}});
    Prax::Project project;
    setUpProject(project, file);

    // A null view is the first view, frame -1 its start frame.
    const OpenGL::Texture uv = project.loadTexture(part, Prax::ViewSP(), -1, QStringLiteral("UV"));
    EXPECT_EQ(uv.dataWindow(), QRect(1, 3, 2, 1));
    EXPECT_EQ(project.loadTexture(part, view, 2, QStringLiteral("UV")), uv);
    EXPECT_EQ(project.loadTexture(light, view, 2, QStringLiteral("LightPass")).dataWindow(), QRect(0, 0, 8, 1));
    EXPECT_EQ(project.loadTexture(view, 2, QStringLiteral("Alpha")).dataWindow(), QRect(0, 0, 8, 4));
    EXPECT_EQ(project.loadTexture(view, 2, QStringLiteral("Depth")), OpenGL::Texture::BlackTexture());

    Prax::TextureInfo info;
    EXPECT_TRUE(manager->loadTextureInfo(&project, part, Prax::ViewSP(), -1, QStringLiteral("UV"), info));
    EXPECT_EQ(info.minX, 1);

    // The same unchanged file opened again shares the entries.
    Prax::Project again;
    setUpProject(again, file);
    // Equal textures mean that the second project found the first one's entry, since a new decode
    // would have made a texture of its own.
    EXPECT_EQ(again.loadTexture(part, view, 2, QStringLiteral("UV")), uv);
}

TEST_F(ProjectPassesTest, FileReplacedOnDiskGetsFreshEntries)
{
    const QString file = archivePath("Bike.pxi");
    const QString entry = FakeImageSource::partEntry(part, view, 2, QStringLiteral("UV"));
    makeArchive(file, {{entry, rgbaPng(8, 4, QRect(1, 0, 2, 1))}});
    Prax::Project first;
    setUpProject(first, file);
    const OpenGL::Texture before = first.loadTexture(part, view, 2, QStringLiteral("UV"));

    makeArchive(file, {{entry, rgbaPng(8, 4, QRect(5, 2, 3, 2))}});
    {
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        // The two archives are written moments apart and could get the same modification time.
        // Moving the new one's time 60 seconds ahead makes sure the file on disk differs from the
        // first in that respect.
        ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    Prax::Project second;
    setUpProject(second, file);
    const OpenGL::Texture after = second.loadTexture(part, view, 2, QStringLiteral("UV"));
    EXPECT_NE(after, before);
    // Rows 2 and 3 from the top are the two lowest of four, so the window starts at row 0; x 5 and
    // width 3 come through unchanged.
    EXPECT_EQ(after.dataWindow(), QRect(5, 0, 3, 2));
}

TEST_F(ProjectPassesTest, FrameAndTexturesOfAProject)
{
    const QString file = archivePath("Lamp.pxi");
    QVector<QPair<QString, QByteArray>> entries;
    const QByteArray small = rgbaPng(8, 4, QRect(1, 1, 2, 2));
    entries.append({FakeImageSource::partEntry(part, view, 3, QStringLiteral("UV")), small});
    for (const char *pass : {"LightPass", "Unaffected"})
        entries.append({FakeImageSource::lightEntry(light, view, 3, QLatin1String(pass)), small});
    for (const char *pass : {"Alpha", "Depth"})
        entries.append({FakeImageSource::projectEntry(view, 3, QLatin1String(pass)), small});
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    entries.append({QStringLiteral("Textures/7"), pngBytes});
    makeArchive(file, entries);

    Prax::Project project;
    setUpProject(project, file);
    project.setCurrentView(view);
    project.setProperty(QStringLiteral("frame"), 3);
    ASSERT_EQ(project.currentFrame(), 3);
    auto texture = Prax::TextureSP::create();
    texture->identifier = 7;
    texture->name = QStringLiteral("Red");
    project.m_textures = {texture};

    RecordingListener listener;
    QStringList errors;
    ASSERT_TRUE(manager->initializeTexturesForFrame(&project, errors, &listener));
    EXPECT_EQ(listener.total(), Manager::countInitialisationStepsForFrame(&project));
    // One part pass, two light passes and three project passes with reflections off, five steps
    // each, plus the opening one: 31. The pass that is not in the archive counts towards the
    // progress like the others.
    EXPECT_EQ(listener.total(), 1 + 5 * (1 + 2 + 3));
    // EnvMask is not in the archive: a normal project, nothing to report.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(manager->isCached(Manager::imageSource(&project), part, view, 3, QStringLiteral("UV")));

    RecordingListener textureListener;
    QStringList textureErrors;
    ASSERT_TRUE(manager->initializeTextures(&project, textureErrors, &textureListener));
    EXPECT_TRUE(textureErrors.isEmpty());
    EXPECT_EQ(textureListener.total(), Manager::countInitialisationGeneralSteps(&project));
    EXPECT_EQ(texture->glTexture.width(), 4);
}

// A batch opens, preloads and drops one project after another: each
// project's passes leave the cache, and their textures the GL, when it
// goes, so what is held stays that of one project whatever the count. A
// file that another open project reads keeps its passes until that one
// goes too; a project dropped with no GL context current gives its passes
// back at the next load that has one.
TEST_F(ProjectPassesTest, ADroppedProjectGivesItsPassesBack)
{
    constexpr int kSide = 32;
    // Part UV, light pass and alpha, every pixel set: whole 32x32 RGBA
    // windows of 8 bits. The other passes are missing and come as black.
    constexpr quint64 kProjectBytes = 3 * kSide * kSide * 4;
    const QByteArray full = rgbaPng(kSide, kSide, QRect(0, 0, kSide, kSide));
    const QVector<QPair<QString, QByteArray>> entries{
        {FakeImageSource::partEntry(part, view, 2, QStringLiteral("UV")), full},
        {FakeImageSource::lightEntry(light, view, 2, QStringLiteral("LightPass")), full},
        {FakeImageSource::projectEntry(view, 2, QStringLiteral("Alpha")), full}};
    // Creates the two shared textures before the baseline is taken. They stay for good, so if one
    // were first made during a load its bytes would be counted as the project's.
    OpenGL::Texture::BlackTexture();
    OpenGL::Texture::WhiteTexture();
    const quint64 before = OpenGL::textureCacheCounters().totalBytes;
    // GL bytes held beyond the baseline. It looks at the texture memory itself, so it would notice
    // a texture that has left the cache's books but was not freed.
    const auto held = [before] { return OpenGL::textureCacheCounters().totalBytes - before; };
    // Sets up the project at the size of the images, chooses frame 2, where the entries are, and
    // preloads it. The project is the caller's, so the caller's scope decides when its passes are
    // given back.
    const auto open = [&](Prax::Project &project, const QString &file) {
        setUpProject(project, file);
        project.m_size = QSize(kSide, kSide);
        project.setCurrentView(view);
        project.setProperty(QStringLiteral("frame"), 2);
        QStringList errors;
        EXPECT_TRUE(manager->initializeTexturesForFrame(&project, errors, nullptr));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    };
    const auto batchFile = [this](int n) {
        return archivePath(QStringLiteral("Batch%1.pxi").arg(n).toLatin1().constData());
    };

    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        makeArchive(batchFile(n), entries);
        {
            // The inner scope destroys the project before the checks below. With eight rounds, a
            // project that left its 12288 bytes behind would be seen in the first round already,
            // and the later ones show that nothing builds up.
            Prax::Project project;
            open(project, batchFile(n));
            EXPECT_EQ(held(), kProjectBytes);
        }
        EXPECT_EQ(held(), 0u);
        EXPECT_EQ(manager->cachedTextureCount(), 0);
        EXPECT_EQ(manager->cacheTotalCost(), 0);
    }

    {
        SCOPED_TRACE("the same file opened twice");
        QScopedPointer<Prax::Project> first(new Prax::Project);
        // Uses a file written by the loop above, which leaves its archives on disk; the later case
        // does the same with two others.
        open(*first, batchFile(0));
        const OpenGL::Texture uv = first->loadTexture(part, view, 2, QStringLiteral("UV"));
        {
            Prax::Project again;
            open(again, batchFile(0));
            EXPECT_EQ(again.loadTexture(part, view, 2, QStringLiteral("UV")), uv);
        }
        // The second project is gone, but the first still reads the same file, so the shared
        // entries must stay until it is reset as well.
        EXPECT_TRUE(manager->isCached(Manager::imageSource(first.data()), part, view, 2, QStringLiteral("UV")));
        EXPECT_EQ(held(), kProjectBytes);
        first.reset();
        EXPECT_EQ(manager->cachedTextureCount(), 0);
    }

    {
        SCOPED_TRACE("dropped with no GL context current");
        QScopedPointer<Prax::Project> project(new Prax::Project);
        open(*project, batchFile(1));
        // The cast is needed because Qt hands out the current context as a const pointer. With no
        // context current, the project's textures cannot be deleted in GL when it is dropped on
        // the next line.
        const_cast<QGLContext *>(QGLContext::currentContext())->doneCurrent();
        project.reset();
        QString error;
        ASSERT_TRUE(VkTest::makeGLCurrent(&error)) << error.toStdString();
        // The entries are already out of the cache although GL could not be called. Their bytes
        // are checked only after the next load, which must free them first: the total is then that
        // of one project and not of two.
        EXPECT_EQ(manager->cachedTextureCount(), 0);
        Prax::Project next;
        open(next, batchFile(2));
        EXPECT_EQ(held(), kProjectBytes);
    }
}

// Every sample of a pass texture as the GL gives it back, for exact
// comparisons whatever the stored format.
QVector<float> texturePixels(const OpenGL::Texture &texture)
{
    // Sized for the full logical size and zero-filled. If just a window is stored, GL writes fewer
    // values and the rest stay zero, in the same way for both textures being compared. Four floats
    // make 16 bytes a pixel, so the row alignment adds no padding.
    QVector<float> pixels(texture.width() * texture.height() * 4);
    texture.bind(0, GL_NEAREST);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    texture.unbind(0, false);
    return pixels;
}

// 16-bit samples that differ from pixel to pixel and pass to pass.
QByteArray patternPng(int width, int height, int colorType, int seed)
{
    // Samples per pixel: four for RGBA, three for RGB, one for grey. Neighbouring samples differ
    // by 4099 modulo 65536: seed 1 starts 7919, 12018, and sample 15 wraps from 69404 to 3868. No
    // colour pixel can be zero in all its channels, so the windows of these passes span the whole
    // image.
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    VkTest::PngRecipe recipe(width, height, 16, colorType);
    for (int i = 0; i < width * height * channels; ++i)
        recipe.samples.push_back(unsigned((seed * 7919 + i * 4099) % 65536));
    return VkTest::writePng(recipe);
}

// The preload's workers read through connections of their own; what they
// upload is what a load through the file's own connection gives, bit for
// bit. A file gone from its folder or replaced by another archive after
// opening costs no crash.
TEST_F(ProjectPassesTest, PreloadOnWorkerConnectionsLoadsWhatTheFilesConnectionLoads)
{
    const QString file = archivePath("Chair.pxi");
    const auto second = makePart(6);
    QVector<QPair<QString, QByteArray>> entries;
    int seed = 1;
    for (const Prax::PartSP &p : {part, second}) {
        entries.append({FakeImageSource::partEntry(p, view, 3, QStringLiteral("UV")),
                        patternPng(8, 4, PNG_COLOR_TYPE_RGB_ALPHA, seed++)});
        entries.append({FakeImageSource::partEntry(p, view, 3, QStringLiteral("ReflShading")),
                        patternPng(8, 4, PNG_COLOR_TYPE_RGB, seed++)});
    }
    for (const char *pass : {"LightPass", "Unaffected"})
        entries.append({FakeImageSource::lightEntry(light, view, 3, QLatin1String(pass)),
                        patternPng(8, 4, PNG_COLOR_TYPE_RGB, seed++)});
    for (const char *pass : {"Alpha", "ReflCoef", "Roughness"})
        entries.append({FakeImageSource::projectEntry(view, 3, QLatin1String(pass)),
                        patternPng(8, 4, PNG_COLOR_TYPE_GRAY, seed++)});
    makeArchive(file, entries);

    struct Pass {
        Prax::ZarnObjectSP object;
        QString name;
    };
    // Lists all 13 passes of the frame: three for each of two parts, two for the light and five
    // for the project. RefrShading, Depth and EnvMask have no entry in the archive and are
    // included to check that they come out black by both routes.
    QVector<Pass> passes;
    for (const Prax::PartSP &p : {part, second}) {
        for (const char *pass : {"UV", "ReflShading", "RefrShading"})
            passes.append({p, QLatin1String(pass)});
    }
    for (const char *pass : {"LightPass", "Unaffected"})
        passes.append({light, QLatin1String(pass)});
    for (const char *pass : {"Alpha", "Depth", "EnvMask", "ReflCoef", "Roughness"})
        passes.append({Prax::ZarnObjectSP(), QLatin1String(pass)});

    Prax::Project project;
    setUpProject(project, file);
    project.m_parts = {part, second};
    project.m_reflectionsEnabled = true;
    project.setCurrentView(view);
    project.setProperty(QStringLiteral("frame"), 3);
    // The number of reader connections is known only to the concrete archive class, so the
    // project's file is cast to it. It tells whether the workers opened connections of their own.
    auto *projectFile = dynamic_cast<Prax::SqlProjectFile *>(project.m_projectFile.data());
    ASSERT_TRUE(projectFile);
    Prax::IProjectImageSource *source = Manager::imageSource(&project);

    QStringList errors;
    ASSERT_TRUE(manager->initializeTexturesForFrame(&project, errors, nullptr));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(projectFile->readerConnectionCount(), 1);
    // Collected before the cache is cleared, so that the textures made by the preload can be
    // compared with those loaded afterwards.
    QVector<OpenGL::Texture> preloaded;
    for (const Pass &pass : passes) {
        ASSERT_TRUE(manager->isCached(source, pass.object, view, 3, pass.name)) << pass.name.toStdString();
        preloaded.append(manager->loadPassTexture(source, project.m_size, pass.object, view, 3, pass.name));
    }

    manager->clearTextureCache();
    for (int i = 0; i < passes.size(); ++i) {
        SCOPED_TRACE(passes[i].name.toStdString() + (passes[i].object ? " of " + passes[i].object->name.toStdString() : ""));
        const OpenGL::Texture own = manager->loadPassTexture(source, project.m_size, passes[i].object, view, 3,
                                                             passes[i].name);
        const bool missing = passes[i].name == QLatin1String("RefrShading") || passes[i].name == QLatin1String("Depth")
            || passes[i].name == QLatin1String("EnvMask");
        EXPECT_EQ(own == OpenGL::Texture::BlackTexture(), missing);
        // After the clear a decoded pass must be a different texture, which proves it was really
        // loaded again and not compared with itself. Passes without an entry are the exception, as
        // both routes return the shared black texture.
        EXPECT_EQ(own == preloaded[i], missing);
        EXPECT_EQ(own.dataWindow(), preloaded[i].dataWindow());
        EXPECT_EQ(texturePixels(own), texturePixels(preloaded[i]));
    }
    preloaded.clear();

    // Gone, then replaced by an archive with another key: no connection of
    // its own opens, and the open connection reads the file it opened.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "gone");
        manager->clearTextureCache();
        Prax::Project opened;
        const QString path = archivePath(replace ? "Replaced.pxi" : "Gone.pxi");
        makeArchive(path, entries);
        setUpProject(opened, path);
        opened.m_parts = {part, second};
        opened.m_reflectionsEnabled = true;
        opened.setCurrentView(view);
        opened.setProperty(QStringLiteral("frame"), 3);
        // The file is removed while the project has it open, and the test needs this to succeed.
        // In the second round another archive with a single entry then takes its path.
        ASSERT_TRUE(QFile::remove(path));
        if (replace)
            makeArchive(path, {entries.first()});
        QStringList openedErrors;
        EXPECT_TRUE(manager->initializeTexturesForFrame(&opened, openedErrors, nullptr));
        EXPECT_TRUE(openedErrors.isEmpty()) << openedErrors.join(QLatin1Char('\n')).toStdString();
        auto *openedFile = dynamic_cast<Prax::SqlProjectFile *>(opened.m_projectFile.data());
        ASSERT_TRUE(openedFile);
        // Zero shows that the workers did not read from a file that is gone, nor from the new
        // archive now found at the path. The passes came through the connection opened with the
        // project, and no error was reported.
        EXPECT_EQ(openedFile->readerConnectionCount(), 0);
        const OpenGL::Texture uv = opened.loadTexture(part, view, 3, QStringLiteral("UV"));
        EXPECT_EQ(uv.dataWindow(), QRect(0, 0, 8, 4));
        EXPECT_NE(uv, OpenGL::Texture::BlackTexture());
    }
}

} // namespace
