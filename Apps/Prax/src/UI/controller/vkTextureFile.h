#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Prax {

// Reading the image files that textures are imported from and reloaded
// from. Only regular files are read (a link counts as its target): a pipe
// or device would block the GUI thread or never end. Thread-free but for
// the GL limit's first question.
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

// The image in bytes when GL can take it as a texture, decoded as every
// user's image is (TextureImage::decodeForTexture); null with the reason in
// *error otherwise. GUI thread: the GL limit is asked of the shared context
// the first time. *beyondLimit, when given, tells whether the image was
// refused for its size.
QImage decodeTextureImage(const QByteArray &bytes, const QString &path, QString *error = nullptr,
                          bool *beyondLimit = nullptr);

// Why the file at path could not be read whole (missing, no regular file,
// larger than kMaxBytes, or the read failed), as a sentence for the user.
QString readProblem(const QString &path);

} // namespace TextureFile

} // namespace Prax
