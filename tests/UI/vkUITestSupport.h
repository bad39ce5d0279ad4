#pragma once

#include "UI/controller/vkThumbnailRenderer.h"
#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <functional>
#include <memory>

namespace Prax {
class ProjectController;
}

// The shared fixture of the UI tests: one small generated project per test
// executable and a project controller over it that renders its thumbnails
// with a double instead of the GL renderer.
//
//     QTemporaryDir folder;
//     QString error;
//     QSharedPointer<Prax::Project> project = VkUITest::openProject(folder.path(), &error);
//     ASSERT_TRUE(project) << error.toStdString();
//     VkUITest::RecordingThumbnailRenderer *renderer = nullptr;
//     auto controller = VkUITest::makeController(project, &renderer);
//
// The controller has the project and the renderer in its fields but no item
// models; it is not set up. Anything that renders (the render step, the
// thumbnails) makes the shared GL context current, so such tests are gl.
namespace VkUITest {

// The project: 64×48 pixels, one view, two frames, eight parts in their
// groups, three lights, the four looks "Original", "Ocean", "Sunset" and
// "Striped Label". Generated on the first call into a folder that lives as
// long as the executable; empty with the reason in error when that failed.
QString generatedProjectPath(QString *error = nullptr);

// Copies the generated project to target, writable by its owner; false with
// the reason in error when that failed.
bool copyGeneratedProject(const QString &target, QString *error = nullptr);
// A small project of its own (its own database salt) written at path: the
// bytes another project's file leaves where it is copied over one.
::testing::AssertionResult writeAnotherProject(const QString &path);

// The project windows among the application's top-level widgets.
QList<Prax::ProjectWindow *> projectWindows();

// Copies the generated project into folder and opens the copy as the
// application does (the archive, then both documents), so a test may change
// and autosave it. Null with the reason in error on failure.
QSharedPointer<Prax::Project> openProject(const QString &folder, QString *error, bool readOnly = false);

// Test double of the thumbnail renderer: every call is recorded with the
// milliseconds since the executable's first recording, and every image is
// solid colour of the size the renderer was made with.
class RecordingThumbnailRenderer : public Prax::IThumbnailRenderer
{
public:
    struct Call
    {
        // "setLook", "setFilter", "setOutputSRGB", "renderLook",
        // "outputImage", "renderPartThumbnail", "renderLightThumbnail".
        QString what;
        // The object's name ("" for none), or "0"/"1" for setOutputSRGB.
        QString argument;
        qint64 msecs;
    };

    explicit RecordingThumbnailRenderer(const QSize &size, const QColor &colour = QColor(200, 40, 40));
    ~RecordingThumbnailRenderer() override;

    void setLook(const Prax::LookSP &look) override;
    void setFilter(const Prax::FilterSP &filter) override;
    void setOutputSRGB(bool on) override;
    void renderLook(const Prax::LookSP &look) override;
    QImage outputImage() const override;
    QImage renderPartThumbnail(const Prax::PartSP &part) override;
    QImage renderLightThumbnail(const Prax::LightSP &light) override;

    // The clock of Call::msecs.
    static qint64 clockMs();

    // The arguments of the calls of one kind, in call order.
    QStringList arguments(const QString &what) const;
    QVector<Call> callsOf(const QString &what) const;
    void clear() { calls.clear(); }

    QSize size;
    QColor colour;
    bool outputSRGB = false;
    Prax::LookSP look;
    Prax::FilterSP filter;
    mutable QVector<Call> calls;
    // Called by the destructor, e.g. to see which GL context is current.
    std::function<void()> destroyed;

private:
    void record(const QString &what, const QString &argument) const;
};

// A factory making recording renderers; each one made is appended to made
// (which must outlive the factory's use) when given. A size that is not
// positive gives the project's size, like the real renderer.
Prax::ThumbnailRendererFactory recordingRendererFactory(QVector<RecordingThumbnailRenderer *> *made = nullptr);

// A controller over project with a recording renderer 360 pixels wide (the
// controller's thumbnail size) as its renderer and the recording factory as
// its factory. renderer, when given, receives the double.
std::unique_ptr<Prax::ProjectController> makeController(const QSharedPointer<Prax::Project> &project,
                                                        RecordingThumbnailRenderer **renderer = nullptr);

// The fixture of the controller tests: a fresh copy of the generated project
// opened in a temporary folder, with the settings cleared before and after
// each test. The fixture makes the controller on request, since tests differ
// in what they need before it exists. A derived SetUp starts with
// ASSERT_NO_FATAL_FAILURE(ProjectFixture::SetUp()).
class ProjectFixture : public ::testing::Test
{
protected:
    ProjectFixture();
    ~ProjectFixture() override;

    void SetUp() override;
    // The controller goes before the project and the settings.
    void TearDown() override;

    // Whether SetUp opens the project read-only.
    virtual bool readOnly() const { return false; }

    // A controller whose thumbnail renderers are recording ones, each added
    // to made; not set up over the project.
    void makeRecordingController();
    // The same controller set up over the project as the application does
    // it (item models), with every thumbnail drawn and the thumbnail queue
    // started, as once the viewer has shown its first frame.
    void setUpRecordingController();

    QTemporaryDir m_folder;
    QSharedPointer<Prax::Project> project;
    QVector<RecordingThumbnailRenderer *> made;
    std::unique_ptr<Prax::ProjectController> controller;
};

// The window as a user sees it. QWidget::grab cannot read the GL viewer,
// which also draws the panels sliding into it: the viewer's own frame
// buffer goes over its place.
QImage windowShot(Prax::ProjectWindow *window);

} // namespace VkUITest
