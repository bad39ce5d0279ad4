/*
 * Stands between the texture manager and one project file: reads go straight to the file, while
 * path and identity are answered from members set in the constructor. The manager hashes those two
 * into its cache keys, so they must stay fixed while the object lives.
 */
#include "Model/passes/vkProjectFileImageSource.h"

#include "Model/archive/vkProjectFile.h"

#include <vkHash.h>

#include <QDateTime>
#include <QFileInfo>

namespace Prax {

ProjectFileImageSource::ProjectFileImageSource(ProjectFile *file)
    : QObject(file)
    , m_file(file)
    , m_path(file->path())
{
    // A file rewritten at the same size still gets another identity when its modification time
    // differs.
    const QFileInfo info(m_path);
    Vostrek::Base::Hash hash;
    hash.append(quint64(info.size()));
    hash.append(quint64(info.lastModified().toMSecsSinceEpoch()));
    m_identity = hash.value();
}

ProjectFileImageSource *ProjectFileImageSource::forFile(ProjectFile *file)
{
    if (!file)
        return nullptr;
    // Found by type among direct children, so a second call returns the first call's source.
    auto *source = file->findChild<ProjectFileImageSource *>(QString(), Qt::FindDirectChildrenOnly);
    return source ? source : new ProjectFileImageSource(file);
}

QString ProjectFileImageSource::imageSourcePath() const
{
    return m_path;
}

quint64 ProjectFileImageSource::imageSourceIdentity() const
{
    return m_identity;
}

// A preload calls this from pool threads, possibly several at once.
QByteArray ProjectFileImageSource::readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error)
{
    return m_file->readProjectPass(view, frame, pass, error);
}

QByteArray ProjectFileImageSource::readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                                                QString *error)
{
    return m_file->readPartPass(part, view, frame, pass, error);
}

QByteArray ProjectFileImageSource::readLightPass(const LightSP &light, const ViewSP &view, int frame,
                                                 const QString &pass, QString *error)
{
    return m_file->readLightPass(light, view, frame, pass, error);
}

QByteArray ProjectFileImageSource::readTexture(const TextureSP &texture, QString *error)
{
    return m_file->readTexture(texture, error);
}

bool ProjectFileImageSource::hasTexture(const TextureSP &texture) const
{
    // Null is tested first because the path needs the dereferenced texture.
    return texture && m_file->hasEntry(ProjectFile::textureEntryPath(*texture));
}

} // namespace Prax
