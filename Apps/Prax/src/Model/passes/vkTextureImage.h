#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace OpenGL {
class Texture;
}

namespace Prax {

// The one way a user's image (a stored texture, an imported or reloaded
// file, a script's texture or watermark) becomes a GL texture: how its bytes
// are decoded, what GL can take, and the mipmapped upload the renderer's
// samplers need. Decoding is thread-free; the GL limit and the upload need a
// current context of the application's share group.
namespace TextureImage {

// The image in bytes: its format detected from the contents, then the one
// the path's suffix names, then TGA (headerless, so only its name or a last
// try finds it), read once. Null when none gives one, and when the bytes end
// before what the image's format requires of them (the file is cut short:
// short of its end marker, or of the data its headers declare), which most
// readers would fill out without a word. Bytes after the image are the
// file's own and are not looked at. The reason of a null image goes to
// *error when given. path may be empty.
QImage decode(const QByteArray &bytes, const QString &path, QString *error = nullptr);

// The size the image's header tells, tried in decode's order, without
// decoding the pixels; invalid when no header tells one.
QSize headerSize(const QByteArray &bytes, const QString &path);

// The image in bytes as decode finds it, when GL can take it as a texture;
// null with the reason in *error otherwise. A side beyond the GL limit is
// refused from the header, before the pixels take the memory; *beyondLimit,
// when given, tells whether the image was refused for its size. The limit
// is asked of the current context the first time.
QImage decodeForTexture(const QByteArray &bytes, const QString &path, QString *error = nullptr,
                        bool *beyondLimit = nullptr);

// A texture of image under name with its whole mipmap chain (the material
// programs sample through it: without one, a texture reads as black). The
// shared white texture for a null image. Needs a current GL context.
OpenGL::Texture upload(const QString &name, const QImage &image);

} // namespace TextureImage

} // namespace Prax
