#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

namespace Prax {

class ProjectFileLock;

// Storage of one open project: named entries of its single file, the pass
// images by view, frame and pass name, and the user's texture files. Owned
// by its project. Readers may run on worker threads; everything else runs
// on the GUI thread. A missing entry reads as a null QByteArray, and
// writing a null QByteArray removes an entry. An entry that is there but
// cannot be read (a damaged page, an I/O error) reads as null too, with
// *error set to a sentence naming the entry; *error is left alone for a
// missing one, so that a caller can tell a pass the exporter never wrote
// from a damaged file.
class ProjectFile : public QObject
{
public:
    ProjectFile(const QString &path, QObject *parent);
    ~ProjectFile() override;

    virtual bool open(QString *error, bool readOnly) = 0;
    // The one-writer lock the open file holds; null when it holds none (a
    // file open read-only, or one that keeps no locks).
    virtual std::shared_ptr<ProjectFileLock> writerLock() const;
    // Gives the next open a writer lock its opener already holds on the
    // file at path() (taken before anything of it was read, or held by the
    // file the window goes on from): the open shares it, where any other
    // writer of this process is refused.
    virtual void adoptWriterLock(std::shared_ptr<ProjectFileLock> lock);
    virtual QString path() const = 0;
    virtual QByteArray readFile(const QString &entryPath, QString *error = nullptr) const = 0;
    // Whether the file lists the entry, read or not.
    virtual bool hasEntry(const QString &entryPath) const;
    virtual bool writeFile(const QString &entryPath, const QByteArray &bytes) = 0;
    virtual QByteArray readPartPass(const PartSP &part, const ViewSP &view, int frame, const QString &pass,
                                    QString *error = nullptr) = 0;
    virtual QByteArray readLightPass(const LightSP &light, const ViewSP &view, int frame, const QString &pass,
                                     QString *error = nullptr) = 0;
    virtual QByteArray readProjectPass(const ViewSP &view, int frame, const QString &pass,
                                       QString *error = nullptr) = 0;
    virtual QByteArray readTexture(const TextureSP &texture, QString *error = nullptr) = 0;
    virtual bool writeTexture(const TextureSP &texture, const QByteArray &bytes) = 0;
    // The first four bytes on disk in machine order; 0 when unreadable.
    virtual quint32 magicNumber() const = 0;
    // The format version of the file, -1 when it cannot be read.
    virtual int version() const = 0;
    // The format version this build writes.
    virtual int currentVersion() const = 0;
    virtual bool isReadOnly() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool convert(const QString &path, int kind) = 0;
    // Closes the file and rewrites the file at targetPath in the current
    // format; the project file stays closed.
    virtual bool upgrade(std::string &error, const std::string &targetPath) = 0;
    // Why the last failed write or batch operation failed, as a sentence a
    // user can read; empty when the file gives no reason.
    virtual QString errorString() const;
    // True while open when path() no longer leads to the file opened: it was
    // moved, deleted or replaced on disk since, or another file's bytes were
    // written over it where it lies. Writes then go nowhere a user can find
    // (or over another file), and a copy of path() is not this project.
    virtual bool hasMoved() const;
    // True while open when the file held open, still at path(), no longer
    // holds this project: another file's bytes were written over it where
    // it lies (its identity changed, or its first page no longer decrypts),
    // so nothing of the project can be read from it any more. A file moved,
    // deleted or replaced at path() does not count: the file held open
    // stays readable then.
    virtual bool isOverwritten() const;
    // Bytes that tell this project's file from any other, taken when it was
    // opened: a copy of the file has them too, another project has not.
    // Empty when the file has none.
    virtual QByteArray identity() const;
    // Entries a copy takes from its caller instead of from the file: each
    // of paths, listed by the file or not, holds what bytes gives for it.
    // Null bytes make it an entry that cannot be read, with *reason saying
    // why. Called with no lock held.
    // named: entries the project holds whatever the file lists (its
    // documents, its thumbnail). Where pages of the file's table of entries
    // no longer read, a copy names each of them it did not find there as
    // unreadable, and every other row lost with those pages as an empty
    // path: its name is lost with it.
    struct GivenEntries
    {
        QStringList paths;
        std::function<QByteArray(const QString &entryPath, QString *reason)> bytes;
        QStringList named;
    };
    // Told, on the calling thread and with no lock held, how many of how
    // many entries a long read or copy has done; it may run the event loop.
    // False gives a copy up (a read-back goes on).
    using Progress = std::function<bool(int done, int total)>;
    // Which side of a failed copyTo() failed, and on the new file's side
    // why, so that a user is told about the right file.
    enum class CopyFailure {
        None,
        // This file: its entries cannot be listed, or one cannot be read;
        // as a writeFailure(), the file is damaged.
        Source,
        // This file could not be read for a reason that says nothing of what
        // it holds (a lock another program holds, no descriptor left, an
        // I/O error): not damaged, and nothing of it is left out.
        SourceNotRead,
        // The new file: its disk has no room for it (or it may grow no
        // further).
        TargetFull,
        // The new file: its folder or file system refuses it.
        TargetDenied,
        // The new file, for another reason.
        Target,
        // Given up by the caller's progress.
        Cancelled,
    };
    // Writes every entry this open file holds into a new project file at
    // path, which must not exist yet, in one batch: the new file holds them
    // all or is not left behind. Reads the file this object holds open, so
    // it copies the project even after path() came to lead elsewhere, but
    // not after another file's bytes were written over it in place. False
    // with *error and *failure set when an entry cannot be read or written.
    // With unreadable, an entry that cannot be read is left out and named
    // there instead, and the copy goes on with the rest; so are the entries
    // of a page of the file's table of entries that no longer reads (see
    // GivenEntries::named), as long as any row of the table still reads.
    // The entries given hold the bytes given for them, in the file's or in
    // addition to it.
    // progress, when given, is told of each entry; when it answers false the
    // copy stops there and fails, leaving no new file, with *failure
    // Cancelled.
    virtual bool copyTo(const QString &path, QString *error, CopyFailure *failure = nullptr,
                        QStringList *unreadable = nullptr, const GivenEntries &given = GivenEntries(),
                        const Progress &progress = Progress()) const;
    // The failure of a new file's side that the system's error number
    // tells: a full disk, a refusal, or another one.
    static CopyFailure targetFailureOf(int systemError);
    // What the last failed write, batch operation or readsBack() came from:
    // a full disk, a refusal or another failure of this file's side, (Source)
    // the file itself, damaged where it lies, or (SourceNotRead) a read-back
    // that could not read the file: what was committed may be there, but was
    // not checked.
    virtual CopyFailure writeFailure() const;
    // Reads back from the disk what a committed save wrote, apart from
    // anything the writing connection holds in memory: the file's header is
    // the one opened, its entries can be listed, and each of entries reads
    // back byte for byte; an entry given null bytes, which the save did not
    // write but the project holds as saved, must be listed and only has its
    // first page read, unless
    // another program wrote into the file since this object last did (its
    // size, inode or times changed): then every entry the file lists and
    // entries does not give bytes for is read whole, and only such a
    // read-back forgets that another program wrote. False
    // with *error set to a sentence a user can read when they do not read
    // back. writeFailure() then gives Source until the next batch begins
    // when the file is damaged (another header, the storage's word for
    // damage, an entry missing or holding other bytes), and SourceNotRead
    // when the read failed otherwise (no descriptor left, the file out of
    // its user's reach, a lock another program holds): that says nothing of
    // what the file holds. A read of every entry tells progress, when
    // given, of each entry.
    virtual bool readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                           const Progress &progress = Progress());
    // The sentence a user reads for a file that is damaged or no project
    // file at all, with the storage's own words after it.
    static QString damagedFileReason(const QString &detail);

    // Write batch: entries that belong together (the documents, textures
    // and thumbnail of one save) are written between beginBatch() and
    // commitBatch() and become visible in the file together or not at all.
    // Every write in between is an ordinary writeFile()/writeTexture(); a
    // kill, a full disk or an I/O error before the commit leaves the
    // previous content, whole. A write that fails inside a batch returns
    // false as usual; when the failure cost the batch itself (a full disk),
    // every later write and the commit fail too. commitBatch() that fails
    // has rolled everything back. Batches do not nest. GUI thread only; the
    // file's lock is held per entry, not across the batch, so reads (the
    // thumbnail render's texture loads) may run in between: each sees an
    // entry whole, as the batch wrote it or as it was. Render the thumbnail
    // before the batch where that is possible, so that no reader waits on
    // the commit. WriteBatch below is the usual way to use them.
    bool beginBatch(QString *error = nullptr);
    bool commitBatch(QString *error = nullptr);
    void rollbackBatch();
    bool isInBatch() const { return m_inBatch; }
    // Runs action once the open batch is committed, or at once when no
    // batch is open; dropped when the batch is rolled back. In-memory state
    // that must follow the file (a texture now stored) changes here.
    void afterCommit(const std::function<void()> &action);

    // Begins a batch on construction and rolls it back on destruction unless
    // commit() succeeded:
    //     ProjectFile::WriteBatch batch(file);
    //     if (!batch.isActive()) return fail(batch.errorString());
    //     ok = file->writeFile(...) && file->writeFile(...);
    //     if (!ok || !batch.commit(&error)) return fail(error);
    class WriteBatch
    {
    public:
        explicit WriteBatch(ProjectFile *file);
        ~WriteBatch();
        WriteBatch(const WriteBatch &) = delete;
        WriteBatch &operator=(const WriteBatch &) = delete;

        bool isActive() const { return m_active; }
        // Why the batch could not begin.
        QString errorString() const { return m_error; }
        bool commit(QString *error = nullptr);
        void rollback();

    private:
        ProjectFile *m_file;
        bool m_active = false;
        QString m_error;
    };

    // Entry names inside a project file. Views, parts and lights are named
    // by the exporter's identifiers; frames have at least four digits.
    static QString textureEntryPath(const Texture &texture);
    static QString partPassEntryPath(const Part &part, const View &view, int frame, const QString &pass);
    static QString lightPassEntryPath(const Light &light, const View &view, int frame, const QString &pass);
    static QString projectPassEntryPath(const View &view, int frame, const QString &pass);

    static const char *const kProjectEntry;
    static const char *const kAssetsEntry;
    static const char *const kThumbnailEntry;
    // In an autosave side file: the identity() of the project file it was
    // written for.
    static const char *const kOwnerEntry;

protected:
    // The storage's own transaction. A file without transactions keeps the
    // defaults, which write every entry at once.
    virtual bool beginTransaction(QString *error);
    virtual bool commitTransaction(QString *error);
    virtual void rollbackTransaction();

private:
    bool m_inBatch = false;
    QVector<std::function<void()>> m_afterCommit;
};

} // namespace Prax
