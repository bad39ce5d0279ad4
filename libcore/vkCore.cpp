#include "vkCore.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QProcessEnvironment>
#include <QStringList>

namespace Vostrek {
namespace UI {

namespace {
bool s_initialised = false;

// argv[0] without a folder was found through PATH by the shell.
QString searchPath(const QString &name)
{
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString &folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(folder), name);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}
} // namespace

void Initialise()
{
    if (s_initialised)
        return;
    qRegisterMetaType<QColor>("QColor");
    s_initialised = true;
}

bool IsInitialised()
{
    return s_initialised;
}

QString ApplicationDirPath(const QString &programPath)
{
    // The kernel knows the executable even when argv[0] was a bare name or
    // a relative path from a folder the process has since left.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();

    if (programPath.isEmpty())
        return QDir::currentPath();
    QString resolved = programPath;
    if (!programPath.contains(QLatin1Char('/'))) {
        const QString found = searchPath(programPath);
        if (!found.isEmpty())
            resolved = found;
    }
    const QFileInfo info(resolved);
    return QFileInfo(info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath())
        .absolutePath();
}

} // namespace UI
} // namespace Vostrek
