#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

class QFileSystemWatcher;

namespace Prax {

class ProjectController;

// Watches the files of the textures that follow their file and reloads a
// texture when its file changes. Made by the project controller for its
// project and held through a QSharedPointer; GUI thread only.
class TextureReferenceManager : public QObject
{
    Q_OBJECT

public:
    // Carried as an int and kept on each texture.
    enum ReferencingState {
        Missing = 0,
        Changed = 1,
        UpToDate = 2,
    };
    Q_ENUM(ReferencingState)

    TextureReferenceManager(ProjectController *controller, QObject *parent = nullptr);
    ~TextureReferenceManager() override;

    // Starts watching the texture's file, unless the texture is watched
    // already; textures that share a file are each watched. The first check
    // compares the bytes whatever the settings say; a changed file is
    // reloaded at once when auto-reload is on.
    virtual void addTexture(Prax::TextureSP texture);
    // Stops watching for the texture; its path stays watched while another
    // texture uses it. Nothing when the texture is not watched.
    virtual void removeTexture(Prax::TextureSP texture);
    // Puts the image of the texture's file into the texture (GL texture and
    // bytes) and announces it up to date. False, with the texture left as
    // it was and the reason in lastReloadError(), when the file is missing,
    // unreadable, not an image or beyond what GL can draw.
    virtual bool reloadTexture(Prax::TextureSP texture);
    // Why the last reload refused the file, as a sentence for the user;
    // empty after one that succeeded.
    QString lastReloadError() const { return m_lastReloadError; }

    // The files and folders the watcher follows, for diagnostics.
    QStringList watchedFiles() const;
    QStringList watchedDirectories() const;
    bool isWatched(const TextureSP &texture) const;

Q_SIGNALS:
    void textureReferenceStateChanged(Prax::TextureSP texture, Prax::TextureReferenceManager::ReferencingState newState);
    // After a reload the manager made on its own, not after reloadTexture.
    void textureReloaded(Prax::TextureSP texture);
    // A reload the manager tried on its own refused the file; the texture
    // keeps its last image. Once per content of the file and reason: the
    // watcher tells of one write several times.
    void textureReloadRefused(Prax::TextureSP texture, QString reason);

protected:
    ProjectController *m_controller;

private Q_SLOTS:
    void fileChanged(const QString &path);
    void directoryChanged(const QString &path);

private:
    // The last check of one path; only whether there is one is consulted.
    struct FileState
    {
        QDateTime recordedAt;
        QString path;
        int state = Missing;
        // Invalid while the file was missing.
        QDateTime lastModified;
    };

    ReferencingState checkState(const TextureSP &texture, bool deepCompare);
    void recordFileState(const QString &path, ReferencingState state, const QDateTime &lastModified);
    QByteArray storedBytes(const TextureSP &texture) const;
    void announce(const TextureSP &texture, ReferencingState state);
    // Reads the file and takes it into the texture; bytes gets what was
    // read, also when it is refused.
    bool loadFile(const TextureSP &texture, QByteArray *bytes);
    // The reload of a changed file, with its refusal announced.
    bool reloadOnChange(const TextureSP &texture);
    // Adds a file or folder the watcher does not follow yet; false when the
    // watcher cannot follow it.
    bool watchPath(const QString &path);
    // Watches the nearest folder above path that exists, so that the return
    // of a missing file, or of the folders that held it, is seen.
    void watchNearestFolder(const QString &path);
    // Watches the folders holding the symbolic links on the way to path
    // (a watch lies on the file a link leads to, and a link re-pointed or
    // removed changes only its folder), and records where path leads now.
    void watchLinksTo(const QString &path);

    // By path: every watched texture that reads that file.
    QMap<QString, QVector<TextureSP>> m_textures;
    QMap<QString, FileState> m_fileStates;
    // By path of a file reached through a symbolic link: the file it led
    // to when last looked at.
    QMap<QString, QString> m_linkTargets;
    // By watched texture: the digest of the content last refused, and why.
    QMap<const Texture *, QByteArray> m_refusals;
    QString m_lastReloadError;
    QFileSystemWatcher *m_watcher;
};

} // namespace Prax
