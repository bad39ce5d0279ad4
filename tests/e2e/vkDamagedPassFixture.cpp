// Writes a copy of a project whose opening frame has one damaged pass image:
//   vkdamagedpass SOURCE.pxi TARGET.pxi
// The first part's UV pass of the view and frame the project opens on, which
// the preload reads, is cut to half its bytes, as an interrupted copy leaves
// it. Everything else stays as in SOURCE. Prints the damaged entry's name.
#include "vkFixtureTool.h"

#include "Model/archive/vkProjectFile.h"
#include "Model/passes/vkProjectTextureManager.h"

#include <log4cplus/initializer.h>

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

const char kTool[] = "vkdamagedpass";

int fail(const QString &text)
{
    return VkTest::failTool(kTool, text);
}

} // namespace

int main(int argc, char **argv)
{
    log4cplus::Initializer logInitializer;
    // Reading and writing the archive needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: vkdamagedpass SOURCE.pxi TARGET.pxi"));
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);

    QFile::remove(target);
    if (!QFile::copy(source, target))
        return fail(QStringLiteral("Cannot copy %1 to %2").arg(source, target));
    Prax::Project project;
    QString error = VkTest::readProjectFile(project, target);
    if (!error.isEmpty())
        return fail(error);
    const Prax::FramePasses frame = Prax::ProjectTextureManager::framePasses(&project);
    if (!frame.view || frame.parts.isEmpty())
        return fail(QStringLiteral("%1 opens on no view with parts").arg(source));
    const QString entry =
        Prax::ProjectFile::partPassEntryPath(*frame.parts.first(), *frame.view, frame.frame, QStringLiteral("UV"));
    const QByteArray bytes = project.m_projectFile->readFile(entry, &error);
    if (bytes.size() < 2)
        return fail(QStringLiteral("Cannot read %1 of %2: %3").arg(entry, source, error));
    if (!project.m_projectFile->writeFile(entry, bytes.left(bytes.size() / 2)))
        return fail(QStringLiteral("Cannot write %1 into %2").arg(entry, target));
    std::printf("%s\n", qPrintable(entry));
    return 0;
}
