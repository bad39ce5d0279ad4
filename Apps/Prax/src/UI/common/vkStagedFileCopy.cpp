#include "UI/common/vkStagedFileCopy.h"

#include <vkOSUtils.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Prax {

namespace {

// A short hidden name: the target's may already be as long as a name can
// be.
QString stagingTemplate(const QString &target)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.completeBaseName().left(32)));
}

// Streams source into the open temporary file; false on any read or write
// error.
bool copyInto(const QString &source, QTemporaryFile *copy)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly) || !copy->open())
        return false;
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (copy->write(chunk) != chunk.size())
            return false;
    }
    if (!copy->flush())
        return false;
    copy->setPermissions(in.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    copy->close();
    return copy->error() == QFileDevice::NoError;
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
    , m_copy(stagingTemplate(target))
{
}

StagedFileCopy::~StagedFileCopy() = default;

bool StagedFileCopy::copyFrom(const QString &source)
{
    Q_ASSERT(!m_staged);
    if (m_staged)
        return false;
    m_systemError = 0;
    if (!copyInto(source, &m_copy)) {
        m_systemError = errno;
        m_copy.close();
        if (!m_copy.fileName().isEmpty())
            m_copy.remove();
        return false;
    }
    m_staged = true;
    return true;
}

// The temporary file reserves a free name; the writer then makes its own
// file under it, and the temporary file removes it unless committed.
bool StagedFileCopy::stageWith(const std::function<bool(const QString &path)> &write)
{
    Q_ASSERT(!m_staged);
    if (m_staged)
        return false;
    m_systemError = 0;
    if (!m_copy.open()) {
        m_systemError = errno;
        return false;
    }
    const QString staged = m_copy.fileName();
    m_copy.close();
    if (!QFile::remove(staged) || !write(staged)) {
        QFile::remove(staged);
        return false;
    }
    m_staged = true;
    return true;
}

QString StagedFileCopy::stagedPath() const
{
    return m_staged ? m_copy.fileName() : QString();
}

bool StagedFileCopy::commit(Commit how)
{
    if (!m_staged)
        return false;
    if (!placeFile(m_copy.fileName(), m_target, how)) {
        m_systemError = errno;
        return false;
    }
    m_staged = false;
    m_copy.setAutoRemove(false);
    return true;
}

} // namespace Prax
