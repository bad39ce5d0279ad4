#pragma once

#include "Model/passes/vkIProjectImageSource.h"

#include <QObject>

namespace Prax {

class ProjectFile;

// The texture manager's view of a project file. A child of the file, made
// on the GUI thread when the manager first reads from the file; its
// identity is the file's size and modification time at that moment, so
// that a file replaced on disk and opened again gets fresh cache entries
// while saves of the open file keep them.
class ProjectFileImageSource : public QObject, public IProjectImageSource
{
    Q_OBJECT

public:
    explicit ProjectFileImageSource(ProjectFile *file);
    ~ProjectFileImageSource() override = default;

    // The file's source, made on first use; null for a null file.
    static ProjectFileImageSource *forFile(ProjectFile *file);

    QString imageSourcePath() const override;
    quint64 imageSourceIdentity() const override;
    QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error) override;
    QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                            QString *error) override;
    QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                             QString *error) override;
    QByteArray readTexture(const TextureSP &texture, QString *error) override;
    bool hasTexture(const TextureSP &texture) const override;

private:
    ProjectFile *m_file;
    QString m_path;
    quint64 m_identity;
};

} // namespace Prax
