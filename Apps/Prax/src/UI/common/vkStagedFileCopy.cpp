#include "UI/common/vkStagedFileCopy.h"

#include <vkOSUtils.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Prax {

namespace {

// This program's own hidden names beside a target: ".<name>.<six letters or
// digits>" and one of these, so that no file of the user's is ever taken
// for one (a hidden ".<name>.<six letters>" may well be a user's).
const QString kLockSuffix = QStringLiteral(".tavrine-lock");
const QString kCopySuffix = QStringLiteral(".tavrine-copy");

// A short hidden name: the target's may already be as long as a name can
// be.
QString lockTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.completeBaseName().left(32)) + kLockSuffix);
}

QString copyPathOf(const QString &lockPath)
{
    return lockPath.left(lockPath.size() - kLockSuffix.size()) + kCopySuffix;
}

// The database's rollback journal beside a copy written as a project file:
// a writer killed inside its batch leaves it, and it is nothing without its
// copy.
QByteArray journalPathOf(const QByteArray &copyPath)
{
    return copyPath + "-journal";
}

bool isLockName(const QString &name)
{
    static const QRegularExpression s_pattern(QStringLiteral("^\\..*\\.[A-Za-z0-9]{6}")
                                              + QRegularExpression::escape(kLockSuffix) + QLatin1Char('$'));
    return s_pattern.match(name).hasMatch();
}

bool isRegularFile(const QByteArray &path, struct stat *status)
{
    return ::lstat(path.constData(), status) == 0 && S_ISREG(status->st_mode);
}

// Streams source into the new file at path; false on any read or write
// error.
bool copyInto(const QString &source, const QString &path)
{
    QFile in(source);
    QFile copy(path);
    if (!in.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Nobody else's to read while it fills; the source's own rights follow.
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (copy.write(chunk) != chunk.size())
            return false;
    }
    if (!copy.flush())
        return false;
    copy.setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    copy.close();
    return copy.error() == QFileDevice::NoError;
}

// Replaces whatever is at target in one step, as QFile::rename will not;
// or takes target only while nothing is there.
bool placeFile(const QString &from, const QString &target, StagedFileCopy::Commit how)
{
    const std::string source = QFile::encodeName(from).toStdString();
    const std::string name = QFile::encodeName(target).toStdString();
    if (how == StagedFileCopy::Commit::TakeFreeName)
        return Vostrek::Base::RenameNoReplace(source, name);
    return std::rename(source.c_str(), name.c_str()) == 0;
}

} // namespace

StagedFileCopy::StagedFileCopy(const QString &target)
    : m_target(target)
    , m_lock(lockTemplate(target))
{
}

StagedFileCopy::~StagedFileCopy()
{
    release();
}

void StagedFileCopy::removeAbandoned(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QLatin1Char('*') + kLockSuffix},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (!isLockName(name))
            continue;
        const QByteArray lockPath = QFile::encodeName(dir.filePath(name));
        const int descriptor = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        struct stat locked;
        struct stat there;
        // Taken here only when no process holds it; and still the file at
        // its name, not one its owner removed meanwhile.
        if (::fstat(descriptor, &locked) == 0 && S_ISREG(locked.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0
            && isRegularFile(lockPath, &there) && there.st_dev == locked.st_dev && there.st_ino == locked.st_ino) {
            const QByteArray copyPath = QFile::encodeName(copyPathOf(dir.filePath(name)));
            struct stat copy;
            if (isRegularFile(copyPath, &copy))
                ::unlink(copyPath.constData());
            // After the copy: a journal beside a copy is rolled back into it
            // by the next open, and a copy must never be found without it.
            const QByteArray journalPath = journalPathOf(copyPath);
            struct stat journal;
            if (isRegularFile(journalPath, &journal))
                ::unlink(journalPath.constData());
            // The copy and its journal before their lock: neither is ever
            // without one.
            ::unlink(lockPath.constData());
        }
        ::close(descriptor);
    }
}

bool StagedFileCopy::reserve()
{
    m_systemError = 0;
    removeAbandoned(QFileInfo(m_target).absolutePath());
    errno = 0;
    if (!m_lock.open()) {
        // Qt keeps no error number: the folder is asked why.
        m_systemError = errno != 0 ? errno : EIO;
        const QFileInfo folder(QFileInfo(m_target).absolutePath());
        if (errno == 0 && !folder.exists())
            m_systemError = ENOENT;
        else if (errno == 0 && !folder.isDir())
            m_systemError = ENOTDIR;
        return false;
    }
    // A file system without locks holds none, and nothing here is then ever
    // taken for abandoned.
    ::flock(m_lock.handle(), LOCK_EX | LOCK_NB);
    m_copyPath = copyPathOf(m_lock.fileName());
    return true;
}

void StagedFileCopy::removeCopy()
{
    QFile::remove(m_copyPath);
    const QByteArray journalPath = journalPathOf(QFile::encodeName(m_copyPath));
    struct stat journal;
    if (isRegularFile(journalPath, &journal))
        ::unlink(journalPath.constData());
}

void StagedFileCopy::release()
{
    if (m_staged)
        removeCopy();
    m_staged = false;
    if (m_lock.isOpen()) {
        // Gone from the folder while still held: no other process ever
        // finds it free with its copy beside it.
        ::unlink(QFile::encodeName(m_lock.fileName()).constData());
        m_lock.setAutoRemove(false);
        m_lock.close();
    }
}

bool StagedFileCopy::copyFrom(const QString &source)
{
    Q_ASSERT(!m_staged);
    if (m_staged || !reserve())
        return false;
    if (!copyInto(source, m_copyPath)) {
        m_systemError = errno;
        removeCopy();
        release();
        return false;
    }
    m_staged = true;
    return true;
}

bool StagedFileCopy::stageWith(const std::function<bool(const QString &path)> &write)
{
    Q_ASSERT(!m_staged);
    if (m_staged || !reserve())
        return false;
    if (!write(m_copyPath)) {
        removeCopy();
        release();
        return false;
    }
    m_staged = true;
    return true;
}

QString StagedFileCopy::stagedPath() const
{
    return m_staged ? m_copyPath : QString();
}

bool StagedFileCopy::commit(Commit how)
{
    if (!m_staged)
        return false;
    if (!placeFile(m_copyPath, m_target, how)) {
        m_systemError = errno;
        return false;
    }
    m_staged = false;
    release();
    return true;
}

} // namespace Prax
