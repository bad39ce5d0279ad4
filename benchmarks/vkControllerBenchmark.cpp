// One step of a light-intensity drag as the application makes it: the light
// editor asks the project controller for the change (a merging undo
// command, the working look's effective colours, the render step), then the
// viewer repaints. The floor is the same change set on the light state
// directly, with the same repaint, measured in the same iterations.
//
// Ctrl+S on a project that keeps twelve textures of 2048x2048 in its file,
// stored by an earlier save: the read-back of what the save wrote against
// the whole save, measured in the same save.

#include <GL/glew.h>

#include "vkBenchSupport.h"

#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/archive/vkSqlProjectFile.h"
#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"
#include "Model/objects/vkZarnObject.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkDrawTexturedQuadProgram.h"
#include "OpenGL/vkFramebufferObject.h"

#include <vkHash.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGLWidget>
#include <QIcon>
#include <QImage>
#include <QMatrix4x4>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

// The viewer's side: its renderer at the project's size and the 8-bit
// buffer standing in for its window.
class Viewer
{
public:
    bool setUp(const QSharedPointer<Prax::Project> &project, QString *error)
    {
        if (!VkBench::makeGLCurrent(error))
            return false;
        m_project = project;
        m_size = project->m_size;
        renderer = std::make_unique<Prax::ProjectRenderer>(project, m_size);
        m_quad = std::make_unique<OpenGL::DrawTexturedQuadProgram>();
        m_display = std::make_unique<OpenGL::FramebufferObject>(
            QStringLiteral("_benchDisplay"), m_size, OpenGL::FramebufferObject::NoAttachment, GL_TEXTURE_2D, GL_RGBA8);
        repaint();
        repaint();
        return true;
    }

    ~Viewer()
    {
        QString ignored;
        VkBench::makeGLCurrent(&ignored);
    }

    // Seconds, the GL work finished.
    double repaint()
    {
        glFinish();
        VkBench::Stopwatch watch;
        renderer->renderLook(m_project->workingLook());
        if (OpenGL::FramebufferObject *output = renderer->outputFramebuffer(Prax::ProjectRenderer::kFinalOutputBuffer)) {
            m_display->bind();
            glViewport(0, 0, m_size.width(), m_size.height());
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            m_quad->execute(output->texture(), QMatrix4x4(), m_size);
            m_display->release();
        }
        glFinish();
        return watch.elapsed();
    }

    std::unique_ptr<Prax::ProjectRenderer> renderer;

private:
    QSharedPointer<Prax::Project> m_project;
    QSize m_size;
    std::unique_ptr<OpenGL::DrawTexturedQuadProgram> m_quad;
    std::unique_ptr<OpenGL::FramebufferObject> m_display;
};

void BM_LightIntensityDrag(benchmark::State &state)
{
    const QSharedPointer<Prax::Project> project = VkBench::openProjectAtStartFrame(state);
    if (!project)
        return;
    QStringList errors;
    Prax::ProjectTextureManager::Instance()->initializeTexturesForFrame(project.data(), errors, nullptr);
    QString error;
    VkBench::makeGLCurrent(&error);
    const Prax::LookSP working = project->workingLook();
    working->updateEnabledState(project.data());
    working->updateEffectiveColors(project.data());
    working->updateEffectiveMaterials(project.data());

    Prax::LightStateSP edited;
    for (const Prax::LightStateSP &lightState : working->lightStates) {
        if (lightState && lightState->enabled) {
            edited = lightState;
            break;
        }
    }
    if (!edited) {
        state.SkipWithError("The working look has no enabled light");
        return;
    }

    Viewer viewer;
    if (!viewer.setUp(project, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // As after set-up: the look thumbnails are current, and the first
    // render step draws the material thumbnails, which then stay current.
    static bool s_sharedWidgetMade = false;
    if (!s_sharedWidgetMade) {
        s_sharedWidgetMade = true;
        sharedGLWidget();
        VkBench::atExit([] { delete sharedGLWidget(); });
    }
    VkBench::makeGLCurrent(&error);
    for (const Prax::LookSP &look : project->m_looks)
        look->setThumbnail(QIcon(), Vostrek::Base::Hash());
    auto controller = std::make_unique<Prax::ProjectController>();
    controller->project = project;
    const QString key = QStringLiteral("intensity");
    const QString label = QStringLiteral("Intensity");
    controller->setLightProperty({edited}, key, label, 1.0, true);
    viewer.repaint();

    // Each render sees a new value: the floor and the figure alternate.
    const double values[4] = {0.7, 0.8, 1.2, 1.3};
    double figureTotal = 0.0;
    double floorTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        VkBench::Stopwatch floorWatch;
        edited->setProperty(key, values[(2 * i) % 4]);
        working->updateEffectiveColors(project.data());
        const double floorChange = floorWatch.elapsed();
        floorTotal += floorChange + viewer.repaint();

        VkBench::Stopwatch figureWatch;
        controller->setLightProperty({edited}, key, label, values[(2 * i + 1) % 4], true);
        const double figureChange = figureWatch.elapsed();
        const double seconds = figureChange + viewer.repaint();
        figureTotal += seconds;
        state.SetIterationTime(seconds);
        ++i;
    }
    VkBench::reportFigure(state, figureTotal, floorTotal, 1.1, "ms",
                          QStringLiteral("through setLightProperty with merging, against the same change set "
                                         "directly; light \"%1\" at %2x%3")
                              .arg(edited->light ? edited->light->name : QString())
                              .arg(project->m_size.width())
                              .arg(project->m_size.height()));
    VkBench::makeGLCurrent(&error);
    controller.reset();
}

// The project's own file, timing its read-backs.
class TimedProjectFile : public Prax::SqlProjectFile
{
public:
    using SqlProjectFile::SqlProjectFile;

    bool readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                   const Progress &progress = Progress()) override
    {
        VkBench::Stopwatch watch;
        const bool read = SqlProjectFile::readsBack(entries, error, progress);
        readBackSeconds += watch.elapsed();
        return read;
    }

    double readBackSeconds = 0.0;
};

// A photo-sized texture as a user imports it: 2048x2048 of noise, which
// no PNG compresses, so that the file holds about 12 MB for each.
QByteArray noiseTexturePng(quint32 seed)
{
    constexpr int kSide = 2048;
    QImage image(kSide, kSide, QImage::Format_RGB888);
    for (int y = 0; y < kSide; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < kSide * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = uchar(seed >> 24);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Stored without compression: the noise would not shrink anyway.
    image.save(&buffer, "png", 100);
    return bytes;
}

void BM_SaveWithLargeTextures(benchmark::State &state)
{
    constexpr int kTextures = 12;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Textures.pxi"));
    QSharedPointer<Prax::Project> project(new Prax::Project);
    QString error;
    if (!QFile::copy(VkBench::projectPath(), path) || !project->open(path, error, false)) {
        state.SkipWithError(qPrintable(QStringLiteral("Cannot open a copy of %1 for writing: %2")
                                           .arg(VkBench::projectPath(), error)));
        return;
    }
    {
        Prax::XMLProjectReader reader(project.data(), path, false);
        if (reader.hasError()) {
            state.SkipWithError(qPrintable(reader.errorString()));
            return;
        }
    }
    project->m_projectFile.reset();
    auto *file = new TimedProjectFile(path, nullptr);
    if (!file->open(&error, false)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    project->m_projectFile.reset(file);
    qint32 identifier = 1000;
    for (int i = 0; i < kTextures; ++i) {
        auto texture = Prax::TextureSP::create();
        texture->identifier = ++identifier;
        texture->name = QStringLiteral("Photo %1").arg(i + 1);
        texture->fileData = noiseTexturePng(quint32(i + 1));
        project->m_textures.append(texture);
    }
    {
        // The textures go into the file once, as the save after their
        // import does.
        Prax::ProjectController storing;
        storing.project = project;
        if (!storing.save(&error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    const qint64 fileBytes = QFileInfo(path).size();
    if (!VkBench::makeGLCurrent(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    static bool s_sharedWidgetMade = false;
    if (!s_sharedWidgetMade) {
        s_sharedWidgetMade = true;
        sharedGLWidget();
        VkBench::atExit([] { delete sharedGLWidget(); });
    }
    if (const Prax::ViewSP view = project->currentView())
        project->m_currentFrame = view->startFrame;
    // Set up as a window's controller is, so that the save renders the
    // thumbnail of the working look as Ctrl+S does.
    auto controller = std::make_unique<Prax::ProjectController>();
    if (!controller->setProject(project, nullptr)) {
        state.SkipWithError("The project could not be set up");
        return;
    }

    double saveTotal = 0.0;
    double readBackTotal = 0.0;
    int i = 0;
    for (auto _ : state) {
        // An edit, so that each save writes the documents anew.
        project->m_name = QStringLiteral("Saved %1").arg(++i);
        file->readBackSeconds = 0.0;
        VkBench::Stopwatch watch;
        const bool saved = controller->save(&error);
        const double seconds = watch.elapsed();
        if (!saved) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        saveTotal += seconds;
        readBackTotal += file->readBackSeconds;
        state.SetIterationTime(seconds);
    }
    VkBench::reportFigure(state, readBackTotal, saveTotal, 0.10, "ms",
                          QStringLiteral("the read-back within Ctrl+S against the whole save, %1 ms a save; %2 "
                                         "textures of 2048x2048 kept in a %3 MB file")
                              .arg(state.iterations() > 0 ? 1e3 * saveTotal / double(state.iterations()) : 0.0, 0,
                                   'f', 1)
                              .arg(kTextures)
                              .arg(fileBytes / (1024 * 1024)));
    VkBench::makeGLCurrent(&error);
    controller.reset();
}

} // namespace

BENCHMARK(BM_SaveWithLargeTextures)
    ->Name("Controller/SaveWithLargeTextures")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK(BM_LightIntensityDrag)
    ->Name("Controller/LightIntensityDrag")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

int main(int argc, char **argv)
{
    return VkBench::main(argc, argv, VkBench::Kind::GL);
}
