#pragma once

#include "UI/common/vkUIFwd.h"

#include "Model/objects/vkModelFwd.h"

#include <QBitArray>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QVector>

namespace Vostrek {
namespace UI {
class ProgressTask;
}
} // namespace Vostrek

namespace Prax {

// The folder of the project's file.
QString projectDirectory(const Project *project);

// Renders a batch of images of one project with one off-screen renderer and
// saves each whole under a name expanded from the output template. Made by
// the render dialog for one run of render() and deleted by it; keeps each
// job's outcome until then. GUI thread; render() lets events run between
// jobs.
class RenderTask : public QObject
{
    Q_OBJECT

public:
    enum Type {
        kLooks = 0,
        kMasks = 1,
        kUtility = 2
    };

    // Looks through filters (a null filter renders none).
    RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<LookSP> &looks,
               const QVector<FilterSP> &filters, const QVector<int> &frames, const QString &pathTemplate,
               const QString &format, int quality, bool embedAlpha, const QSize &size);
    // Part masks.
    RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<PartSP> &parts,
               const QVector<int> &frames, const QString &pathTemplate, const QString &format, int quality,
               const QSize &size);
    // Utility passes of the working look, by pass number.
    RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<int> &frames,
               const QString &pathTemplate, const QString &format, int quality, const QSize &size,
               const QBitArray &passes);
    ~RenderTask() override;

    // Appends the jobs over views, frames within each view's range and then
    // looks with their filters, parts or passes, numbered from 1. True when
    // the file of at least one of them exists.
    bool generateRenderJobs(QVector<RenderJobSP> &jobs, const QString &pathTemplate) const;

    // The template with each "{key}" replaced. Names are cleaned; a null
    // name (what a job of its kind does not have) gives "". Unknown keys
    // stay as written.
    static QString expandTemplate(const QString &pathTemplate, const QString &project, const QString &view,
                                  const QString &look, const QString &part, const QString &filter,
                                  const QString &format, const QString &type, const QString &pass, int width,
                                  int height, int frame, int index);
    // A name made safe as one file-name component: separators, quotes,
    // spaces and the like become '_', control characters go, and what would
    // be empty, "." or ".." becomes "_".
    static QString sanitizeName(const QString &name);

    // The jobs of the last run, each with its outcome; jobs after a cancel
    // or a failed save are NotRun.
    const QVector<RenderJobSP> &jobs() const { return m_jobs; }
    // The run's progress display while render() runs, else null.
    Vostrek::UI::ProgressTask *progressTask() const { return m_progress; }

public slots:
    // Asks before overwriting, shows progress with cancellation and reports
    // the first file that cannot be saved, then stops.
    virtual void render();

signals:
    // After the last job, and after a failed save.
    void finished(QString message);
    // The pass images of the view and frame were loaded for the jobs
    // that follow.
    void frameLoaded(Prax::ViewSP view, int frame);

private:
    RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<int> &frames,
               const QString &pathTemplate, const QString &format, int quality, const QSize &size, Type type);
    void loadFrame(const ViewSP &view, int frame);
    // Writes the whole image or nothing; the reason in error.
    bool saveImage(const QImage &image, const QString &path, QString *error) const;

    QSharedPointer<Project> m_project;
    QVector<ViewSP> m_views;
    QVector<LookSP> m_looks;
    QVector<PartSP> m_parts;
    QVector<FilterSP> m_filters;
    QVector<int> m_frames;
    QBitArray m_passes;
    QString m_pathTemplate;
    QString m_format;
    int m_quality = -1;
    Type m_type = kLooks;
    QSize m_size;
    bool m_embedAlpha = false;

    QVector<RenderJobSP> m_jobs;
    Vostrek::UI::ProgressTask *m_progress = nullptr;
};

} // namespace Prax
