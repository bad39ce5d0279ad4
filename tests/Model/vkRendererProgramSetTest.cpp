/*
 * Checks that the GL programs used for drawing are made once and outlive the renderers that draw
 * with them. Both tests take the set of the current context, compile all of it and keep the raw
 * pointers that programsOf returns. Later snapshots are compared with that first one, so a program
 * that was made again shows as a changed pointer. The second test also draws a small project with
 * two renderers in turn and compares their images.
 */
#include <GL/glew.h>

#include <OpenGL/vkGLTestContext.h>

#include "Model/vkLight.h"
#include "Model/vkLightState.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartState.h"
#include "Model/vkProject.h"
#include "Model/vkProjectRenderer.h"
#include "Model/vkRendererProgramSet.h"
#include "Model/vkRendererPrograms.h"
#include "Model/vkView.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"

#include <QImage>
#include <QVector>

#include <memory>

namespace {

using Prax::RendererProgramSet;

// This list is kept by hand and has 21 entries. The first test compares its length with
// compiledCount, so a program added to the set must be added here as well. The pointers are
// borrowed; the set keeps ownership.
QVector<const OpenGL::ShaderProgram *> programsOf(const RendererProgramSet &set)
{
    return {set.lightPass.get(),        set.lightThumbnail.get(),   set.drawSRGB.get(),
            set.watermark.get(),        set.drawTexturedQuad.get(), set.blur.get(),
            set.transparency.get(),     set.environmentPass.get(),  set.scaling.get(),
            set.unaffectedLightPart.get(), set.unaffectedLightBackground.get(), set.reflectionPart.get(),
            set.refractionPart.get(),   set.diffusePart.get(),      set.partThumbnail.get(),
            set.objectID.get(),         set.surfaceIDRender.get(),  set.embedAlphaPass.get(),
            set.stripAlphaPass.get(),   set.premultiplyAlphaPass.get(), set.drawClampedTexture.get()};
}

// One coloured part over one white light, without pass images.
QSharedPointer<Prax::Project> smallProject()
{
    auto project = QSharedPointer<Prax::Project>::create();
    project->m_size = QSize(4, 2);
    auto part = Prax::PartSP::create();
    part->name = QStringLiteral("part");
    part->zarnIdentifier = part->name;
    project->m_parts.append(part);
    auto light = Prax::LightSP::create();
    light->name = QStringLiteral("light");
    light->zarnIdentifier = light->name;
    project->m_lights.append(light);
    auto view = Prax::ViewSP::create();
    view->name = QStringLiteral("view");
    view->zarnIdentifier = view->name;
    view->endFrame = 1;
    project->m_views.append(view);
    project->m_currentFrame = 1;
    // The look is fetched after the part, the light and the view are in the project, and the loops
    // fill only the states it holds by then.
    Prax::LookSP look = project->workingLook();
    for (const Prax::PartStateSP &state : look->partStates)
        state->effectiveMaterial = Prax::MaterialSP::create();
    for (const Prax::LightStateSP &state : look->lightStates)
        state->effectiveColor = QVector4D(1, 1, 1, 1);
    return project;
}

using RendererProgramSetTest = GLTest;

TEST_F(RendererProgramSetTest, OneSetPerShareGroupEachProgramMadeOnce)
{
    RendererProgramSet *set = RendererProgramSet::forCurrentContext();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, RendererProgramSet::forCurrentContext());

    // Compiling comes before the snapshot, because a program not made yet would be listed as null.
    set->compileAll();
    const QVector<const OpenGL::ShaderProgram *> made = programsOf(*set);
    EXPECT_EQ(set->compiledCount(), made.size());
    for (int i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        // A fatal check, since the next line dereferences the pointer; the trace above names the
        // index that failed.
        ASSERT_NE(made[i], nullptr);
        EXPECT_TRUE(made[i]->isLinked());
    }

    // Made ahead, a program is what every later renderer draws with.
    EXPECT_FALSE(set->compileNext());
    set->compileAll();
    EXPECT_EQ(programsOf(*set), made);
}

TEST_F(RendererProgramSetTest, ARendererLeavesTheProgramsToTheNext)
{
    RendererProgramSet *set = RendererProgramSet::forCurrentContext();
    set->compileAll();
    const QVector<const OpenGL::ShaderProgram *> made = programsOf(*set);

    const QSharedPointer<Prax::Project> project = smallProject();
    QImage first;
    {
        Prax::ProjectRenderer renderer(project, QSize());
        renderer.renderLook(project->workingLook());
        first = renderer.outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }
    // Two null images compare equal, so without this check the comparison at the end could pass
    // with nothing drawn.
    ASSERT_FALSE(first.isNull());
    // The first renderer is already destroyed here, so this covers its cleanup as well as its
    // drawing.
    EXPECT_EQ(programsOf(*set), made);
    for (const OpenGL::ShaderProgram *program : made)
        EXPECT_NE(const_cast<OpenGL::ShaderProgram *>(program)->programId(), 0u);

    // The second renderer has to give the same pixels from the programs the first one left behind.
    Prax::ProjectRenderer renderer(project, QSize());
    renderer.renderLook(project->workingLook());
    EXPECT_EQ(renderer.outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer), first);
    EXPECT_EQ(programsOf(*set), made);
}

} // namespace
