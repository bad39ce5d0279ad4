/*
 * Supplies UI tests with a small project on disk and with controllers whose thumbnails come from a
 * recording double. The project is generated once per process; openProject copies it into the
 * test's folder and reads the copy, and ProjectFixture builds on that for each test. Controllers
 * get their doubles through recordingRendererFactory, which has to be installed before anything
 * asks them for a renderer. All doubles stamp their calls from one shared clock, so times can be
 * compared between renderers.
 */
#include "UI/vkUITestSupport.h"

#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "UI/controller/vkProjectController.h"
#include "UI/viewer/vkProjectViewer.h"
#include "UI/window/vkProjectWindow.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/project/vkProject.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGLWidget>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

namespace VkUITest {

namespace {

// path is set only after both generating and writing succeeded, so an empty path means failure and
// error holds the reason.
struct Generated
{
    QTemporaryDir folder;
    QString path;
    QString error;
};

Generated &generated()
{
    // Generated on first use, while the test main's application exists;
    // removed at exit with the folder.
    static Generated *s_generated = [] {
        auto *g = new Generated;
        ProjectGen::GenOptions options;
        options.size = QSize(64, 48);
        options.viewCount = 1;
        options.frameCount = 2;
        options.partCount = 8;
        options.lightCount = 3;
        options.samplesPerAxis = 2;
        ProjectGen::SceneDescription scene;
        const QString path = g->folder.filePath(QStringLiteral("Generated.pxi"));
        if (!g->folder.isValid())
            g->error = QStringLiteral("Cannot create a temporary folder for the generated project");
        else if (ProjectGen::SceneDescription::make(options, &scene, &g->error)
                 && ProjectGen::ProjectArchive::write(scene, path, &g->error))
            g->path = path;
        // Post routines run while the application object is being destroyed, so the folder is
        // removed before static destruction begins. The pointer must not be used after that.
        qAddPostRoutine([] { delete s_generated; });
        return g;
    }();
    return *s_generated;
}

// Starts at the first call from anywhere, clockMs() included. A test that reads clockMs() before
// it triggers any rendering can compare that value with the msecs of later calls.
QElapsedTimer &clock()
{
    static QElapsedTimer s_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_clock;
}

template <class T>
QString nameOf(const QSharedPointer<T> &object)
{
    return object ? object->name : QString();
}

} // namespace

QString generatedProjectPath(QString *error)
{
    const Generated &g = generated();
    // Written on success too, when it clears whatever the caller's string held.
    if (error)
        *error = g.error;
    return g.path;
}

bool copyGeneratedProject(const QString &target, QString *error)
{
    QString message;
    const QString source = generatedProjectPath(&message);
    if (source.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    // QFile::copy does not overwrite an existing file, so an older copy has to go first. A missing
    // target makes the removal fail harmlessly, which is why its result is ignored.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        if (error)
            *error = QStringLiteral("Cannot copy the generated project to %1").arg(target);
        return false;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

::testing::AssertionResult writeAnotherProject(const QString &path)
{
    // Size, frames, parts and lights all differ from those of the generated project, so a test can
    // tell by them which of the two it has read.
    ProjectGen::GenOptions options;
    options.size = QSize(40, 30);
    options.viewCount = 1;
    options.frameCount = 1;
    options.partCount = 3;
    options.lightCount = 1;
    options.samplesPerAxis = 1;
    ProjectGen::SceneDescription scene;
    QString error;
    if (!ProjectGen::SceneDescription::make(options, &scene, &error)
        || !ProjectGen::ProjectArchive::write(scene, path, &error))
        return ::testing::AssertionFailure() << error.toStdString();
    return ::testing::AssertionSuccess();
}

// Hidden windows are found too, since topLevelWidgets() does not filter by visibility.
QList<Prax::ProjectWindow *> projectWindows()
{
    QList<Prax::ProjectWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Prax::ProjectWindow *>(widget))
            windows.append(window);
    return windows;
}

QSharedPointer<Prax::Project> openProject(const QString &folder, QString *error, bool readOnly)
{
    QString message;
    // The name is fixed, so a second call with the same folder replaces the file that the first
    // one opened. Tests that need two projects at once need two folders.
    const QString copy = QDir(folder).filePath(QStringLiteral("Project.pxi"));
    if (!copyGeneratedProject(copy, error))
        return {};

    QSharedPointer<Prax::Project> project(new Prax::Project);
    if (!project->open(copy, message, readOnly)) {
        if (error)
            *error = message;
        return {};
    }
    // Constructing the reader does the reading; there is no separate call, and its error state is
    // checked straight away. On an error the shared pointer releases the half-read project on
    // return.
    Prax::XMLProjectReader reader(project.data(), copy, false);
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return {};
    }
    return project;
}

RecordingThumbnailRenderer::RecordingThumbnailRenderer(const QSize &size_, const QColor &colour_)
    : size(size_)
    , colour(colour_)
{
}

RecordingThumbnailRenderer::~RecordingThumbnailRenderer()
{
    // Runs in the destructor's body, when the members, calls among them, still exist.
    if (destroyed)
        destroyed();
}

qint64 RecordingThumbnailRenderer::clockMs()
{
    return clock().elapsed();
}

// Const because outputImage() is const and has to be recorded as well; calls is mutable for that
// reason.
void RecordingThumbnailRenderer::record(const QString &what, const QString &argument) const
{
    calls.append({what, argument, clock().elapsed()});
}

void RecordingThumbnailRenderer::setLook(const Prax::LookSP &look_)
{
    look = look_;
    record(QStringLiteral("setLook"), nameOf(look_));
}

void RecordingThumbnailRenderer::setFilter(const Prax::FilterSP &filter_)
{
    filter = filter_;
    record(QStringLiteral("setFilter"), nameOf(filter_));
}

void RecordingThumbnailRenderer::setOutputSRGB(bool on)
{
    outputSRGB = on;
    record(QStringLiteral("setOutputSRGB"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Leaves the look field alone, which therefore holds what setLook received last.
void RecordingThumbnailRenderer::renderLook(const Prax::LookSP &look_)
{
    record(QStringLiteral("renderLook"), nameOf(look_));
}

QImage RecordingThumbnailRenderer::outputImage() const
{
    record(QStringLiteral("outputImage"), QString());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage RecordingThumbnailRenderer::renderPartThumbnail(const Prax::PartSP &part)
{
    record(QStringLiteral("renderPartThumbnail"), nameOf(part));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QImage RecordingThumbnailRenderer::renderLightThumbnail(const Prax::LightSP &light)
{
    record(QStringLiteral("renderLightThumbnail"), nameOf(light));
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QStringList RecordingThumbnailRenderer::arguments(const QString &what) const
{
    QStringList result;
    for (const Call &call : qAsConst(calls)) {
        if (call.what == what)
            result.append(call.argument);
    }
    return result;
}

QVector<RecordingThumbnailRenderer::Call> RecordingThumbnailRenderer::callsOf(const QString &what) const
{
    QVector<Call> result;
    for (const Call &call : qAsConst(calls)) {
        if (call.what == what)
            result.append(call);
    }
    return result;
}

Prax::ThumbnailRendererFactory recordingRendererFactory(QVector<RecordingThumbnailRenderer *> *made)
{
    return [made](const QSharedPointer<Prax::Project> &project, const QSize &size) -> Prax::IThumbnailRenderer * {
        // A size with either side at zero or below is replaced as a whole: 360×0 over the 64×48
        // project gives 64×48. Without a project the size stays as passed.
        QSize actual = size;
        if ((actual.width() <= 0 || actual.height() <= 0) && project)
            actual = project->m_size;
        // The caller of the factory takes ownership; made merely observes, so its pointers dangle
        // once the renderers are deleted.
        auto *renderer = new RecordingThumbnailRenderer(actual);
        if (made)
            made->append(renderer);
        return renderer;
    };
}

// Constructor and destructor are defined here because the header only forward-declares
// ProjectController, and unique_ptr needs the complete type to delete it.
ProjectFixture::ProjectFixture() = default;

ProjectFixture::~ProjectFixture() = default;

void ProjectFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    QSettings().clear();
    QString error;
    // readOnly() is virtual, so it is asked here rather than in the constructor, where an override
    // would not yet take effect.
    project = openProject(m_folder.path(), &error, readOnly());
    ASSERT_TRUE(project) << error.toStdString();
}

void ProjectFixture::TearDown()
{
    controller.reset();
    QSettings().clear();
}

void ProjectFixture::makeRecordingController()
{
    controller.reset(new Prax::ProjectController);
    // Installed before setProject, so that renderers made during set-up are doubles as well. The
    // controller is declared after made and so is destroyed before the list its factory points to.
    controller->thumbnailRendererFactory = recordingRendererFactory(&made);
}

void ProjectFixture::setUpRecordingController()
{
    makeRecordingController();
    ASSERT_TRUE(controller->setProject(project, nullptr));
    controller->renderPendingThumbnails();
    controller->startThumbnails();
}

std::unique_ptr<Prax::ProjectController> makeController(const QSharedPointer<Prax::Project> &project,
                                                        RecordingThumbnailRenderer **renderer)
{
    std::unique_ptr<Prax::ProjectController> controller(new Prax::ProjectController);
    controller->project = project;
    controller->thumbnailRendererFactory = recordingRendererFactory();
    // Height follows the project's aspect ratio: 64×48 gives 48 * 360 / 64 = 270. Multiplying
    // first matters, as 48 / 64 would be 0 in integers.
    const QSize size = project && project->m_size.width() > 0
                           ? QSize(360, project->m_size.height() * 360 / project->m_size.width())
                           : QSize(360, 270);
    // The cast holds because the factory set just above makes nothing but recording renderers. The
    // controller owns the double; the pointer handed to the caller is borrowed.
    auto *double_ = static_cast<RecordingThumbnailRenderer *>(controller->createThumbnailRenderer(size));
    controller->renderer.reset(double_);
    if (renderer)
        *renderer = double_;
    return controller;
}

QImage windowShot(Prax::ProjectWindow *window)
{
    QImage shot = window->grab().toImage();
    auto *gl = qobject_cast<QGLWidget *>(window->viewer()->viewport());
    if (!gl)
        return shot;
    // Repaints at once, so the frame buffer shows the present state and not an earlier frame.
    // mapTo then gives the viewport's place in window coordinates, where the frame is painted over
    // the grab.
    gl->repaint();
    QPainter painter(&shot);
    painter.drawImage(gl->mapTo(window, QPoint(0, 0)), gl->grabFrameBuffer(false));
    return shot;
}

} // namespace VkUITest
