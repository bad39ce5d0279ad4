/*
 * Gives the Python bindings their shared checks and conversions: failures become a Python
 * exception plus a false, 0 or null result that the caller passes on. Thread control rests on two
 * functions that work together: releaseOnGLThread queues clean-up to the application object, and
 * requireGLThread runs what is queued before new GL work starts. Path arguments go through the
 * converters into a PathArgument, then through the file or folder check, and only then to a reader
 * such as readImageFile. The GL size limit and the render mutex are process-wide statics.
 */
#include <Python.h>

#include <GL/glew.h>

#include "scripting/vkPythonSupport.h"

#include "OpenGL/vkGLThread.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"
#include "UI/common/vkSharedGLWidget.h"
#include "UI/controller/vkTextureFile.h"

#include <vkOSUtils.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QThread>

#include <algorithm>

#include <cstdio>

namespace Prax {
namespace Python {

bool requireGLThread()
{
    // The order matters: without an owner there is no thread to compare with, so that case gets
    // its own error before the comparison.
    const QThread *owner = OpenGL::glThread();
    if (!owner) {
        PyErr_SetString(PyExc_RuntimeError, "No Qt application: the module was not initialised");
        return false;
    }
    if (QThread::currentThread() != owner) {
        PyErr_SetString(PyExc_RuntimeError,
                        "GL work must run on the thread that imported the module (the one that owns the GL context)");
        return false;
    }
    // What other threads released since: before this call's GL work, in a
    // host whose event loop never runs.
    if (QCoreApplication *application = QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
    return true;
}

// The smallest of the limits wins: with textures and renderbuffers up to 16384 and a viewport of
// 32768 x 32768, the result is 16384. The cache has no lock of its own, so callers must already be
// on the GL thread. A result of 0 is not kept as an answer; the next call asks again.
int glSizeLimit()
{
    static int s_limit = 0;
    if (s_limit == 0) {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        // The textures' limit as every other way in to a texture sees it.
        const GLint texture = OpenGL::maxTextureSize();
        GLint renderbuffer = 0;
        GLint viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        s_limit = std::min({texture, renderbuffer, viewport[0], viewport[1]});
    }
    return s_limit;
}

// Both ends are inclusive. An empty size such as 0x100 is refused here too, with the same message
// as one that is too large.
bool checkOutputSize(const QSize &size)
{
    const int limit = glSizeLimit();
    if (size.width() >= 1 && size.height() >= 1 && size.width() <= limit && size.height() <= limit)
        return true;
    PyErr_Format(PyExc_ValueError, "The output size %dx%d is outside 1 to %d pixels a side, the GL limit", size.width(),
                 size.height(), limit);
    return false;
}

void releaseOnGLThread(std::function<void()> release)
{
    // Captures release by value, because the queued call runs after this function has returned and
    // its parameter is gone.
    const auto releaseInContext = [release] {
        // Only a widget application has the shared GL widget.
        const QCoreApplication *application = QCoreApplication::instance();
        if (application && application->inherits("QApplication")) {
            Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
            release();
        } else {
            release();
        }
    };
    // With no owner there is no thread to queue to, so the release runs on the calling thread.
    const QThread *owner = OpenGL::glThread();
    if (!owner || QThread::currentThread() == owner) {
        releaseInContext();
        return;
    }
    // The application object serves as the receiver, so the call arrives as a MetaCall event on
    // its thread. That is the event type requireGLThread sends by hand.
    QMetaObject::invokeMethod(QCoreApplication::instance(), releaseInContext, Qt::QueuedConnection);
}

QMutex &renderLock()
{
    // A function-local static is built on first use, and C++ makes that safe when two threads
    // arrive together.
    static QMutex s_lock;
    return s_lock;
}

// Follows the "O&" protocol: 1 for success, 0 with a Python error set. The target is written only
// on success, so it keeps its earlier value after a failure.
int textConverter(PyObject *object, void *text)
{
    if (PyBytes_Check(object)) {
        *static_cast<QString *>(text) = QString::fromUtf8(PyBytes_AS_STRING(object), int(PyBytes_GET_SIZE(object)));
        return 1;
    }
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "expected str or bytes, %.200s found", Py_TYPE(object)->tp_name);
        return 0;
    }
    // The UTF-8 buffer belongs to the str object, so nothing is freed here. The explicit size
    // keeps characters behind an embedded NUL. A str with lone surrogates has no UTF-8 form and
    // fails with Python's own error.
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8)
        return 0;
    *static_cast<QString *>(text) = QString::fromUtf8(utf8, int(size));
    return 1;
}

namespace {

// Python's own test for a path-like object: the type has __fspath__.
bool isPathLike(PyObject *object)
{
    // The attribute is looked up on the type, not on the object, so an __fspath__ set on a single
    // instance does not count.
    return PyUnicode_Check(object) || PyBytes_Check(object)
        || PyObject_HasAttrString(reinterpret_cast<PyObject *>(Py_TYPE(object)), "__fspath__");
}

int convertPath(PyObject *object, PathArgument *argument, const char *expected)
{
    // Python's own text would not say which call it was.
    if (!isPathLike(object)) {
        PyErr_Format(PyExc_TypeError, "%s() argument 1 must be %s, not %.200s", argument->function, expected,
                     Py_TYPE(object)->tp_name);
        return 0;
    }
    // The converter hands over a new bytes reference, which is dropped once decodeName has made
    // its own text. It also refuses a path with an embedded NUL, and its error is left in place.
    PyObject *bytes = nullptr;
    if (!PyUnicode_FSConverter(object, &bytes))
        return 0;
    argument->path = QFile::decodeName(QByteArray(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return 1;
}

} // namespace

int pathConverter(PyObject *object, void *argument)
{
    return convertPath(object, static_cast<PathArgument *>(argument), "str, bytes or os.PathLike");
}

int optionalPathConverter(PyObject *object, void *argument)
{
    auto *path = static_cast<PathArgument *>(argument);
    if (object == Py_None) {
        // A null QString, unlike the empty but non-null text an empty str could give, marks that
        // no path was passed.
        path->path = QString();
        return 1;
    }
    return convertPath(object, path, "str, bytes, os.PathLike or None");
}

QString regularFileProblem(const QString &path)
{
    // Existence is tested first, so a missing path or a dangling link yields no problem and is
    // left to the later open.
    if (!QFileInfo::exists(path) || Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString()))
        return QString();
    return QStringLiteral("Not a readable regular file: %1").arg(path);
}

bool requireRegularFile(const QString &path)
{
    const QString problem = regularFileProblem(path);
    if (problem.isEmpty())
        return true;
    // The path is already part of the text, so it is set as a plain string and a percent sign in
    // it is not taken for a format.
    PyErr_SetString(PyExc_OSError, problem.toUtf8().constData());
    return false;
}

bool requireFolder(const QString &path)
{
    if (!QFileInfo::exists(path) || Vostrek::Base::IsDirectory(QFile::encodeName(path).toStdString()))
        return true;
    PyErr_Format(PyExc_OSError, "Not a folder: %s", path.toUtf8().constData());
    return false;
}

QImage readImageFile(const QString &path, const char *what)
{
    if (!requireRegularFile(path))
        return QImage();
    const QByteArray name = path.toUtf8();
    QByteArray bytes;
    if (!TextureFile::readFile(path, &bytes)) {
        // The read reports only that it failed, so the reason is worked out afterwards from the
        // file's present state: missing, then too large, then the general case.
        const QFileInfo info(path);
        const QString reason = !info.exists() ? QStringLiteral("File not found")
            : info.size() > TextureFile::kMaxBytes
            ? QStringLiteral("larger than %1 MB").arg(TextureFile::kMaxBytes / (1024 * 1024))
            : QStringLiteral("the file cannot be read");
        PyErr_Format(PyExc_OSError, "Cannot read the %s %s: %s", what, name.constData(), reason.toUtf8().constData());
        return QImage();
    }
    // Decoded and judged as every other way in to a texture judges an image.
    QString error;
    bool beyondLimit = false;
    const QImage image = TextureFile::decodeTextureImage(bytes, path, &error, &beyondLimit);
    if (image.isNull()) {
        // Both formats take the same three arguments in the same order; beyondLimit only selects
        // the wording, to tell an image that exceeds a limit from one that cannot be decoded.
        PyErr_Format(PyExc_OSError, beyondLimit ? "Cannot use the %s %s: %s" : "Cannot read the %s %s: %s", what,
                     name.constData(), error.toUtf8().constData());
        return QImage();
    }
    return image;
}

PyObject *encodedImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    {
        // The inner scope ends the buffer's use of bytes before they are read below. A failed save
        // may have written part of an image, so the bytes are cleared rather than returned.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, format, quality))
            bytes.clear();
    }
    return PyBytes_FromStringAndSize(bytes.constData(), bytes.size());
}

void printError(const QString &text)
{
    // The newline joins the text before a single write, and the explicit length lets the text
    // contain NULs.
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace Python
} // namespace Prax
