/*
 * Runs ProjectRenderer on a GL test context and checks which buffers it keeps, which stages an
 * edit makes it rerun, and what a cancelled or refused call leaves behind. The stage tests share
 * one pattern: render once to fill the renderer's stored digests, make an edit, then render again
 * while a log capture collects its messages. stagesRun and needLines reduce those messages to
 * stage names and stated reasons, so the wording of the renderer's log lines is part of what is
 * checked. The capture has to start after the first render, or that render's stages would be mixed
 * into the result.
 */
#include <GL/glew.h>

#include "common/vkLogCapture.h"
#include "Model/vkRendererTestSupport.h"

#include "Model/effects/vkEffect.h"
#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkFramebufferObject.h"
#include "OpenGL/vkGLThread.h"

#include <OpenGL/vkGLTestContext.h>

#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

namespace {

using Prax::ProjectRenderer;

// A project of two parts, two lights and two views, without pass images:
// every pass loads as the black fallback.
QSharedPointer<Prax::Project> smallProject()
{
    auto project = QSharedPointer<Prax::Project>::create();
    // This is the size the tests expect whenever no usable output size is requested.
    project->m_size = QSize(4, 2);
    for (int i = 0; i < 2; ++i) {
        auto part = Prax::PartSP::create();
        part->name = QStringLiteral("part%1").arg(i + 1);
        part->zarnIdentifier = part->name;
        project->m_parts.append(part);
        auto light = Prax::LightSP::create();
        light->name = QStringLiteral("light%1").arg(i + 1);
        light->zarnIdentifier = light->name;
        project->m_lights.append(light);
        auto view = Prax::ViewSP::create();
        view->name = QStringLiteral("view%1").arg(i + 1);
        view->zarnIdentifier = view->name;
        // The tests move from frame 1 to frame 2, so the view has to reach that far.
        view->endFrame = 2;
        project->m_views.append(view);
    }
    project->m_currentFrame = 1;
    // The working look is fetched after the parts and lights are in place, because the loops below
    // fill in the states it holds for them and the tests index those states up to at(1).
    Prax::LookSP look = project->workingLook();
    // A material of its own for each part lets a test change one part's reflectivity without
    // touching the other's.
    for (const Prax::PartStateSP &state : look->partStates)
        state->effectiveMaterial = Prax::MaterialSP::create();
    for (const Prax::LightStateSP &state : look->lightStates)
        state->effectiveColor = QVector4D(1, 1, 1, 1);
    return project;
}

// The stages a render ran, read from the renderer's trace lines.
QStringList stagesRun(const QStringList &messages)
{
    // The order of this table does not matter: the stages come out in the order they were logged.
    static const char *const kStages[] = {"renderObjectIDs", "applyReflectivity", "renderFullLightPass",
                                          "renderParts", "renderUnaffectedLight", "keptReflectionSum",
                                          "renderStripAlphaComponent", "renderPremultiplyAlpha"};
    // A stage logged twice is listed twice, so a needless second run fails the comparison. The dot
    // in front of the name keeps a longer name that merely ends the same way from matching.
    QStringList stages;
    for (const QString &message : messages)
        for (const char *stage : kStages)
            if (message.endsWith(QLatin1Char('.') + QLatin1String(stage)))
                stages << QLatin1String(stage);
    return stages;
}

// Picks out the lines that say why a render was needed, in logged order.
QStringList needLines(const QStringList &messages)
{
    // A captured message starts with its level, which is cut off at the first space. The reasons
    // keep their own leading space: "DEBUG  - filter" becomes " - filter", as the expected lists
    // spell it.
    QStringList lines;
    for (const QString &message : messages) {
        const QString text = message.section(QLatin1Char(' '), 1);
        if (text.startsWith(QLatin1String("Need")) || text.startsWith(QLatin1String(" - "))
            || text == QLatin1String("No need to render"))
            lines << text;
    }
    return lines;
}

class ProjectRendererTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested for here before going on.
        if (HasFatalFailure())
            return;
        m_project = smallProject();
    }
    void TearDown() override { m_project.clear(); }

    QSharedPointer<Prax::Project> m_project;
};

// A requested size counts only when both sides are positive: 800 x 0 gives the project's 4 x 2,
// not 800 x 2. Without a project there is nothing to fall back to, and 0 x 0 stays as it is.
TEST_F(ProjectRendererTest, OutputSizeFallsBackToTheProjectsSize)
{
    struct Case {
        QSize requested;
        bool withProject;
        QSize expected;
    };
    const Case cases[] = {{QSize(0, 0), true, QSize(4, 2)},   {QSize(-1, -1), true, QSize(4, 2)},
                          {QSize(800, 0), true, QSize(4, 2)}, {QSize(800, 600), true, QSize(800, 600)},
                          {QSize(0, 0), false, QSize(0, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.requested.width()).arg(c.requested.height()).toStdString());
        ProjectRenderer renderer(c.withProject ? m_project : QSharedPointer<Prax::Project>(), c.requested);
        EXPECT_EQ(renderer.outputSize(), c.expected);
        EXPECT_GE(renderer.watermarkSeed(), 0);
        EXPECT_LT(renderer.watermarkSeed(), 100);
        // Constructing a renderer makes no framebuffers; they appear with the first render.
        for (int i = 0; i < ProjectRenderer::kFramebufferCount; ++i)
            EXPECT_EQ(renderer.outputFramebuffer(ProjectRenderer::FramebufferOutput(i)), nullptr);
    }
}

TEST_F(ProjectRendererTest, ResizeRemakesEveryBufferOnlyOnARealChange)
{
    // A default QSize is -1 x -1, so this renderer takes the project's 4 x 2.
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderProject();
    OpenGL::FramebufferObject *final = renderer.outputFramebuffer(ProjectRenderer::kFinalOutputBuffer);
    ASSERT_NE(final, nullptr);
    EXPECT_EQ(final->texture().width(), 4);

    // Asking for the size already in use must leave the serial and the buffers alone. The serial
    // enters all the digests, so raising it here would force a full redraw for nothing.
    renderer.setOutputSize(QSize(4, 2));
    EXPECT_EQ(renderer.outputSizeSerial(), 0);
    EXPECT_EQ(renderer.outputFramebuffer(ProjectRenderer::kFinalOutputBuffer), final);

    // A real change drops the buffers at once rather than at the next render. The pointer in final
    // must not be used from here on.
    renderer.setOutputSize(QSize(8, 6));
    EXPECT_EQ(renderer.outputSizeSerial(), 1);
    for (int i = 0; i < ProjectRenderer::kFramebufferCount; ++i)
        EXPECT_EQ(renderer.outputFramebuffer(ProjectRenderer::FramebufferOutput(i)), nullptr) << i;

    VkTest::LogCapture log("OpenGL.ProjectRenderer");
    renderer.renderProject();
    // The new serial changes all the digests, so the whole chain runs again although nothing in
    // the project was edited.
    EXPECT_EQ(stagesRun(log.messages),
              QStringList({"renderObjectIDs", "applyReflectivity", "renderFullLightPass", "renderParts",
                           "renderUnaffectedLight", "renderStripAlphaComponent"}));
    for (int i = 0; i < ProjectRenderer::kFramebufferCount; ++i) {
        const OpenGL::FramebufferObject *buffer = renderer.outputFramebuffer(ProjectRenderer::FramebufferOutput(i));
        // The last image kept aside during a region's redraw is the only
        // user of output 10, and hands its buffer back after it.
        if (i == ProjectRenderer::kTempBuffer3) {
            EXPECT_EQ(buffer, nullptr);
            continue;
        }
        // The fatal form ends the test here; the next lines would otherwise dereference a null
        // buffer.
        ASSERT_NE(buffer, nullptr) << i;
        EXPECT_EQ(buffer->texture().width(), 8) << i;
        EXPECT_EQ(buffer->texture().height(), 6) << i;
    }
    EXPECT_EQ(renderer.outputImage().size(), QSize(8, 6));
}

TEST_F(ProjectRendererTest, SetProjectFindsTransparentPartsAndKeepsTheInteractivePart)
{
    ProjectRenderer renderer(m_project, QSize());
    EXPECT_FALSE(renderer.hasTransparentParts());
    const Prax::PartStateSP state = m_project->workingLook()->partStates.first();
    renderer.setInteractivePart(state);
    renderer.setFrame(2);
    // The last part stays half transparent until it becomes NaN below, and the flag is checked
    // after setProject has looked at the parts again.
    m_project->m_parts.last()->opacity = 0.5f;
    renderer.setProject(m_project);
    EXPECT_TRUE(renderer.hasTransparentParts());
    EXPECT_EQ(renderer.interactivePart(), state);
    // Setting the project resets the frame to -1, although 2 was set before, while the interactive
    // part survives.
    EXPECT_EQ(renderer.frame(), -1);
    EXPECT_EQ(renderer.look(), m_project->workingLook());
    // Ordered comparisons with NaN are false, so a check written as opacity < 1 would take this
    // part for opaque. It has to count as transparent.
    m_project->m_parts.last()->opacity = std::nanf("");
    renderer.setProject(m_project);
    EXPECT_TRUE(renderer.hasTransparentParts());
}

// The watermark fills 0.9 of a grid cell's width, centred, keeping the
// image's proportions on the output.
TEST_F(ProjectRendererTest, WatermarkMatrixAndSerial)
{
    ProjectRenderer renderer(m_project, QSize(4, 2));
    renderer.setWatermarkImage(OpenGL::Texture());
    // An empty texture gives the identity matrix, yet setting it still counts as a change and
    // raises the serial from 0 to 1.
    EXPECT_TRUE(renderer.watermarkMatrix().isIdentity());
    EXPECT_EQ(renderer.watermarkSerial(), 1);

    // 200 x 50 on 4 x 2: k = (50 / 2) / (200 / 4) = 0.5.
    renderer.setWatermarkImage(OpenGL::Texture(QStringLiteral("mark"), 200, 50, 1, GL_RGBA8, 0));
    EXPECT_EQ(renderer.watermarkSerial(), 2);
    // The matrix takes a position on the output to a position in the image. The mark is 0.9 wide,
    // so it runs from 0.05 to 0.95; its height is 0.9 * 0.5 = 0.45, so it runs from (1 - 0.45) / 2
    // = 0.275 to 0.725. These two corners must land on (0, 0) and (1, 1).
    const QPointF low = renderer.watermarkMatrix().map(QPointF(0.05, 0.275));
    const QPointF high = renderer.watermarkMatrix().map(QPointF(0.95, 0.725));
    EXPECT_NEAR(low.x(), 0.0, 1e-5);
    EXPECT_NEAR(low.y(), 0.0, 1e-5);
    EXPECT_NEAR(high.x(), 1.0, 1e-5);
    EXPECT_NEAR(high.y(), 1.0, 1e-5);

    // The next render reruns the output stage only, on the reflections and
    // refractions it kept.
    renderer.renderProject();
    // Taking the image away again raises the serial once more, which changes the output digest
    // alone. The kept sum appears in the stages because a renderer starts out with incremental
    // rendering on.
    renderer.setWatermarkImage(OpenGL::Texture());
    VkTest::LogCapture log("OpenGL.ProjectRenderer");
    renderer.renderProject();
    EXPECT_EQ(stagesRun(log.messages),
              QStringList({"renderUnaffectedLight", "keptReflectionSum", "renderStripAlphaComponent"}));
}

// Which stages each kind of edit reruns, as the trace and debug lines show;
// the incremental path skips the full light pass when only the interactive
// part changed, and redraws the other parts' reflections in place of the
// parts stage; it leaves the reflectivity alone when the interactive part's
// setting for it stayed.
TEST_F(ProjectRendererTest, DigestLinesShowWhichStagesRanAfterEachEdit)
{
    struct Case {
        const char *name;
        // Runs between the first render and the captured one, and may render by itself to set up
        // its starting point.
        std::function<void(ProjectRenderer &, Prax::Project &)> edit;
        QStringList need;
        QStringList stages;
        // Left empty, it means the incremental path must run the same stages as the full one.
        QStringList incrementalStages = {};
    };
    // Drawing the object IDs is left out here, since only a change of view or frame in the table
    // below calls for it; those two cases put it in front.
    const QStringList all = {"applyReflectivity", "renderFullLightPass", "renderParts", "renderUnaffectedLight",
                             "renderStripAlphaComponent"};
    const QStringList outputOnly = {"renderUnaffectedLight", "renderStripAlphaComponent"};
    // The reflections and refractions do not depend on the lights, the
    // filter or the output settings: the incremental path keeps their sum.
    // It redraws the light pass only where the changed light has weight.
    const QStringList outputKeptSum = {"renderUnaffectedLight", "keptReflectionSum", "renderStripAlphaComponent"};
    auto firstState = [](Prax::Project &p) { return p.workingLook()->partStates.at(0); };
    auto secondState = [](Prax::Project &p) { return p.workingLook()->partStates.at(1); };
    // The reasons come in a fixed order: lights, other parts, interactive part, filter. The filter
    // line is there after any real edit, because the output stage depends on all the stages before
    // it. Without an interactive part, as in the "part material" case, a changed part counts as
    // non-interactive.
    const Case cases[] = {
        {"nothing", [](ProjectRenderer &, Prax::Project &) {}, {"No need to render"}, {}},
        {"filter", [](ProjectRenderer &r, Prax::Project &) { r.setFilter(Prax::FilterSP::create()); },
         {"Need to render:", " - filter"}, outputOnly, outputKeptSum},
        {"premultiplied alpha", [](ProjectRenderer &r, Prax::Project &) { r.premultiplyAlpha = true; },
         {"Need to render:", " - filter"}, {"renderUnaffectedLight", "renderPremultiplyAlpha"},
         {"renderUnaffectedLight", "keptReflectionSum", "renderPremultiplyAlpha"}},
        {"watermark switch", [](ProjectRenderer &r, Prax::Project &) { r.showWatermark = true; },
         {"Need to render:", " - filter"}, outputOnly, outputKeptSum},
        {"other output", [](ProjectRenderer &r, Prax::Project &) { r.renderOutput = ProjectRenderer::kDepthOutput; },
         {"Need to render:", " - filter"}, {"renderUnaffectedLight"}, {"renderUnaffectedLight", "keptReflectionSum"}},
        {"light colour",
         [](ProjectRenderer &, Prax::Project &p) { p.workingLook()->lightStates.at(1)->effectiveColor = QVector4D(1, 0, 0, 1); },
         {"Need to render:", " - lights", " - filter"},
         {"renderFullLightPass", "renderUnaffectedLight", "renderStripAlphaComponent"},
         {"renderUnaffectedLight", "keptReflectionSum", "renderStripAlphaComponent"}},
        {"part material",
         [=](ProjectRenderer &, Prax::Project &p) { firstState(p)->effectiveMaterial->reflectivity = 0.25f; },
         {"Need to render:", " - non-interactive parts", " - filter"}, all,
         {"applyReflectivity", "renderParts", "renderUnaffectedLight", "renderStripAlphaComponent"}},
        {"interactive part material, same reflectivity",
         [=](ProjectRenderer &r, Prax::Project &p) {
             // Choosing an interactive part moves it from one digest to the other and so changes
             // both. The extra render absorbs that; without it the captured render would also list
             // the non-interactive parts.
             r.setInteractivePart(secondState(p));
             r.renderProject();
             // The colour leaves the reflectivity setting alone, so renderParts must not run on
             // either path.
             secondState(p)->effectiveMaterial->color = Qt::red;
         },
         {"Need to render:", " - interactive part", " - filter"},
         {"applyReflectivity", "renderFullLightPass", "renderUnaffectedLight", "renderStripAlphaComponent"},
         outputOnly},
        {"interactive part reflectivity",
         [=](ProjectRenderer &r, Prax::Project &p) {
             // As in the case above, the choice of part is rendered first so that only the edit
             // after it shows.
             r.setInteractivePart(secondState(p));
             r.renderProject();
             // Switching the override on counts as a reflectivity change even though the value
             // itself is not touched. That brings renderParts back on the full path and
             // applyReflectivity on the incremental one.
             secondState(p)->effectiveMaterial->overrideReflectivity = true;
         },
         {"Need to render:", " - interactive part", " - filter"}, all,
         {"applyReflectivity", "renderUnaffectedLight", "renderStripAlphaComponent"}},
        {"view", [](ProjectRenderer &r, Prax::Project &p) { r.setView(p.m_views.at(1)); },
         {"Need to render:", " - lights", " - non-interactive parts", " - interactive part", " - filter"},
         QStringList{"renderObjectIDs"} + all},
        {"frame", [](ProjectRenderer &r, Prax::Project &) { r.setFrame(2); },
         {"Need to render:", " - lights", " - non-interactive parts", " - interactive part", " - filter"},
         QStringList{"renderObjectIDs"} + all},
    };
    for (const bool incremental : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (incremental ? ", incremental" : ", full"));
            // The edits write into the project's own look, so each run needs a new project;
            // otherwise one case's change would already be there in the next.
            m_project = smallProject();
            ProjectRenderer renderer(m_project, QSize());
            renderer.setIncrementalRendering(incremental);
            renderer.renderProject();
            c.edit(renderer, *m_project);
            // Started after the edit, so that renders made inside the edit are not captured.
            VkTest::LogCapture log("OpenGL.ProjectRenderer");
            renderer.renderProject();
            // The reasons must be the same on both paths; only the stages that follow from them
            // may differ.
            EXPECT_EQ(needLines(log.messages), c.need) << log.messages.join(QLatin1Char('\n')).toStdString();
            const QStringList expected = incremental && !c.incrementalStages.isEmpty() ? c.incrementalStages : c.stages;
            EXPECT_EQ(stagesRun(log.messages), expected);
            EXPECT_FALSE(renderer.wasCancelled());
        }
    }
}

// Cancels the render from inside, as another thread would, when the
// renderer logs the named stage.
class CancelAtStage : public log4cplus::Appender
{
public:
    CancelAtStage(ProjectRenderer *renderer, const char *stage)
        : m_renderer(renderer)
        , m_suffix(QLatin1Char('.') + QLatin1String(stage))
    {
    }
    // log4cplus asks this of derived appenders: destructorImpl calls the virtual close(), which
    // can no longer reach this class once the base destructor runs.
    ~CancelAtStage() override { destructorImpl(); }
    void close() override {}

protected:
    // log4cplus calls this inside the logging call, on the thread that renders, so the
    // cancellation is in place before the stage goes on past its trace line. That makes the moment
    // of cancelling exact, with no timing involved.
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        if (QString::fromLocal8Bit(event.getMessage().c_str()).endsWith(m_suffix))
            m_renderer->cancelRendering();
    }

private:
    // Not owned. The renderer has to outlive the time this appender is attached to the logger.
    ProjectRenderer *m_renderer;
    QString m_suffix;
};

// A render cut short stores nothing, so the next render redoes the work;
// the interactive part's reflectivity counts as seen only once the parts
// were drawn with it.
TEST_F(ProjectRendererTest, CancelledStagesRunAgainNextTime)
{
    struct Case {
        const char *name;
        const char *cancelAt;
        std::function<void(ProjectRenderer &, Prax::Project &)> edit;
        // The stages expected of the render that follows the cancelled one, not of the cancelled
        // one itself.
        QStringList rerun;
    };
    const Case cases[] = {
        {"during the light passes", "renderFullLightPass",
         [](ProjectRenderer &, Prax::Project &p) { p.workingLook()->lightStates.first()->effectiveColor = QVector4D(0, 1, 0, 1); },
         {"renderFullLightPass", "renderUnaffectedLight", "renderStripAlphaComponent"}},
        {"during the parts", "renderParts",
         [](ProjectRenderer &, Prax::Project &p) { p.workingLook()->partStates.at(1)->effectiveMaterial->reflectivity = 0.5f; },
         // The lights stage had completed; the parts are drawn again because
         // the new reflectivity was never drawn with.
         {"renderParts", "renderUnaffectedLight", "renderStripAlphaComponent"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_project = smallProject();
        ProjectRenderer renderer(m_project, QSize());
        // The stages as specified; the incremental path's cancellations are
        // checked against the full one in the incremental tests.
        renderer.setIncrementalRendering(false);
        // Makes the second part the interactive one, so the second case edits the interactive
        // part's reflectivity. This render stores the digests that the cancelled one is compared
        // with.
        renderer.setInteractivePart(m_project->workingLook()->partStates.at(1));
        renderer.renderProject();
        const Prax::RenderDigests before = renderer.storedDigests();
        c.edit(renderer, *m_project);

        log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OpenGL.ProjectRenderer"));
        // This pointer keeps the appender alive after the logger lets go of it.
        log4cplus::SharedAppenderPtr cancel(new CancelAtStage(&renderer, c.cancelAt));
        {
            // The appender only sees stage lines that the logger's level lets through. The
            // messages captured here are not read.
            VkTest::LogCapture levels("OpenGL.ProjectRenderer");
            logger.addAppender(cancel);
            renderer.renderProject();
            // Has to come off before the next render, which would otherwise be cancelled at the
            // same stage.
            logger.removeAppender(cancel);
        }
        EXPECT_TRUE(renderer.wasCancelled());
        // Both edits change the output digest, so finding the old value shows that the cancelled
        // render did not store its own. The parts digest covers the other parts, which neither
        // edit touches.
        EXPECT_EQ(renderer.storedDigests().output, before.output);
        EXPECT_EQ(renderer.storedDigests().parts, before.parts);

        VkTest::LogCapture log("OpenGL.ProjectRenderer");
        renderer.renderProject();
        // A cancellation holds for one render only; the next one starts without it.
        EXPECT_FALSE(renderer.wasCancelled());
        // Compared as joined text so that a failure prints the stage names.
        EXPECT_EQ(stagesRun(log.messages).join(QLatin1Char(' ')).toStdString(),
                  c.rerun.join(QLatin1Char(' ')).toStdString());
    }
}

// A scripting thread must never race the viewer on the caches: every GL
// entry point called off the owning thread logs, refuses and changes
// nothing, and the owning thread goes on as before.
TEST_F(ProjectRendererTest, GLEntryPointsRefuseCallsFromAnotherThread)
{
    ProjectRenderer renderer(m_project, QSize());
    renderer.renderProject();
    const Prax::RenderDigests before = renderer.storedDigests();
    // Makes the stored lights digest out of date. A render that slipped through on the worker
    // would change it, so the unchanged value checked below means something.
    m_project->workingLook()->lightStates.first()->effectiveColor = QVector4D(0.5f, 0.25f, 1.0f, 1.0f);
    Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("vignette"));
    // The effect may not be registered yet, depending on which tests ran before; in that case the
    // effect files are read and the lookup is repeated.
    if (!effect) {
        Prax::readAllEffectFiles();
        effect = Prax::EffectRegistry::Instance()->createEffect(QStringLiteral("vignette"));
    }
    ASSERT_TRUE(effect);

    VkTest::LogCapture log("OpenGL.Thread");
    // With the asserts off, a refused call logs its line and returns, which lets the test look at
    // the result. The switch is global, so it is turned back on after the join.
    OpenGL::setThreadGuardAsserts(false);
    // Both images start out non-null, so a null image afterwards must have come from the refused
    // call.
    QImage image(1, 1, QImage::Format_ARGB32);
    QImage thumbnail(1, 1, QImage::Format_ARGB32);
    OpenGL::Texture texture;
    // A non-null placeholder for the same reason: it is only compared with nullptr and must never
    // be dereferenced.
    Prax::CompiledEffect *compiled = reinterpret_cast<Prax::CompiledEffect *>(&renderer);
    std::thread worker([&] {
        renderer.renderProject();
        renderer.setOutputSize(QSize(8, 8));
        image = renderer.outputImage();
        thumbnail = renderer.renderLightThumbnail(m_project->m_lights.first());
        texture = Prax::ProjectTextureManager::Instance()->loadTexture(m_project.data(), Prax::ViewSP(), -1,
                                                                     QStringLiteral("Depth"));
        compiled = effect->compile();
    });
    // The worker writes to the locals above by reference, so none of them may be read before this.
    worker.join();
    OpenGL::setThreadGuardAsserts(true);

    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(thumbnail.isNull());
    // A refused load hands back the black fallback, the same texture a pass without an image gets.
    EXPECT_TRUE(texture == OpenGL::Texture::BlackTexture());
    EXPECT_EQ(compiled, nullptr);
    EXPECT_EQ(renderer.outputSize(), QSize(4, 2));
    EXPECT_EQ(renderer.storedDigests().lights, before.lights);
    EXPECT_EQ(renderer.storedDigests().output, before.output);
    // One line per call, in the order the worker made them. The names are those of the functions
    // holding the guard, not always those called: renderProject is refused in renderLook, and
    // loadTexture in loadPassTexture.
    const QStringList expected{
        QStringLiteral("ERROR ProjectRenderer::renderLook called off the thread that owns its GL objects; refused"),
        QStringLiteral("ERROR ProjectRenderer::setOutputSize called off the thread that owns its GL objects; refused"),
        QStringLiteral("ERROR ProjectRenderer::outputImage called off the thread that owns its GL objects; refused"),
        QStringLiteral(
            "ERROR ProjectRenderer::renderLightThumbnail called off the thread that owns its GL objects; refused"),
        QStringLiteral(
            "ERROR ProjectTextureManager::loadPassTexture called off the thread that owns its GL objects; refused"),
        QStringLiteral("ERROR BasicEffect::compile called off the thread that owns its GL objects; refused")};
    EXPECT_EQ(log.messages.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());

    log.clear();
    renderer.renderProject();
    // The light edit made before the worker started is still pending, and the owning thread now
    // picks it up.
    EXPECT_NE(renderer.storedDigests().lights, before.lights);
    EXPECT_FALSE(renderer.outputImage().isNull());
    // The guard must stay silent on the owning thread.
    EXPECT_TRUE(log.messages.isEmpty());
}

} // namespace
