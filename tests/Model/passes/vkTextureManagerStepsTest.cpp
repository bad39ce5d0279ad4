/*
 * Exercises the static counting and key functions of ProjectTextureManager, which take plain
 * values and so can run in a test with no GL context, and then the manager's two initialise calls,
 * which need a context and must refuse without one. The helpers build lists of default-made parts
 * and lights, because the step counts depend on how many there are and not on their contents. A
 * fake image source supplies the identity that goes into the cache key and counts its reads, so
 * the refusal test can see that no image was fetched.
 */
#include "Model/vkFakeImageSource.h"

#include "Model/passes/vkProjectTextureManager.h"

#include <gtest/gtest.h>

namespace {

QVector<Prax::PartSP> parts(int n)
{
    QVector<Prax::PartSP> list;
    for (int i = 0; i < n; ++i)
        list.append(Prax::PartSP::create());
    return list;
}

QVector<Prax::LightSP> lights(int n)
{
    QVector<Prax::LightSP> list;
    for (int i = 0; i < n; ++i)
        list.append(Prax::LightSP::create());
    return list;
}

TEST(TextureManagerStepsTest, FrameStepCounts)
{
    const struct Case {
        int parts;
        int lights;
        bool reflections;
        int steps;
    } cases[] = {
        {0, 0, false, 16}, {0, 0, true, 26}, {4, 3, false, 1 + 5 * (4 + 6 + 3)}, {4, 3, true, 1 + 5 * (12 + 6 + 5)},
        {1, 0, true, 41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts, " << c.lights << " lights, reflections "
                                        << c.reflections);
        Prax::FramePasses frame;
        frame.parts = parts(c.parts);
        frame.lights = lights(c.lights);
        frame.reflectionsEnabled = c.reflections;
        EXPECT_EQ(Prax::ProjectTextureManager::countInitialisationStepsForFrame(frame), c.steps);
        // The formula as the sum of its terms.
        const int r = c.reflections ? 1 : 0;
        // Recomputes each expectation a second way. For 4 parts, 3 lights and reflections on, r is
        // 1, so the sum is 3 * 4 + 2 * 3 + 2 = 20, and 20 * 5 + 16 = 116, the same as 1 + 5 * 23
        // in the table.
        EXPECT_EQ(c.steps, ((2 * r + 1) * c.parts + 2 * c.lights + 2 * r) * 5 + 16);
    }
}

TEST(TextureManagerStepsTest, UserTextureStepCounts)
{
    auto texture = [](int id) {
        auto t = Prax::TextureSP::create();
        t->identifier = id;
        return t;
    };
    using Manager = Prax::ProjectTextureManager;
    const QVector<Prax::TextureSP> none;
    QVector<Prax::TextureSP> onlyZero;
    onlyZero.append(texture(0));
    QVector<Prax::TextureSP> mixed;
    // The texture with identifier 0 adds no steps, so the total of 20 comes from identifiers 1 and
    // 2 alone.
    for (int id : {1, 2, 0})
        mixed.append(texture(id));
    EXPECT_EQ(Manager::countInitialisationGeneralSteps(none), 0);
    EXPECT_EQ(Manager::countInitialisationGeneralSteps(onlyZero), 0);
    EXPECT_EQ(Manager::countInitialisationGeneralSteps(mixed), 20);
    // The casts pick the overload that takes a project pointer; a null project counts as no work.
    EXPECT_EQ(Manager::countInitialisationGeneralSteps(static_cast<Prax::Project *>(nullptr)), 0);
    EXPECT_EQ(Manager::countInitialisationStepsForFrame(static_cast<Prax::Project *>(nullptr)), 0);
}

TEST(TextureManagerStepsTest, CacheKeyTellsSourcesApart)
{
    using Manager = Prax::ProjectTextureManager;
    auto view = Prax::ViewSP::create();
    view->identifier = 2;
    auto part = Prax::PartSP::create();
    part->identifier = 7;
    // A second object with the same identifier has to give the same key, which shows that the key
    // follows the identifier and not the address of the object.
    auto samePart = Prax::PartSP::create();
    samePart->identifier = 7;
    FakeImageSource a(QStringLiteral("/p/a.pxi"), 10);
    FakeImageSource aAgain(QStringLiteral("/p/a.pxi"), 10);
    FakeImageSource aReplaced(QStringLiteral("/p/a.pxi"), 11);
    FakeImageSource b(QStringLiteral("/p/b.pxi"), 10);
    const QString uv = QStringLiteral("UV");
    const quint64 key = Manager::cacheKey(&a, part, view, 1, 0, uv);
    EXPECT_EQ(Manager::cacheKey(&aAgain, samePart, view, 1, 0, uv), key);
    EXPECT_NE(Manager::cacheKey(&aReplaced, part, view, 1, 0, uv), key);
    EXPECT_NE(Manager::cacheKey(&b, part, view, 1, 0, uv), key);
    EXPECT_NE(Manager::cacheKey(&a, part, view, 2, 0, uv), key);
    EXPECT_NE(Manager::cacheKey(&a, part, view, 1, 0, QStringLiteral("ReflShading")), key);
    EXPECT_NE(Manager::cacheKey(&a, Prax::ZarnObjectSP(), view, 1, 0, uv), key);
}

} // namespace

namespace {

// Logic tests run without any GL context: the manager refuses GL work.
TEST(TextureManagerStepsTest, RefusesWorkWithoutGLContext)
{
    FakeImageSource source;
    Prax::FramePasses frame;
    frame.source = &source;
    frame.view = Prax::ViewSP::create();
    frame.size = QSize(4, 4);
    // The list starts with one entry, so the final size of 3 proves that each refused call
    // appended one message and neither cleared the list.
    QStringList errors{QStringLiteral("earlier")};
    // Sizes from the environment: no video-memory query without a context.
    qputenv("TAVRINE_TEXTURE_RAM_CACHE_SIZE_MB", "1");
    qputenv("TAVRINE_TEXTURE_GPU_CACHE_SIZE_MB", "64");
    auto *manager = Prax::ProjectTextureManager::Instance();
    EXPECT_FALSE(manager->initializeTexturesForFrame(frame, errors, nullptr));
    auto texture = Prax::TextureSP::create();
    texture->identifier = 1;
    EXPECT_FALSE(manager->initializeTextures(&source, {texture}, errors, nullptr));
    EXPECT_EQ(errors.size(), 3);
    EXPECT_EQ(errors.first(), QStringLiteral("earlier"));
    EXPECT_EQ(source.totalReads(), 0);
    EXPECT_TRUE(texture->glTexture.isNull());
}

} // namespace
