#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace OpenGL {
class Texture;
}

namespace Prax {

// Reading the image files that textures are imported from and reloaded
// from. Only regular files are read (a link counts as its target): a pipe
// or device would block the GUI thread or never end. GUI thread for the
// upload; the rest is thread-free.
namespace TextureFile {

// Larger files are not read: a texture's bytes are held in memory until
// the next save.
constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;

// A regular file, after links are resolved, that the user may read.
bool isReadableRegularFile(const QString &path);

// The whole file when it is a readable regular file of at most kMaxBytes;
// false otherwise, and when the read fails.
bool readFile(const QString &path, QByteArray *bytes);

// SHA-1 of the file read in chunks; the digest of no bytes when it is not
// a readable regular file of at most kMaxBytes or the read fails.
QByteArray sha1OfFile(const QString &path);

// The image in bytes, its format detected from the contents, or from the
// path's suffix for headerless formats such as TGA; null when neither gives
// one, and for a JPEG cut short (which the decoder would fill out with grey,
// only warning). The reason of a null image goes to *error when given.
QImage decodeImage(const QByteArray &bytes, const QString &path, QString *error = nullptr);

// The size of the image in bytes as its header gives it, found as
// decodeImage finds the format, without decoding the pixels; invalid when
// the header tells none.
QSize imageSize(const QByteArray &bytes, const QString &path);

// Why GL cannot take an image of size as a texture (a side beyond its
// limit), as a sentence for the user; empty when it can, and for an invalid
// size. GUI thread: the limit is asked of the shared GL context.
QString sizeProblem(const QSize &size);

// The image in bytes as decodeImage finds it, when GL can take it as a
// texture; null with the reason in *error otherwise. A side beyond the GL
// limit is refused from the header before the pixels take the memory. GUI
// thread: the limit is asked of the shared GL context. *beyondLimit, when
// given, tells whether the image was refused for its size.
QImage decodeTextureImage(const QByteArray &bytes, const QString &path, QString *error = nullptr,
                          bool *beyondLimit = nullptr);

// Why the file at path could not be read whole (missing, no regular file,
// larger than kMaxBytes, or the read failed), as a sentence for the user.
QString readProblem(const QString &path);

// A mipmapped GL texture of image under name. Needs a current GL context of
// the application's share group.
OpenGL::Texture uploadImage(const QString &name, const QImage &image);

} // namespace TextureFile

} // namespace Prax
