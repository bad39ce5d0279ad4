#include <GL/glew.h>

#include "UI/controller/vkTextureFile.h"

#include "OpenGL/vkTexture.h"

#include <vkOSUtils.h>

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
        if (chunk.isEmpty() || data.size() + qint64(chunk.size()) > kMaxBytes)
            return false;
        data += chunk;
    }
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

QImage decodeImage(const QByteArray &bytes, const QString &path)
{
    QImage image;
    if (bytes.isEmpty())
        return image;
    if (image.loadFromData(bytes))
        return image;
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty())
        image.loadFromData(bytes, suffix.constData());
    return image;
}

OpenGL::Texture uploadImage(const QString &name, const QImage &image)
{
    OpenGL::Texture texture(name, image);
    texture.bind(0, GL_LINEAR);
    glGenerateMipmap(texture.target());
    texture.unbind(0, false);
    return texture;
}

} // namespace TextureFile

} // namespace Prax
