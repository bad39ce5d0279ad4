/*
 * Builds the entry names under which a project file stores textures and pass images, and leaves
 * the storage itself to subclasses. The pass paths share viewFolder and frameFileName, so a change
 * to either moves the entries of parts, lights and project passes alike.
 */
#include "Model/vkProjectFile.h"

#include "Model/vkLight.h"
#include "Model/vkPart.h"
#include "Model/vkTexture.h"
#include "Model/vkView.h"

namespace Prax {

const char *const ProjectFile::kProjectEntry = "Project.xml";
const char *const ProjectFile::kAssetsEntry = "Assets.xml";
const char *const ProjectFile::kThumbnailEntry = "thumbnail.png";

namespace {

QString frameFileName(int frame, const QString &pass)
{
    // Pads to four digits: frame 7 of pass UV gives UV_0007.png, while frame 12345 keeps all five.
    return QStringLiteral("%1_%2.png").arg(pass).arg(frame, 4, 10, QLatin1Char('0'));
}

QString viewFolder(const View &view)
{
    return QStringLiteral("Views/") + view.zarnIdentifier;
}

} // namespace

ProjectFile::ProjectFile(const QString &path, QObject *parent)
    : QObject(parent)
{
    // Not kept here: path() is pure virtual, so the subclass has to hold the path.
    Q_UNUSED(path);
}

ProjectFile::~ProjectFile() = default;

QString ProjectFile::textureEntryPath(const Texture &texture)
{
    return QStringLiteral("Textures/") + QString::number(texture.identifier);
}

QString ProjectFile::partPassEntryPath(const Part &part, const View &view, int frame, const QString &pass)
{
    return viewFolder(view) + QStringLiteral("/Materials/") + part.zarnIdentifier + QLatin1Char('/')
           + frameFileName(frame, pass);
}

QString ProjectFile::lightPassEntryPath(const Light &light, const View &view, int frame, const QString &pass)
{
    return viewFolder(view) + QStringLiteral("/Lights/") + light.zarnIdentifier + QLatin1Char('/')
           + frameFileName(frame, pass);
}

QString ProjectFile::projectPassEntryPath(const View &view, int frame, const QString &pass)
{
    return viewFolder(view) + QStringLiteral("/ProjectPasses/") + frameFileName(frame, pass);
}

} // namespace Prax
