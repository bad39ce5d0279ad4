#pragma once

#include "Model/archive/vkProjectFile.h"

#include <QMutex>
#include <QPair>
#include <QReadWriteLock>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace Prax {

class PraxColorIO;
class ProjectFileLock;

// A project file kept in a project archive. Entry reads share its lock, so
// the pass loads of one frame run side by side on worker threads; writes
// take it exclusively and wait for running reads. The lock is not
// recursive: nothing that holds it calls back into the project file. A read
// on another thread than the file's takes a read-only connection of its own
// (kept for later reads while the file is open), so that the workers of a
// preload do not queue on one connection; the file's own thread reads
// through the archive's connection.
class SqlProjectFile : public ProjectFile
{
public:
    SqlProjectFile(const QString &path, QObject *parent);
    ~SqlProjectFile() override;

    bool open(QString *error, bool readOnly) override;
    std::shared_ptr<ProjectFileLock> writerLock() const override;
    void adoptWriterLock(std::shared_ptr<ProjectFileLock> lock) override;
    QString path() const override;
    QByteArray readFile(const QString &entryPath, QString *error = nullptr) const override;
    bool hasEntry(const QString &entryPath) const override;
    bool writeFile(const QString &entryPath, const QByteArray &bytes) override;
    QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                            QString *error = nullptr) override;
    QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                             QString *error = nullptr) override;
    QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass, QString *error = nullptr) override;
    QByteArray readTexture(const TextureSP &texture, QString *error = nullptr) override;
    bool writeTexture(const TextureSP &texture, const QByteArray &bytes) override;
    quint32 magicNumber() const override;
    int version() const override;
    int currentVersion() const override;
    bool isReadOnly() const override;
    bool isOpen() const override;
    bool convert(const QString &path, int kind) override;
    bool upgrade(std::string &error, const std::string &targetPath) override;
    QString errorString() const override;
    CopyFailure writeFailure() const override;
    bool hasMoved() const override;
    bool isOverwritten() const override;
    // The database's salt.
    QByteArray identity() const override;
    bool copyTo(const QString &path, QString *error, CopyFailure *failure = nullptr, QStringList *unreadable = nullptr,
                const GivenEntries &given = GivenEntries(), const Progress &progress = Progress()) const override;
    bool readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                   const Progress &progress = Progress()) override;
    // Writes a new project file at path, which must not exist yet, holding
    // entries, in one batch: all of them or no file. False with *error and
    // *failure set.
    static bool createWith(const QString &path, const QVector<QPair<QString, QByteArray>> &entries,
                           QString *error, CopyFailure *failure = nullptr);
    // What a failure of a new file's side came from, told by the database's
    // extended result code and the system's error number behind it (either
    // may be 0).
    static CopyFailure targetFailure(int errorCode, int systemError);
    // What kept a file from being read or written, when the database does
    // not say it is damaged: the system's words where it gave an error
    // number, else the database's for its result code, else fallback.
    static QString failureWords(int errorCode, int systemError, const QString &fallback);
    // The identity of the project file now at path; empty when it has none
    // (no file, or one too short for an archive).
    static QByteArray identityOf(const QString &path);
    // Starts deriving the page key of the project file at path ahead of
    // its open, which then takes it; nothing happens for a file that is no
    // project archive.
    static void derivePageKeyAhead(const QString &path);
    // How many read-only connections of its own the readers on other
    // threads hold now.
    int readerConnectionCount() const;

protected:
    // One database transaction; the first write of the batch takes the
    // database's write lock, so another process's writer waits for it.
    bool beginTransaction(QString *error) override;
    bool commitTransaction(QString *error) override;
    void rollbackTransaction() override;

private:
    // Makes a new project file at path and lets fill write its entries
    // inside one batch; fill sets *side only for a failure that is not the
    // new file's.
    static bool writeNewFile(const QString &path,
                             const std::function<bool(SqlProjectFile &, QString *, CopyFailure *)> &fill,
                             QString *error, CopyFailure *failure);
    // Whether another file's bytes lie at the path where this file was
    // opened.
    bool holdsAnotherFile() const;
    // Under the write lock.
    void setError(const std::string &archiveError);
    // Sets m_changedElsewhere when the file at the path is not as this
    // object's last write left it.
    void noteChangesElsewhere();
    bool transactionLost();
    void recover();
    // Under the read lock. Null while a batch is open or when no connection
    // of its own could be opened: the caller then reads through the main
    // one.
    std::unique_ptr<PraxColorIO> takeReader() const;
    void returnReader(std::unique_ptr<PraxColorIO> reader) const;
    // Under the write lock.
    void closeReaders();

    // Held while the file is open for writing: no other process opens it
    // for writing meanwhile. Declared before the archive, so that it is let
    // go of only once the database has closed the file.
    std::shared_ptr<ProjectFileLock> m_writerLock;
    // A descriptor of the file kept while it is open, read-only too: the
    // lock is looked at through it, never through a descriptor opened and
    // closed beside the database's. Let go of after the database closes the
    // file, as the lock.
    std::shared_ptr<ProjectFileLock> m_keptOpen;
    // Always a project archive.
    std::unique_ptr<PraxColorIO> m_archive;
    mutable QReadWriteLock m_lock;
    QString m_errorString;
    // The database's result code and the system's error number behind the
    // last failure, when the file gave them: they tell a full disk from a
    // refused one.
    int m_errorCode = 0;
    int m_systemError = 0;
    // Taken at open: the file at the path may be replaced later, and the
    // identity is the one of the file this project holds.
    QByteArray m_identity;
    // The archive header on disk when the file was opened: nothing this
    // program writes changes it, and a file whose header changed no longer
    // opens as this project.
    QByteArray m_openedHeader;
    // Set when the last write or read-back found the file damaged where it
    // lies; cleared when a batch begins.
    bool m_damaged = false;
    // Set when the last read-back failed for another reason than damage;
    // cleared when a batch begins.
    bool m_notReadBack = false;
    // The file's content stamp (device, inode, size, modification time) as
    // this object's open, last write or last whole read-back left it.
    QByteArray m_ownStamp;
    // Set when a write finds that another program wrote into the file since
    // this object last did; cleared by a read-back that read every entry
    // whole. GUI thread only.
    bool m_changedElsewhere = false;
    // Set when the database undid the open batch on its own (a full disk
    // or an I/O error): later writes of the batch would otherwise be
    // committed one by one.
    bool m_transactionLost = false;
    // Set under the write lock while a batch is open: its writes are
    // visible only through the main connection.
    bool m_batchOpen = false;
    mutable QMutex m_readersMutex;
    mutable std::vector<std::unique_ptr<PraxColorIO>> m_idleReaders;
    // Set when a connection of its own could not be opened (a journal left
    // to roll back, a file gone): later reads share the main one.
    mutable bool m_readersFailed = false;
    // Connections of its own, idle or in use.
    mutable int m_readerCount = 0;
};

} // namespace Prax
