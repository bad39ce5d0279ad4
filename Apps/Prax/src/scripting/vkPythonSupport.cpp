#include <Python.h>

#include "scripting/vkPythonSupport.h"

#include "OpenGL/vkGLThread.h"

#include <vkOSUtils.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QThread>

#include <cstdio>

namespace Prax {
namespace Python {

bool requireGLThread()
{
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
    return true;
}

QMutex &renderLock()
{
    static QMutex s_lock;
    return s_lock;
}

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
    Py_ssize_t size = 0;
    const char *utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8)
        return 0;
    *static_cast<QString *>(text) = QString::fromUtf8(utf8, int(size));
    return 1;
}

int pathConverter(PyObject *object, void *path)
{
    PyObject *bytes = nullptr;
    if (!PyUnicode_FSConverter(object, &bytes))
        return 0;
    *static_cast<QString *>(path) = QFile::decodeName(QByteArray(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return 1;
}

int optionalPathConverter(PyObject *object, void *path)
{
    if (object == Py_None) {
        *static_cast<QString *>(path) = QString();
        return 1;
    }
    return pathConverter(object, path);
}

bool requireRegularFile(const QString &path)
{
    if (!QFileInfo::exists(path) || Vostrek::Base::IsReadableRegularFile(QFile::encodeName(path).toStdString()))
        return true;
    PyErr_Format(PyExc_OSError, "Not a readable regular file: %s", path.toUtf8().constData());
    return false;
}

bool requireFolder(const QString &path)
{
    if (!QFileInfo::exists(path) || Vostrek::Base::IsDirectory(QFile::encodeName(path).toStdString()))
        return true;
    PyErr_Format(PyExc_OSError, "Not a folder: %s", path.toUtf8().constData());
    return false;
}

PyObject *encodedImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, format, quality))
            bytes.clear();
    }
    return PyBytes_FromStringAndSize(bytes.constData(), bytes.size());
}

void printError(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace Python
} // namespace Prax
