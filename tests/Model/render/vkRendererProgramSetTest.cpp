/*
 * Checks how long a set of shader programs lives and who shares it. A set is looked up through the
 * current GL context, so each test needs one to be current before it asks for the set. The tests
 * take a list of the set's program pointers, let renderers or a second share group come and go,
 * and compare the list or the GL names afterwards. A small project gives the renderer something to
 * draw.
 */
#include <GL/glew.h>

#include <OpenGL/vkGLTestContext.h>

#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "Model/render/vkRendererProgramSet.h"
#include "Model/render/vkRendererPrograms.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkScopedGLContext.h"

#include <QGLWidget>
#include <QImage>
#include <QPointer>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using Prax::RendererProgramSet;

// The order of the slots is fixed, so two lists are equal exactly when each slot still holds the
// same program object. The list has 23 entries and its size is compared with compiledCount(), so a
// program added to the set needs an entry here too.
QVector<const OpenGL::ShaderProgram *> programsOf(const RendererProgramSet &set)
{
    return {set.lightPass.get(),        set.lightThumbnail.get(),   set.drawSRGB.get(),
            set.watermark.get(),        set.drawTexturedQuad.get(), set.blur.get(),
            set.transparency.get(),     set.environmentPass.get(),  set.scaling.get(),
            set.unaffectedLightPart.get(), set.unaffectedLightBackground.get(),
            set.unaffectedLightOpenBackground.get(), set.reflectionPart.get(),
            set.refractionPart.get(),   set.diffusePart.get(),      set.partThumbnail.get(),
            set.objectID.get(),         set.surfaceIDRender.get(),  set.embedAlphaPass.get(),
            set.stripAlphaPass.get(),   set.premultiplyAlphaPass.get(), set.drawClampedTexture.get(),
            set.lightPassOverSum.get()};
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
    // Fetched after the part and the light have joined the project. The loops below then give each
    // state that the look holds an effective material or a white effective colour.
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

    set->compileAll();
    const QVector<const OpenGL::ShaderProgram *> made = programsOf(*set);
    EXPECT_EQ(set->compiledCount(), made.size());
    for (int i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        // Fatal, because the next line dereferences the pointer.
        ASSERT_NE(made[i], nullptr);
        EXPECT_TRUE(made[i]->isLinked());
    }

    // Made ahead, a program is what every later renderer draws with.
    EXPECT_FALSE(set->compileNext());
    // Nothing is left to make, so a second run must keep the pointers as they are.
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
        // The inner block destroys this renderer before the checks, so they see what it leaves
        // behind.
        Prax::ProjectRenderer renderer(project, QSize());
        renderer.renderLook(project->workingLook());
        first = renderer.outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer);
    }
    // Two null images compare equal, so without this check the comparison at the end could pass
    // with nothing rendered.
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(programsOf(*set), made);
    // Zero is no program name in GL; a program that had lost its GL object with the first renderer
    // would show here.
    for (const OpenGL::ShaderProgram *program : made)
        EXPECT_NE(const_cast<OpenGL::ShaderProgram *>(program)->programId(), 0u);

    Prax::ProjectRenderer renderer(project, QSize());
    renderer.renderLook(project->workingLook());
    EXPECT_EQ(renderer.outputBufferImage(Prax::ProjectRenderer::kFinalOutputBuffer), first);
    EXPECT_EQ(programsOf(*set), made);
}

// A group's set goes with the group. Its programs' GL names are gone with
// the group too, and the same numbers name objects of other groups: deleting
// the programs must leave the context then current alone.
TEST_F(RendererProgramSetTest, ASetEndsWithItsShareGroupLeavingOtherGroupsObjectsAlone)
{
    // This set belongs to the test widget's context, which is current again when the other group
    // ends.
    RendererProgramSet *kept = RendererProgramSet::forCurrentContext();
    kept->compileAll();
    QVector<GLuint> keptNames;
    for (const OpenGL::ShaderProgram *program : programsOf(*kept))
        keptNames.append(const_cast<OpenGL::ShaderProgram *>(program)->programId());

    // A QPointer turns null when its object is destroyed, so the deletion can be checked later
    // without touching freed memory.
    QVector<QPointer<const OpenGL::ShaderProgram>> ended;
    QVector<GLuint> endedNames;
    {
        // Built without a share widget, so its context starts a share group of its own.
        QGLWidget other;
        ASSERT_TRUE(other.isValid());
        {
            Vostrek::OpenGL::ScopedGLContext scope(&other);
            RendererProgramSet *set = RendererProgramSet::forCurrentContext();
            ASSERT_NE(set, kept) << "a group of its own";
            set->compileAll();
            for (const OpenGL::ShaderProgram *program : programsOf(*set)) {
                ended.append(program);
                endedNames.append(const_cast<OpenGL::ShaderProgram *>(program)->programId());
            }
        }
        // The scope has handed the test context back, and the other widget still exists. Its group
        // therefore ends while the test context is current, which is where a stray delete would
        // land.
        ASSERT_EQ(QGLContext::currentContext(), VkTest::glTestWidget()->context());
    }

    for (int i = 0; i < ended.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ended[i].isNull()) << "deleted with its group";
    }
    // set_intersection needs both ranges sorted. The copy leaves keptNames in program order, so
    // the traced index below still tells which program failed.
    QVector<GLuint> keptSorted = keptNames;
    std::sort(keptSorted.begin(), keptSorted.end());
    std::sort(endedNames.begin(), endedNames.end());
    QVector<GLuint> inBoth;
    std::set_intersection(keptSorted.begin(), keptSorted.end(), endedNames.begin(), endedNames.end(),
                          std::back_inserter(inBoth));
    EXPECT_FALSE(inBoth.isEmpty()) << "the groups number their objects alike, so a stray delete would show";
    EXPECT_EQ(RendererProgramSet::forCurrentContext(), kept);
    for (int i = 0; i < keptNames.size(); ++i) {
        SCOPED_TRACE(i);
        // If both groups had a program 5, deleting the other group's 5 in this context would make
        // this call return false.
        EXPECT_EQ(glIsProgram(keptNames[i]), GLboolean(GL_TRUE));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
