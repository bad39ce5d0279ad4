/*
 * Serves a project's passes and textures from one archive. The typed reads and writes turn model
 * objects into entry paths and go through readFile or writeFile, which hold the lock around the
 * archive's entry calls. Entries are reachable only while the archive is open; otherwise reads
 * give empty bytes and writes give false.
 */
#include "Model/vkSqlProjectFile.h"

#include "Model/vkLight.h"
#include "Model/vkPart.h"
#include "Model/vkPraxColorFile.h"
#include "Model/vkTexture.h"
#include "Model/vkView.h"

#include <QFile>
#include <QReadLocker>
#include <QWriteLocker>

#include <cstring>

namespace Prax {

namespace {

// The application's 8-bit codec is UTF-8, so paths and texts cross into
// the archive as UTF-8.
std::string toArchive(const QString &text)
{
    return text.toStdString();
}

} // namespace

SqlProjectFile::SqlProjectFile(const QString &path, QObject *parent)
    : ProjectFile(path, parent)
    , m_archive(new PraxColorFile(toArchive(path)))
{
}

// Defaulted here because the header only forward-declares PraxColorIO, and unique_ptr needs the
// complete type to delete it.
SqlProjectFile::~SqlProjectFile() = default;

bool SqlProjectFile::open(QString *error, bool readOnly)
{
    std::string message;
    if (m_archive->open(message, readOnly))
        return true;
    if (error)
        *error = QString::fromStdString(message);
    return false;
}

QString SqlProjectFile::path() const
{
    return QString::fromStdString(m_archive->path());
}

QByteArray SqlProjectFile::readFile(const QString &entryPath) const
{
    if (!isOpen())
        return QByteArray();
    const std::string name = toArchive(entryPath);
    QReadLocker locker(&m_lock);
    // Size and contents are read under one shared lock, so no writeFile on this object can resize
    // the entry in between. A zero-length entry gives the same empty result as a failed read.
    const int size = m_archive->fileSize(name);
    if (size <= 0)
        return QByteArray();
    QByteArray bytes(size, Qt::Uninitialized);
    std::string error;
    // The buffer starts uninitialized, so after a short read its tail would be garbage; the whole
    // result is dropped instead.
    if (m_archive->readFile(error, name, bytes.data(), quint64(size)) != quint64(size))
        return QByteArray();
    return bytes;
}

bool SqlProjectFile::writeFile(const QString &entryPath, const QByteArray &bytes)
{
    if (!isOpen())
        return false;
    const std::string name = toArchive(entryPath);
    std::string error;
    QWriteLocker locker(&m_lock);
    // Null and empty differ here: QByteArray() removes the entry, while QByteArray("") stores zero
    // bytes. Passing on the null result of a failed readFile therefore deletes the entry.
    if (bytes.isNull())
        return m_archive->removeFile(error, name);
    // The check and the write it selects share one exclusive lock, so the answer cannot go stale
    // through another writeFile.
    if (m_archive->fileExists(name))
        return m_archive->updateFile(error, name, bytes.constData(), bytes.size());
    return m_archive->addFile(error, name, bytes.constData(), bytes.size());
}

QByteArray SqlProjectFile::readPartPass(const PartSP &part, const ViewSP &view, int frame,
                                        const QString &pass)
{
    if (!part || !view)
        return QByteArray();
    return readFile(partPassEntryPath(*part, *view, frame, pass));
}

QByteArray SqlProjectFile::readLightPass(const LightSP &light, const ViewSP &view, int frame,
                                         const QString &pass)
{
    if (!light || !view)
        return QByteArray();
    return readFile(lightPassEntryPath(*light, *view, frame, pass));
}

QByteArray SqlProjectFile::readProjectPass(const ViewSP &view, int frame, const QString &pass)
{
    if (!view)
        return QByteArray();
    return readFile(projectPassEntryPath(*view, frame, pass));
}

QByteArray SqlProjectFile::readTexture(const TextureSP &texture)
{
    Q_ASSERT(texture);
    if (!texture)
        return QByteArray();
    return readFile(textureEntryPath(*texture));
}

bool SqlProjectFile::writeTexture(const TextureSP &texture, const QByteArray &bytes)
{
    Q_ASSERT(texture);
    if (!texture)
        return false;
    return writeFile(textureEntryPath(*texture), bytes);
}

quint32 SqlProjectFile::magicNumber() const
{
    // Reads the file on disk rather than the archive, so it works before open. Zero means
    // unreadable or shorter than four bytes.
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(4);
    if (head.size() < 4)
        return 0;
    quint32 magic = 0;
    // Keeps the host's byte order: bytes 01 02 03 04 give 0x04030201 on a little-endian machine.
    std::memcpy(&magic, head.constData(), sizeof magic);
    return magic;
}

int SqlProjectFile::version() const
{
    return m_archive->version();
}

int SqlProjectFile::currentVersion() const
{
    return m_archive->currentVersion();
}

bool SqlProjectFile::isReadOnly() const
{
    return m_archive->isOpen() && m_archive->isReadOnly();
}

bool SqlProjectFile::isOpen() const
{
    return m_archive->isOpen();
}

bool SqlProjectFile::convert(const QString &path, int kind)
{
    Q_UNUSED(path);
    Q_UNUSED(kind);
    return false;
}

bool SqlProjectFile::upgrade(std::string &error, const std::string &targetPath)
{
    // The archive is closed before its upgrade runs, so an open project loses its session here.
    if (m_archive->isOpen())
        m_archive->close();
    return m_archive->upgrade(error, targetPath);
}

} // namespace Prax
