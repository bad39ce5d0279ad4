/*
 * Finds effect files in a resource folder and in the application bundle and feeds each one to its
 * own XMLEffectReader, whose factories end up in the effect registry.
 */
#include "Model/effects/vkEffectLibrary.h"

#include "Model/effects/vkXMLEffectReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace Prax {

const char *const kBuiltInEffectsFolder = ":/Effects";

QString bundleEffectsFolder()
{
    // absolutePath() also folds the "..": an executable in /A/MacOS gives /A/Resources/Effects.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/Effects")).absolutePath();
}

int readEffectFiles(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.sfx")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    int count = 0;
    for (const QString &fileName : names) {
        QFile file(dir.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        XMLEffectReader reader;
        reader.setDevice(&file);
        reader.readEffects();
        // Counts opened files, even those in which the reader met an XML error, which it only
        // logs.
        ++count;
    }
    return count;
}

void readAllEffectFiles()
{
    readEffectFiles(QLatin1String(kBuiltInEffectsFolder));
    readEffectFiles(bundleEffectsFolder());
}

} // namespace Prax
