/*
 * Turns a choice of views, frames and looks, parts or passes into a list of render jobs and
 * carries them out one after another through a single off-screen renderer. render() settles the
 * path template and the size, lets generateRenderJobs fill m_jobs, and loads textures through
 * loadFrame whenever the view or frame changes. Each job then returns an image, which saveImage
 * writes to the job's path. The shared GL context ties the steps together: events that run between
 * jobs can make another context current, so it is taken again around GL work. m_jobs outlives the
 * run and holds the outcomes.
 */
#include "UI/batch/vkRenderTask.h"

#include "UI/batch/vkLookRenderJob.h"
#include "UI/batch/vkMaskRenderJob.h"
#include "UI/batch/vkUtilityRenderJob.h"
#include "UI/common/vkPrompter.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkView.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"

#include "OpenGL/vkScopedGLContext.h"

#include <vkProgressTask.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGLWidget>
#include <QRegExp>
#include <QSaveFile>

#include <memory>

namespace Prax {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("UI.Render.Task"));
    return s_logger;
}

std::string text(const QString &value)
{
    return value.toStdString();
}

QString lookName(const LookSP &look)
{
    if (!look)
        return QString();
    // The working look goes by "Current" in paths and in the log, in place of its stored name.
    return look->name == Look::kWorkingLookName ? QStringLiteral("Current") : look->name;
}

QString filterName(const FilterSP &filter)
{
    // A null filter is a valid choice, so it gets a word of its own: "{look}_{filter}" gives
    // "Current_none" for the unfiltered working look.
    return filter ? filter->name : QStringLiteral("none");
}

} // namespace

QString projectDirectory(const Project *project)
{
    // Works on the path text alone: "/work/car/v2.prj" gives "/work/car". A null project gives a
    // null string.
    return project ? QFileInfo(project->projectFilePath()).path() : QString();
}

// The public constructors delegate here with their Type and then set the members only their kind
// uses; the lists of the other kinds stay empty.
RenderTask::RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<int> &frames,
                       const QString &pathTemplate, const QString &format, int quality, const QSize &size, Type type)
    : m_project(project)
    , m_views(views)
    , m_frames(frames)
    , m_pathTemplate(pathTemplate)
    , m_format(format)
    , m_quality(quality)
    , m_type(type)
    , m_size(size)
{
    // frameLoaded carries a view, also to queued and recorded connections.
    registerViewSPMetaType();
}

RenderTask::RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views,
                       const QVector<LookSP> &looks, const QVector<FilterSP> &filters, const QVector<int> &frames,
                       const QString &pathTemplate, const QString &format, int quality, bool embedAlpha,
                       const QSize &size)
    : RenderTask(project, views, frames, pathTemplate, format, quality, size, kLooks)
{
    // Assigned in the body because a delegating constructor can't have further member
    // initializers.
    m_looks = looks;
    m_filters = filters;
    m_embedAlpha = embedAlpha;
}

RenderTask::RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views,
                       const QVector<PartSP> &parts, const QVector<int> &frames, const QString &pathTemplate,
                       const QString &format, int quality, const QSize &size)
    : RenderTask(project, views, frames, pathTemplate, format, quality, size, kMasks)
{
    m_parts = parts;
}

RenderTask::RenderTask(const QSharedPointer<Project> &project, const QVector<ViewSP> &views, const QVector<int> &frames,
                       const QString &pathTemplate, const QString &format, int quality, const QSize &size,
                       const QBitArray &passes)
    : RenderTask(project, views, frames, pathTemplate, format, quality, size, kUtility)
{
    // Bit n selects pass number n; the array may be shorter than the range of passes.
    m_passes = passes;
}

RenderTask::~RenderTask() = default;

QString RenderTask::sanitizeName(const QString &name)
{
    static const QString kReplaced = QStringLiteral(" :/\\;'\"");
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : name) {
        // Tested before the replacement, so a control character vanishes and leaves no '_': "Left:
        // Door" followed by a newline becomes "Left__Door", one '_' for the colon and one for the
        // space.
        if (c.category() == QChar::Other_Control)
            continue;
        clean.append(kReplaced.contains(c) ? QLatin1Char('_') : c);
    }
    // Such a name would leave the folder or name none of its files.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QStringLiteral("_");
    return clean;
}

QString RenderTask::expandTemplate(const QString &pathTemplate, const QString &project, const QString &view,
                                   const QString &look, const QString &part, const QString &filter,
                                   const QString &format, const QString &type, const QString &pass, int width,
                                   int height, int frame, int index)
{
    // Null and empty differ here: a null name expands to nothing, while an empty one goes through
    // sanitizeName and becomes "_".
    auto cleaned = [](const QString &name) { return name.isNull() ? QString() : sanitizeName(name); };
    // A key needs at least one character, so "{}" is plain text. It may contain '{': "{{view}" is
    // read as the unknown key "{view" and put back unchanged.
    QRegExp placeholder(QStringLiteral("\\{([^}]+)\\}"), Qt::CaseSensitive, QRegExp::RegExp);
    placeholder.setMinimal(true);
    QString result;
    int from = 0;
    int at;
    // The scan moves over the template and not over the result, so braces inside an inserted name
    // are never expanded in turn.
    while ((at = placeholder.indexIn(pathTemplate, from)) != -1) {
        result += pathTemplate.midRef(from, at - from);
        // Keys are case sensitive. Project, format, type and pass go in as given, without
        // cleaning. The frame is padded to four digits, 7 giving "0007", and a longer number such
        // as 12345 keeps its digits; the index isn't padded.
        const QString key = placeholder.cap(1);
        if (key == QLatin1String("project"))
            result += project;
        else if (key == QLatin1String("view"))
            result += cleaned(view);
        else if (key == QLatin1String("part"))
            result += cleaned(part);
        else if (key == QLatin1String("look"))
            result += cleaned(look);
        else if (key == QLatin1String("filter"))
            result += cleaned(filter);
        else if (key == QLatin1String("format"))
            result += format;
        else if (key == QLatin1String("type"))
            result += type;
        else if (key == QLatin1String("pass"))
            result += pass;
        else if (key == QLatin1String("width"))
            result += QString::number(width);
        else if (key == QLatin1String("height"))
            result += QString::number(height);
        else if (key == QLatin1String("frame"))
            result += QStringLiteral("%1").arg(frame, 4, 10, QLatin1Char('0'));
        else if (key == QLatin1String("index"))
            result += QString::number(index);
        else
            result += placeholder.cap(0);
        from = at + placeholder.matchedLength();
    }
    // The rest after the last placeholder; a template without placeholders comes back whole
    // through this line.
    result += pathTemplate.midRef(from);
    return result;
}

bool RenderTask::generateRenderJobs(QVector<RenderJobSP> &jobs, const QString &pathTemplate) const
{
    LOG4CPLUS_TRACE(logger(), "generateRenderJobs(" << jobs.size() << " job(s), " << text(pathTemplate) << ")");
    // Counts the jobs made by this call, whatever jobs already holds. Skipped views, frames and
    // passes use up no number, so "{index}" has no gaps.
    int index = 1;
    bool found = false;
    // The project goes by the name of its folder and not of its file: "/work/car/v2.prj" gives
    // "car".
    const QString projectName = QFileInfo(projectDirectory(m_project.data())).fileName();
    const int width = m_size.width();
    const int height = m_size.height();
    // Takes over the raw job. The path was expanded with the present index, so the count goes up
    // only after the job is in the list.
    auto append = [&](RenderJob *job, const ViewSP &view) {
        job->view = view;
        jobs.append(RenderJobSP(job));
        if (QFile::exists(job->path))
            found = true;
        ++index;
    };

    for (const ViewSP &view : m_views) {
        if (!view)
            continue;
        for (const int frame : m_frames) {
            // Both ends of the range belong to the view: with a range of 10 to 20, the frames 5,
            // 10 and 21 leave only 10.
            if (frame < view->startFrame || frame > view->endFrame)
                continue;
            switch (m_type) {
            case kUtility:
                for (int pass = RenderJob::kAlpha; pass <= RenderJob::kSurfaceID; ++pass) {
                    // The size is checked first because testBit needs an index inside the array; a
                    // pass beyond its end counts as not selected.
                    if (pass >= m_passes.size() || !m_passes.testBit(pass))
                        continue;
                    // The pass name is translated, so the file name made from "{pass}" follows the
                    // language of the interface.
                    const QString passText =
                        QCoreApplication::translate("Prax::RenderJob", RenderJob::passName(pass).toLatin1());
                    const QString path =
                        expandTemplate(pathTemplate, projectName, view->name, QString(), QString(), QString(), m_format,
                                       QStringLiteral("Utility"), passText, width, height, frame, index);
                    LOG4CPLUS_TRACE(logger(),
                                    "generateRenderJobs(): New Utility render job:\n\tpath:   "
                                        << text(path) << "\n\tframe:  " << frame << "\n\toutput: " << pass);
                    append(new UtilityRenderJob(path, pass, frame), view);
                }
                break;
            case kMasks:
                for (const PartSP &part : m_parts) {
                    if (!part)
                        continue;
                    const QString path =
                        expandTemplate(pathTemplate, projectName, view->name, QString(), part->name, QString(),
                                       m_format, QStringLiteral("Mask"), QString(), width, height, frame, index);
                    LOG4CPLUS_TRACE(logger(),
                                    "generateRenderJobs(): New Masks render job:\n\tpath:   "
                                        << text(path) << "\n\tframe:  " << frame << "\n\tpart:   " << text(part->name));
                    append(new MaskRenderJob(path, frame, part), view);
                }
                break;
            case kLooks:
                for (const LookSP &look : m_looks) {
                    if (!look)
                        continue;
                    // Unlike a null look, a null filter isn't skipped. The list must hold at least
                    // one entry, though: with no filters there are no look jobs. Two looks, three
                    // filters and four frames in range make 24 jobs per view.
                    for (const FilterSP &filter : m_filters) {
                        const QString path = expandTemplate(
                            pathTemplate, projectName, view->name, lookName(look), QString(), filterName(filter),
                            m_format, QStringLiteral("Look"), QString(), width, height, frame, index);
                        LOG4CPLUS_TRACE(logger(),
                                        "generateRenderJobs(): New Look render job:\n\tpath:   "
                                            << text(path) << "\n\tframe:  " << frame << "\n\tlook:   "
                                            << text(lookName(look)) << "\n\tfilter: " << text(filterName(filter))
                                            << "\n\talpha:  " << (m_embedAlpha ? 1 : 0));
                        append(new LookRenderJob(path, frame, look, filter, m_embedAlpha), view);
                    }
                }
                break;
            }
        }
    }
    return found;
}

// Moves the project itself, not a copy, to the view and frame, then loads their textures with the
// shared context current. The signal comes last, so directly connected receivers find the loading
// done.
void RenderTask::loadFrame(const ViewSP &view, int frame)
{
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // The frame preload takes the project's current view and frame.
    if (view && view != m_project->currentView())
        m_project->setCurrentView(view);
    m_project->setProperty(QStringLiteral("frame"), frame);
    QStringList errors;
    ProjectTextureManager::Instance()->initializeTexturesForFrame(m_project.data(), errors, nullptr);
    emit frameLoaded(view, frame);
}

// error must point to a string, since each failure writes to it; on success it is left alone.
bool RenderTask::saveImage(const QImage &image, const QString &path, QString *error) const
{
    // The file takes the image only once it is complete: a failed save
    // leaves a file already there as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // The null test comes first so that an empty render gets its own reason and not one about the
    // format.
    if (image.isNull() || !image.save(&file, m_format.toUtf8().constData(), m_quality)) {
        *error =
            image.isNull() ? tr("Nothing was rendered.") : tr("The image could not be encoded as %1.").arg(m_format);
        file.cancelWriting();
        return false;
    }
    // Only the commit puts the new file in place of the old one, and it also reports write errors
    // that came up on the way, such as a full disk.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// The early returns for a missing project, a dismissed prompt, an empty job list or a cancel emit
// no finished(), so a caller can't wait for that signal alone.
void RenderTask::render()
{
    if (!m_project)
        return;
    // A local copy: a name picked in the prompt serves this run only. It is expanded like any
    // other template, so it may contain placeholders.
    QString pathTemplate = m_pathTemplate;
    if (pathTemplate.isEmpty()) {
        pathTemplate = Prompt::getSaveFileName(nullptr, tr("Render Project"), projectDirectory(m_project.data()));
        if (pathTemplate.isEmpty())
            return;
    }
    // One bad dimension replaces both: 1920 x 0 becomes the project's full size. This has to
    // precede the renderer and the job list, which both read m_size, the latter for "{width}" and
    // "{height}".
    if (m_size.width() < 1 || m_size.height() < 1)
        m_size = m_project->m_size;

    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // Declared after the scope: the renderer goes while the shared context
    // is still current.
    ProjectRenderer renderer(m_project, m_size);
    // However the run ends, the renderer goes with the shared context
    // current: events ran between jobs and a viewer may have made its own.
    const std::shared_ptr<void> sharedContextLast(nullptr, [](void *) { sharedGLWidget()->makeCurrent(); });
    renderer.renderOptions = -1;
    // The starting output. A utility job sets its own on every render, and a run holds a single
    // kind of job, so nothing has to reset it in between.
    renderer.renderOutput = ProjectRenderer::kFinalOutput;
    renderer.debugFramebuffer = 0;

    // generateRenderJobs appends, so the jobs of an earlier run and their outcomes have to go
    // first.
    m_jobs.clear();
    bool overwrite = true;
    if (generateRenderJobs(m_jobs, pathTemplate)) {
        const QMessageBox::StandardButton answer =
            Prompt::question(nullptr, tr("Overwrite?"), tr("Do you want to overwrite existing render passes?"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
        // No continues the run and keeps the files that exist; Cancel, or closing the box, ends it
        // before anything is rendered.
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return;
        overwrite = answer == QMessageBox::Yes;
    }
    if (m_jobs.isEmpty())
        return;

    Vostrek::UI::ProgressTask progress(tr("Rendering"), 100, 6);
    m_progress = &progress;
    // A shared_ptr made with a deleter calls it even for a null pointer, so this resets m_progress
    // on each way out. Declared after progress, it runs before that object is destroyed, and
    // progressTask() never returns a dangling pointer.
    const std::shared_ptr<void> clearProgress(nullptr, [this](void *) { m_progress = nullptr; });

    ViewSP loadedView = m_jobs.first()->view;
    int loadedFrame = m_jobs.first()->frame;
    loadFrame(loadedView, loadedFrame);

    const int count = m_jobs.size();
    for (int index = 1; index <= count; ++index) {
        if (progress.isCancelled())
            return;
        RenderJob &job = *m_jobs[index - 1];
        // Jobs are ordered by view and then by frame, so those that share both sit together and
        // load once: three looks over two frames of one view are six jobs but two loads.
        if (job.frame != loadedFrame || job.view != loadedView) {
            loadFrame(job.view, job.frame);
            loadedView = job.view;
            loadedFrame = job.frame;
        }
        {
            // Events during the previous job may have changed the current context. The block
            // closes before the render, which lets events run again.
            Vostrek::OpenGL::ScopedGLContext jobScope(sharedGLWidget());
            renderer.setView(job.view);
            renderer.setFrame(job.frame);
        }
        // Positions count from 1, while m_jobs is indexed from 0.
        const QImage image = job.render(renderer, progress, RenderJob::Position(index, count));
        // Decided per job after a No: a job whose file is kept has still been rendered, and the
        // jobs without a file are written as usual.
        if (!overwrite && job.exists()) {
            job.outcome = RenderJob::KeptExisting;
            continue;
        }
        QString reason;
        if (!saveImage(image, job.path, &reason)) {
            // The first failed save ends the run. The message shown is a fixed text; the actual
            // reason is kept in the job's failure.
            job.outcome = RenderJob::Failed;
            job.failure = reason;
            MessageRequest request;
            request.icon = QMessageBox::Critical;
            request.title = tr("Error");
            request.text = tr("<b>Can't save image.</b><p>Check the permissions on the folder.");
            request.textFormat = Qt::RichText;
            Prompt::message(request);
            emit finished(QString());
            return;
        }
        job.outcome = RenderJob::Written;
    }
    // Slots connected directly run while the renderer and the progress display still exist, so
    // progressTask() isn't null for them yet. They may change the current context, hence the call
    // that follows.
    emit finished(QString());
    sharedGLWidget()->makeCurrent();
}

} // namespace Prax
