#pragma once

#include <Python.h>

#include <QByteArray>
#include <QString>

#include <functional>

class QImage;
class QSize;
class QMutex;

namespace Prax {
namespace Python {

// GL work belongs to the thread that owns the shared GL context (the one
// that made the Qt application). True there; otherwise false with a
// RuntimeError set, so that a script's thread gets an exception and not a
// crash.
bool requireGLThread();

// The largest width or height of an image the shared GL context takes (a
// texture, a framebuffer, a viewport), asked once. GL thread only.
int glSizeLimit();
// True for an output size from 1 to glSizeLimit() in both directions;
// otherwise false with a ValueError naming the limit.
bool checkOutputSize(const QSize &size);

// Runs release on the GL thread with the shared GL context current: at
// once when called there (or when no application exists), otherwise queued
// to it, so that the GL objects it frees never go on a thread without their
// context. A host that runs no event loop gets the queued ones at its next
// call of requireGLThread. The objects must go when release is called, not
// when it is destroyed: copies of it end on either thread.
void releaseOnGLThread(std::function<void()> release);

// Held around every render the interpreter lock is released for: one render
// at a time in the process, whichever thread asked for it.
QMutex &renderLock();

// A PyArg_Parse "O&" converter for text: str, or bytes taken as UTF-8,
// into a QString.
int textConverter(PyObject *object, void *text);

// A path argument of a module function, filled by the converters below;
// function is the name the function's other argument errors give it.
struct PathArgument
{
    explicit PathArgument(const char *name)
        : function(name)
    {
    }
    const char *function;
    QString path;
};

// A PyArg_Parse "O&" converter for a file path into a PathArgument: str,
// bytes or a path-like object, into a QString (through the file system's
// encoding). Anything else is a TypeError naming the function.
int pathConverter(PyObject *object, void *argument);
// The same, with None giving a null QString.
int optionalPathConverter(PyObject *object, void *argument);

// Empty when a readable regular file is at path once links are followed,
// or nothing is (the caller's own open reports a missing file as it always
// did); otherwise the reason that it is not read.
QString regularFileProblem(const QString &path);
// Checked before a script's path is opened: a pipe or a device would block
// the reader with the interpreter lock held. True when regularFileProblem
// finds none; otherwise false with an OSError set.
bool requireRegularFile(const QString &path);
// The same for a folder that is read.
bool requireFolder(const QString &path);

// The image in the file at path, read as the application reads the files it
// imports textures from (an image cut short is none, in any format), and
// taken by the GL context: a size the file's header gives is checked before
// the image is decoded. A null image with an OSError set otherwise; what names the image
// in its texts ("image", "watermark image"). GL thread only.
QImage readImageFile(const QString &path, const char *what);

// The image encoded in the format at the quality (-1: the encoder's
// default), as a new bytes object; empty bytes when it cannot be encoded.
PyObject *encodedImage(const QImage &image, const char *format, int quality);

// Writes a line to the process's standard error.
void printError(const QString &text);

} // namespace Python
} // namespace Prax
