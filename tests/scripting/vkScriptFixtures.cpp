// Writes the projects the script tests open, into the folder given:
//   Small.pxi    a small generated project (one view, one frame)
//   Damaged.pxi  the same archive with a Project.xml that breaks on line 4
//                (an end tag that closes nothing)
//   NoView.pxi   the same archive with an empty Assets.xml: no view
//   TwoViews.pxi a small generated project with two views
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/project/vkProject.h"

#include <log4cplus/initializer.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>

#include <cstdio>
#include <functional>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
}

// A copy of the archive at source with one entry changed; an empty text
// on success.
QString writeChangedCopy(const QString &source, const QString &target, const QString &entry,
                         const std::function<QByteArray(const QByteArray &)> &change)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QStringLiteral("Cannot copy %1 to %2").arg(source, target);
    Prax::Project project;
    QString error;
    if (!project.open(target, error, false))
        return error;
    const QByteArray bytes = project.m_projectFile->readFile(entry, &error);
    const QByteArray changed = change(bytes);
    if (changed.isNull())
        return QStringLiteral("%1 of %2 cannot be changed: %3").arg(entry, source, error);
    if (!project.m_projectFile->writeFile(entry, changed))
        return QStringLiteral("Cannot write %1 into %2").arg(entry, target);
    return QString();
}

QString writeGenerated(ProjectGen::GenOptions options, const QString &path)
{
    ProjectGen::SceneDescription scene;
    QString error;
    if (!ProjectGen::SceneDescription::make(options, &scene, &error))
        return error;
    if (!ProjectGen::ProjectArchive::write(scene, path, &error))
        return error;
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    QGuiApplication application(argc, argv);
    if (argc != 2)
        return fail(QStringLiteral("usage: vkscriptfixtures FOLDER"));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());

    ProjectGen::GenOptions options;
    options.size = QSize(96, 64);
    options.viewCount = 1;
    options.frameCount = 1;
    options.partCount = 3;
    options.lightCount = 2;
    options.samplesPerAxis = 1;
    const QString small = folder.filePath(QStringLiteral("Small.pxi"));
    QString error = writeGenerated(options, small);
    if (!error.isEmpty())
        return fail(error);
    options.viewCount = 2;
    error = writeGenerated(options, folder.filePath(QStringLiteral("TwoViews.pxi")));
    if (!error.isEmpty())
        return fail(error);

    error = writeChangedCopy(small, folder.filePath(QStringLiteral("Damaged.pxi")), QStringLiteral("Project.xml"),
                             [](const QByteArray &bytes) {
                                 QList<QByteArray> lines = bytes.split('\n');
                                 if (lines.size() < 5)
                                     return QByteArray();
                                 lines[3] = "</Broken>";
                                 return lines.join('\n');
                             });
    if (!error.isEmpty())
        return fail(error);
    error = writeChangedCopy(small, folder.filePath(QStringLiteral("NoView.pxi")), QStringLiteral("Assets.xml"),
                             [](const QByteArray &) { return QByteArray(""); });
    if (!error.isEmpty())
        return fail(error);
    return 0;
}
