/*
 * Builds a synthetic product in memory, renders it through the real project renderer and saves
 * each result as a numbered PNG, so that a person can judge the output by eye. Control runs from
 * main, which sets up logging, environment, Qt and a current GL context, into writeGallery, which
 * makes the project and drives one renderer through a list of settings. That renderer and the
 * context are shared by all the pictures, so its state is put back to a baseline before each full
 * render. GL work has to stay between the creation of the widget and its destruction. The GLEW
 * header comes first because it refuses to be included after the plain GL header, which Qt's GL
 * headers pull in.
 */
#include <GL/glew.h>

#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkEffectRegistry.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLightState.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkTreeObjectNode.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkTexture.h"

#include <vkMemoryProjectFile.h>
#include <vkPassRenderer.h>
#include <vkProjectBuilder.h>
#include <vkSceneDescription.h>

#include <log4cplus/configurator.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGLContext>
#include <QGLFormat>
#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Prax::ProjectRenderer;

// The text goes in as an argument, not as the format, so a percent sign in a path or message is
// printed as it stands.
void printError(const QString &text)
{
    std::fprintf(stderr, "vkrendergallery: %s\n", qPrintable(text));
}

// Returns the failing exit status, so callers can report and leave in one statement: return
// fail(...).
int fail(const QString &text)
{
    printError(text);
    return 1;
}

// A checker with a stripe, so that tiling, rotation and mirroring show.
QImage checker()
{
    // Eight squares of 32 pixels fill the 256 exactly; the last one starts at 224.
    QImage image(256, 256, QImage::Format_ARGB32);
    QPainter painter(&image);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            painter.fillRect(x * 32, y * 32, 32, 32, (x + y) % 2 ? QColor(230, 230, 230) : QColor(40, 70, 160));
    // A plain 8 by 8 checker looks the same after half a turn, since (7 - x) + (7 - y) has the
    // same parity as x + y. The stripe along one edge removes that symmetry. It is 24 pixels high,
    // so 8 pixels of the first row still show below it.
    painter.fillRect(0, 0, 256, 24, QColor(220, 40, 40));
    return image;
}

// A shown GL widget whose context stays current for the whole run, with
// GLEW initialised in it.
std::unique_ptr<QGLWidget> makeGLWidget(QString *error)
{
    // On failure the result is null and *error holds the reason; the widget made so far is
    // destroyed on the way out.
    QGLFormat format;
    format.setAlpha(true);
    auto widget = std::make_unique<QGLWidget>(format);
    widget->resize(64, 64);
    widget->show();
    if (!widget->isValid()) {
        *error = QStringLiteral("No GL context could be made on display '%1'")
                     .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return nullptr;
    }
    widget->makeCurrent();
    // Makes GLEW look up entry points even when the driver does not list their extension; it has
    // to be set before glewInit.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK) {
        *error = QStringLiteral("glewInit failed: %1")
                     .arg(QString::fromLatin1(reinterpret_cast<const char *>(glewGetErrorString(result))));
        return nullptr;
    }
    // glewInit can leave an error flag behind even when it succeeds. Reading it here keeps it from
    // being blamed on a later GL call.
    glGetError();
    return widget;
}

// Renders a generated 1920 x 1080 product in every output mode, plus
// thumbnails, a mask and pass previews. The GL context is current.
int writeGallery(const QString &folder)
{
    ProjectGen::GenOptions options;
    options.size = QSize(1920, 1080);
    options.viewCount = 1;
    options.frameCount = 1;
    // Two samples along each axis make 4 per pixel, against 9 at the default of 3, which matters
    // at about two million pixels. Seed and part count keep their defaults.
    options.samplesPerAxis = 2;
    ProjectGen::SceneDescription scene;
    QString error;
    if (!ProjectGen::SceneDescription::make(options, &scene, &error))
        return fail(error);

    const ProjectGen::ViewDesc &viewDesc = scene.views.first();
    const ProjectGen::PassRenderer passRenderer(scene);
    const ProjectGen::FramePasses passes = passRenderer.renderFrame(0, viewDesc.startFrame);
    QVector<QByteArray> pngs;
    if (!ProjectGen::PassRenderer::encodeFrame(passes, &pngs, &error))
        return fail(error);
    // The project takes ownership in reset() below. The raw pointer is kept only to fill in the
    // entries and is valid as long as the project lives.
    auto *file = new ProjectGen::MemoryProjectFile;
    auto project = QSharedPointer<Prax::Project>::create();
    project->m_projectFile.reset(file);
    for (int i = 0; i < passes.images.size(); ++i)
        file->entries.insert(passes.images[i].entryName, pngs[i]);
    // A frame with no depth reports 0, so 1 is passed in its place and buildExport always gets a
    // positive maximum.
    if (!ProjectGen::ProjectBuilder::buildExport(scene, passes.maxDepth > 0.0f ? passes.maxDepth : 1.0f,
                                                 project.data(), &error))
        return fail(error);
    ProjectGen::ProjectBuilder::dressWorkingLook(scene, project.data());

    auto texture = Prax::TextureSP::create();
    texture->identifier = 1;
    texture->name = QStringLiteral("Checker");
    texture->glTexture = OpenGL::Texture(QStringLiteral("Checker"), checker());
    // glGenerateMipmap works on whatever texture is bound, so it must sit between bind and unbind.
    texture->glTexture.bind(0, GL_LINEAR);
    glGenerateMipmap(GL_TEXTURE_2D);
    texture->glTexture.unbind(0, false);

    // The first part's material carries a checker texture.
    const Prax::LookSP look = project->workingLook();
    const Prax::MaterialSP first = look->partStates.value(0)->effectiveMaterial;
    if (first) {
        // The material is shared with the look, so these settings show in every later picture that
        // draws this part with its material.
        first->texture = texture;
        first->textureScale = QVector2D(0.25f, 0.25f);
        first->textureRotate = 20.0f;
        first->textureBlendingMode = 0;
    }

    // The first two parts in a collapsed group, for the group thumbnail.
    using Node = Prax::Project::PartTree;
    auto group = Prax::PartGroupSP::create();
    group->collapsed = true;
    QVector<Node *> top;
    top.append(new Node(QStringLiteral("Group"), true, group,
                        {new Node(project->m_parts.at(0), nullptr), new Node(project->m_parts.at(1), nullptr)}, nullptr));
    // Starts at 2 because parts 0 and 1 already sit inside the group. With the default of 7 parts
    // the root gets 6 children: the group and five single parts.
    for (int i = 2; i < project->m_parts.size(); ++i)
        top.append(new Node(project->m_parts.at(i), nullptr));
    project->m_partTree.reset(new Node(QStringLiteral("root"), true, top, nullptr));

    ProjectRenderer renderer(project, QSize());
    int written = 0;
    int failed = 0;
    // The number counts failures too, so a picture keeps its number when an earlier one fails: if
    // the third fails, the fourth is still 04. The first file is 01-final.png.
    auto save = [&](const QString &name, const QImage &image) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(written + failed + 1, 2, 10, QLatin1Char('0')).arg(name));
        if (image.isNull()) {
            printError(QStringLiteral("%1: the renderer gave no image").arg(name));
            ++failed;
        } else if (!image.save(path)) {
            printError(QStringLiteral("Cannot write %1").arg(path));
            ++failed;
        } else {
            ++written;
        }
    };
    // Sets the baseline first and calls setUp after it, so each caller states only what differs
    // and nothing leaks into the next picture. In the other order the baseline would overwrite the
    // caller's choice. The interactive part is not among the values reset here.
    auto render = [&](const QString &name, const std::function<void()> &setUp) {
        renderer.outputSRGB = true;
        // -1 has every bit set, so all options are on; callers switch one off by passing the
        // complement of its flag.
        renderer.renderOptions = -1;
        renderer.renderOutput = ProjectRenderer::kFinalOutput;
        renderer.debugFramebuffer = -1;
        renderer.showWatermark = false;
        renderer.setFilter(Prax::FilterSP());
        setUp();
        renderer.renderProject();
        save(name, renderer.outputImage());
    };

    render(QStringLiteral("final"), [] {});
    render(QStringLiteral("final-linear"), [&] { renderer.outputSRGB = false; });
    render(QStringLiteral("final-no-environment"),
           [&] { renderer.renderOptions = ~int(ProjectRenderer::kEnvironment); });
    render(QStringLiteral("final-sharp-reflections"),
           [&] { renderer.renderOptions = ~int(ProjectRenderer::kBlurryReflections); });
    render(QStringLiteral("final-watermark"), [&] { renderer.showWatermark = true; });
    render(QStringLiteral("final-interactive-part"),
           [&] { renderer.setInteractivePart(look->partStates.at(0)); });
    // Cleared by hand because render() does not do it; otherwise the part would stay interactive
    // in all the pictures below.
    renderer.setInteractivePart(Prax::PartStateSP());

    // The effect files are read before the registry is asked for effects by id. An id that yields
    // no effect is skipped, and the filter is then rendered with those that remain.
    Prax::readAllEffectFiles();
    auto filter = Prax::FilterSP::create();
    filter->name = QStringLiteral("Vignette and colour");
    for (const char *id : {"color-correct", "vignette"}) {
        if (const Prax::EffectSP effect = Prax::EffectRegistry::Instance()->createEffect(QLatin1String(id)))
            filter->effects.append(effect);
    }
    render(QStringLiteral("final-filtered"), [&] { renderer.setFilter(filter); });

    const struct {
        const char *name;
        int output;
    } outputs[] = {{"alpha", ProjectRenderer::kAlphaOutput},     {"diffuse", ProjectRenderer::kDiffuseOutput},
                   {"normals", ProjectRenderer::kNormalsOutput}, {"depth", ProjectRenderer::kDepthOutput},
                   {"surface-ids", ProjectRenderer::kSurfaceIDOutput}};
    for (const auto &o : outputs)
        render(QString::fromLatin1(o.name), [&] { renderer.renderOutput = o.output; });
    const struct {
        const char *name;
        int buffer;
    } buffers[] = {{"light-pass", ProjectRenderer::kLightPassBuffer},
                   {"unaffected", ProjectRenderer::kUnaffectedBuffer},
                   {"diffuse-parts", ProjectRenderer::kDiffusePartsBuffer},
                   {"reflectivity", ProjectRenderer::kReflectivityBuffer},
                   {"reflection-parts", ProjectRenderer::kReflectionPartsBuffer},
                   {"refraction-parts", ProjectRenderer::kRefractionPartsBuffer}};
    for (const auto &b : buffers)
        render(QStringLiteral("debug-%1").arg(QLatin1String(b.name)), [&] {
            // Both values are needed: the output mode selects debugging and the buffer number says
            // which buffer to show.
            renderer.renderOutput = ProjectRenderer::kDebugOutput;
            renderer.debugFramebuffer = b.buffer;
        });

    // The calls below bypass render(), so its baseline is not applied for them.
    renderer.outputSRGB = true;
    // Part 2 is the first one outside the group, so this and the group thumbnail show different
    // parts.
    save(QStringLiteral("thumbnail-part"), renderer.renderPartThumbnail(project->m_parts.at(2)));
    save(QStringLiteral("thumbnail-group"), renderer.renderPartThumbnail(group));
    save(QStringLiteral("thumbnail-light"), renderer.renderLightThumbnail(project->m_lights.at(0)));
    save(QStringLiteral("mask-part"), renderer.renderPartMask(project->m_parts.at(2)));
    for (const char *pass : {"EnvMask", "Roughness", "ReflCoef"})
        save(QStringLiteral("preview-%1").arg(QLatin1String(pass)), renderer.renderTexture(QLatin1String(pass)));
    std::printf("%d images written to %s\n", written, qPrintable(folder));
    // One failed picture is enough for a failing status, though the remaining ones are still
    // attempted and written.
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last, which keeps logging available while everything
    // below is torn down.
    log4cplus::Initializer logInitializer;
    log4cplus::BasicConfigurator logConfig;
    logConfig.configure();
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::WARN_LOG_LEVEL);

    // Checked before QApplication is constructed, since Qt aborts the process when its xcb
    // platform cannot reach a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        printError(QStringLiteral("needs an X display for its GL context (run it under xvfb-run)"));
        return 1;
    }
    // The renderer's pass cache goes to a folder of this run, not the user's.
    QTemporaryDir cacheFolder;
    if (cacheFolder.isValid())
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder.path()));
    // GLEW is a GLX build.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt reads both platform variables while QApplication is constructed, so they must be set
    // before it.
    qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vkrendergallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders a generated 1920x1080 product in every output mode of the renderer, with thumbnails, a mask and "
        "pass previews, as numbered PNG files for a person to look at."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder the images are written into."),
                                       QStringLiteral("DIR"));
    parser.addOption(outOption);
    // Prints the help or a parse error and ends the process itself in those cases, so the code
    // below sees only valid options.
    parser.process(app);
    const QString folder = parser.value(outOption);
    if (folder.isEmpty())
        return fail(QStringLiteral("--out DIR is missing"));
    // mkpath also succeeds when the folder already exists, so a gallery can be written over an
    // earlier one.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create %1").arg(folder));

    QString error;
    std::unique_ptr<QGLWidget> glWidget = makeGLWidget(&error);
    if (!glWidget)
        return fail(error);
    // The status is held back rather than returned at once, so the cache is emptied after a failed
    // run as well. By now the project and renderer inside writeGallery are gone, while the context
    // is still alive.
    const int status = writeGallery(QDir(folder).absolutePath());
    // The texture cache outlives the renderer: empty it while its context lives.
    glWidget->makeCurrent();
    Prax::ProjectTextureManager::Instance()->clearTextureCache();
    return status;
}
