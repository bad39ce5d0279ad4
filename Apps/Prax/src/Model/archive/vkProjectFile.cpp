/*
 * Implements the parts of a project file that do not depend on how it is stored: batch
 * bookkeeping, a plain read-back check, error sentences and entry names. Reading and writing
 * entries is left to a derived class, and the virtual defaults describe a storage without locks,
 * identity, transactions or copying. A save goes through beginBatch(), the derived class's writes,
 * then commitBatch() or rollbackBatch(), which call the transaction hooks in turn. The batch flag
 * and the queue of deferred actions are shared by these calls and change together.
 */
#include "Model/archive/vkProjectFile.h"

#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkView.h"

#include <QCoreApplication>

#include <cerrno>

namespace Prax {

// Names by which entries are looked up inside project files: with one changed, the entry in files
// already written is no longer found.
const char *const ProjectFile::kProjectEntry = "Project.xml";
const char *const ProjectFile::kAssetsEntry = "Assets.xml";
const char *const ProjectFile::kThumbnailEntry = "thumbnail.png";
const char *const ProjectFile::kOwnerEntry = "owner.bin";

namespace {

// Pads the frame to at least four digits and never cuts it: pass "Depth" gives "Depth_0007.png"
// for frame 7 and "Depth_12345.png" for frame 12345.
QString frameFileName(int frame, const QString &pass)
{
    return QStringLiteral("%1_%2.png").arg(pass).arg(frame, 4, 10, QLatin1Char('0'));
}

// Has no trailing slash; callers add their own.
QString viewFolder(const View &view)
{
    return QStringLiteral("Views/") + view.zarnIdentifier;
}

} // namespace

ProjectFile::ProjectFile(const QString &path, QObject *parent)
    : QObject(parent)
{
    Q_UNUSED(path);
}

ProjectFile::~ProjectFile() = default;

// Costs a full read of the entry. The test is for null, not for empty, so an entry of zero bytes
// can still count as present.
bool ProjectFile::hasEntry(const QString &entryPath) const
{
    return !readFile(entryPath).isNull();
}

std::shared_ptr<ProjectFileLock> ProjectFile::writerLock() const
{
    return nullptr;
}

void ProjectFile::adoptWriterLock(std::shared_ptr<ProjectFileLock>)
{
}

QString ProjectFile::errorString() const
{
    return QString();
}

bool ProjectFile::hasMoved() const
{
    return false;
}

bool ProjectFile::isOverwritten() const
{
    return false;
}

QByteArray ProjectFile::identity() const
{
    return QByteArray();
}

// Refuses without touching the target, and reports Source so that the user is not told the new
// file is at fault.
bool ProjectFile::copyTo(const QString &path, QString *error, CopyFailure *failure, QStringList *unreadable,
                         const GivenEntries &given, const Progress &progress) const
{
    Q_UNUSED(path);
    Q_UNUSED(unreadable);
    Q_UNUSED(given);
    Q_UNUSED(progress);
    if (failure)
        *failure = CopyFailure::Source;
    if (error)
        *error = QCoreApplication::translate("Prax::ProjectFile", "This project file cannot be copied.");
    return false;
}

// A used-up quota (EDQUOT) counts as a full disk, since freeing space helps in both cases.
ProjectFile::CopyFailure ProjectFile::targetFailureOf(int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EDQUOT:
    // A file that may grow no further has no room either.
    case EFBIG:
        return CopyFailure::TargetFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return CopyFailure::TargetDenied;
    default:
        return CopyFailure::Target;
    }
}

ProjectFile::CopyFailure ProjectFile::writeFailure() const
{
    return CopyFailure::Target;
}

bool ProjectFile::readsBack(const QVector<QPair<QString, QByteArray>> &entries, QString *error,
                            const Progress &progress)
{
    Q_UNUSED(progress);
    for (const auto &entry : entries) {
        // Null bytes ask only that the entry can be read; its content is not compared.
        if (entry.second.isNull() && readFile(entry.first).isNull()) {
            if (error)
                *error = damagedFileReason(
                    QCoreApplication::translate("Prax::ProjectFile", "%1 is missing.").arg(entry.first));
            return false;
        }
        if (!entry.second.isNull() && readFile(entry.first) != entry.second) {
            if (error)
                *error = damagedFileReason(QCoreApplication::translate("Prax::ProjectFile",
                                                                       "%1 does not read back as it was written.")
                                               .arg(entry.first));
            return false;
        }
    }
    return true;
}

QString ProjectFile::damagedFileReason(const QString &detail)
{
    const QString sentence =
        QCoreApplication::translate("Prax::ProjectFile", "The file is damaged, or it is not a project file.");
    return detail.isEmpty() ? sentence : sentence + QLatin1Char('\n') + detail;
}

// The assertion stops debug builds; release builds refuse the nested batch and leave the running
// one untouched.
bool ProjectFile::beginBatch(QString *error)
{
    Q_ASSERT(!m_inBatch);
    if (m_inBatch) {
        if (error)
            *error = QCoreApplication::translate("Prax::ProjectFile",
                                                 "Another save into this project file is still in progress.");
        return false;
    }
    if (!beginTransaction(error))
        return false;
    // Set only after the transaction began, so a failed begin leaves nothing to roll back.
    m_inBatch = true;
    return true;
}

bool ProjectFile::commitBatch(QString *error)
{
    Q_ASSERT(m_inBatch);
    if (!m_inBatch) {
        if (error)
            *error = QCoreApplication::translate("Prax::ProjectFile",
                                                 "There is nothing to save into the project file.");
        return false;
    }
    // The batch is closed and its actions taken out before the commit. A failed commit thus drops
    // them, and an action that calls afterCommit() or beginBatch() meets no open batch.
    // rollbackTransaction() is not called on failure, so an overriding commitTransaction() must
    // undo its own work.
    m_inBatch = false;
    const QVector<std::function<void()>> actions = std::move(m_afterCommit);
    m_afterCommit.clear();
    if (!commitTransaction(error))
        return false;
    for (const std::function<void()> &action : actions)
        action();
    return true;
}

void ProjectFile::rollbackBatch()
{
    // Harmless without an open batch, unlike commitBatch(), which asserts.
    if (!m_inBatch)
        return;
    m_inBatch = false;
    m_afterCommit.clear();
    rollbackTransaction();
}

void ProjectFile::afterCommit(const std::function<void()> &action)
{
    if (m_inBatch)
        m_afterCommit.append(action);
    else
        action();
}

bool ProjectFile::beginTransaction(QString *)
{
    return true;
}

bool ProjectFile::commitTransaction(QString *)
{
    return true;
}

void ProjectFile::rollbackTransaction()
{
}

// A null file leaves the batch inactive, and m_file is then never dereferenced. The file is not
// owned and must outlive this object.
ProjectFile::WriteBatch::WriteBatch(ProjectFile *file)
    : m_file(file)
{
    Q_ASSERT(file);
    if (file)
        m_active = file->beginBatch(&m_error);
}

ProjectFile::WriteBatch::~WriteBatch()
{
    rollback();
}

bool ProjectFile::WriteBatch::commit(QString *error)
{
    if (!m_active) {
        if (error)
            *error = m_error;
        return false;
    }
    // Cleared before the outcome is known: commitBatch() ends the batch either way, so the
    // destructor must not roll back a later one.
    m_active = false;
    return m_file->commitBatch(error);
}

void ProjectFile::WriteBatch::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_file->rollbackBatch();
}

QString ProjectFile::textureEntryPath(const Texture &texture)
{
    return QStringLiteral("Textures/") + QString::number(texture.identifier);
}

// View "v1", part "p2", frame 7 and pass "Depth" give "Views/v1/Materials/p2/Depth_0007.png".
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

// Belongs to the view as a whole, so no part or light folder comes between.
QString ProjectFile::projectPassEntryPath(const View &view, int frame, const QString &pass)
{
    return viewFolder(view) + QStringLiteral("/ProjectPasses/") + frameFileName(frame, pass);
}

} // namespace Prax
