// Writes the projects the script tests open, into the folder given:
//   Small.pxi    a small generated project (one view, one frame)
//   Damaged.pxi  the same archive with a Project.xml that breaks on line 4
//                (an end tag that closes nothing)
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "Model/vkProject.h"
#include "Model/vkProjectFile.h"

#include <log4cplus/initializer.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>

#include <cstdio>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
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
    ProjectGen::SceneDescription scene;
    QString error;
    if (!ProjectGen::SceneDescription::make(options, &scene, &error))
        return fail(error);
    const QString small = folder.filePath(QStringLiteral("Small.pxi"));
    if (!ProjectGen::ProjectArchive::write(scene, small, &error))
        return fail(error);

    const QString damaged = folder.filePath(QStringLiteral("Damaged.pxi"));
    QFile::remove(damaged);
    if (!QFile::copy(small, damaged))
        return fail(QStringLiteral("Cannot copy %1 to %2").arg(small, damaged));
    Prax::Project project;
    if (!project.open(damaged, error, false))
        return fail(error);
    QList<QByteArray> lines = project.m_projectFile->readFile(QStringLiteral("Project.xml"), &error).split('\n');
    if (lines.size() < 5)
        return fail(QStringLiteral("Project.xml of %1 is too short: %2").arg(small, error));
    lines[3] = "</Broken>";
    if (!project.m_projectFile->writeFile(QStringLiteral("Project.xml"), lines.join('\n')))
        return fail(QStringLiteral("Cannot write Project.xml into %1").arg(damaged));
    return 0;
}
