/*
 * Reads image files whole or as a digest, and turns bytes already read into an image. Both readers
 * first pass the same test of file kind and size, then count the bytes again while reading,
 * because the file may grow in between. A failed read gives no reason itself; readProblem() looks
 * at the path afresh to find one.
 */
#include "UI/controller/vkTextureFile.h"

#include "UI/common/vkSharedGLWidget.h"

#include "Model/passes/vkTextureImage.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"

#include <vkOSUtils.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace Prax {

namespace TextureFile {

namespace {

constexpr qint64 kChunkBytes = 1024 * 1024;

bool isRegularFile(const QString &path)
{
    return Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString());
}

bool isSmallRegularFile(const QString &path)
{
    // The size is asked only once the path is known to be a regular file.
    return isRegularFile(path) && QFileInfo(path).size() <= kMaxBytes;
}

} // namespace

bool isReadableRegularFile(const QString &path)
{
    return isRegularFile(path);
}

bool readFile(const QString &path, QByteArray *bytes)
{
    if (!isSmallRegularFile(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data;
    data.reserve(int(file.size()));
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunkBytes);
        // An empty chunk before the end means the read failed. An empty file never enters the loop
        // and succeeds with no bytes.
        if (chunk.isEmpty() || data.size() + qint64(chunk.size()) > kMaxBytes)
            return false;
        data += chunk;
    }
    // Written only after the whole file is in, so a failed read leaves the caller's bytes as they
    // were.
    if (bytes)
        *bytes = data;
    return true;
}

QByteArray sha1OfFile(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (isSmallRegularFile(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            qint64 total = 0;
            // A file of exactly 256 MiB ends with total at the cap and keeps its digest; one byte
            // more arrives as a 257th chunk, which ends the loop and resets the hash.
            while (!file.atEnd() && total <= kMaxBytes) {
                const QByteArray chunk = file.read(kChunkBytes);
                if (chunk.isEmpty())
                    break;
                total += chunk.size();
                hash.addData(chunk);
            }
            // A file that grew past the cap while read counts as unreadable.
            if (total > kMaxBytes)
                hash.reset();
        }
    }
    return hash.result();
}

QImage decodeTextureImage(const QByteArray &bytes, const QString &path, QString *error, bool *beyondLimit)
{
    // The limit is asked of a context once; later checks need none.
    if (OpenGL::maxTextureSize() == 0) {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        OpenGL::maxTextureSize();
    }
    return TextureImage::decodeForTexture(bytes, path, error, beyondLimit);
}

QString readProblem(const QString &path)
{
    const QFileInfo info(path);
    // Asked first, because a missing file would fail the regular file test below as well and get
    // the wrong reason.
    if (!info.exists())
        return QCoreApplication::translate("Prax::TextureFile", "The file does not exist");
    if (!isRegularFile(path))
        return QCoreApplication::translate("Prax::TextureFile", "It is no regular file the user may read");
    if (info.size() > kMaxBytes)
        return QCoreApplication::translate("Prax::TextureFile", "The file is larger than %1 MB")
            .arg(kMaxBytes / (1024 * 1024));
    return QCoreApplication::translate("Prax::TextureFile", "The file cannot be read");
}

} // namespace TextureFile

} // namespace Prax
