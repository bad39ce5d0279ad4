/*
 * Takes the embedded interpreter through one start, a series of checks and one stop, all inside a
 * single test, because a process cannot start it a second time. The checks share one globals
 * dictionary: scripts leave their results in it, and the C++ side takes these out by name and
 * compares them with what it makes itself. Order matters: the names left by the render check are
 * deleted before the batch check counts cached textures, and both the dictionary and the
 * interpreter lock are given up before the interpreter stops.
 */
#include <Python.h>

#include <GL/glew.h>

#include "scripting/vkPythonModelObject.h"
#include "scripting/vkPythonModule.h"

#include "common/vkTestSupport.h"
#include "vkProjectArchive.h"
#include "vkSceneDescription.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "OpenGL/vkScopedGLContext.h"
#include "OpenGL/vkTexture.h"
#include "UI/common/vkSharedGLWidget.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGLContext>
#include <QImage>
#include <QThread>
#include <QVector2D>

#include <string>

namespace {

using namespace Prax;

// Holds the interpreter lock for a scope.
class PythonLock
{
public:
    // Ensure works whether or not this thread already holds the lock, but the interpreter must be
    // running. The state it returns tells the release what to go back to, so the two calls must be
    // paired on the same thread.
    PythonLock() : m_state(PyGILState_Ensure()) {}
    ~PythonLock() { PyGILState_Release(m_state); }

private:
    PyGILState_STATE m_state;
};

// A new reference to what a Python expression gives, with names from the
// embedded module bound as "qel" and the given globals.
PyObject *evaluate(const char *expression, PyObject *globals)
{
    // The dictionary serves as globals and locals alike, so an expression sees the names that
    // earlier scripts left there. The caller owns the result and must release it.
    PyObject *result = PyRun_String(expression, Py_eval_input, globals, globals);
    // Printing also clears the error, so a failed expression does not leave an exception pending
    // for the Python calls that follow. The caller still gets null.
    if (!result)
        PyErr_Print();
    return result;
}

// Each call writes the same Small.pxi in the run folder. Failures are recorded without stopping,
// since a function that returns a value cannot use the ASSERT macros, so a path comes back even
// when the writing failed.
QString writeSmallProject()
{
    ProjectGen::GenOptions options;
    // The look rendered by the script is later checked against this size.
    options.size = QSize(64, 48);
    options.viewCount = 1;
    options.frameCount = 1;
    options.partCount = 3;
    options.lightCount = 2;
    options.samplesPerAxis = 1;
    ProjectGen::SceneDescription scene;
    QString error;
    EXPECT_TRUE(ProjectGen::SceneDescription::make(options, &scene, &error)) << error.toStdString();
    const QString path = QDir(VkTest::runFolder()).filePath(QStringLiteral("Small.pxi"));
    EXPECT_TRUE(ProjectGen::ProjectArchive::write(scene, path, &error)) << error.toStdString();
    return path;
}

// Borrows the bytes object. Null, another type or data that is no PNG all give a null image, which
// expectSameImage then reports as a failure. The fixed format matters because images of different
// formats do not compare equal.
QImage decoded(PyObject *bytes)
{
    if (!bytes || !PyBytes_Check(bytes))
        return QImage();
    return QImage::fromData(reinterpret_cast<const uchar *>(PyBytes_AS_STRING(bytes)), int(PyBytes_GET_SIZE(bytes)),
                            "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

// A null image ends only this function; the calling check goes on to its next comparison.
void expectSameImage(const QImage &actual, const QImage &expected, const char *name)
{
    ASSERT_FALSE(actual.isNull()) << name;
    EXPECT_TRUE(actual == expected.convertToFormat(QImage::Format_ARGB32))
        << VkTest::saveMismatch(actual, expected, QString::fromLatin1(name)).toStdString();
}

void checkConversions(PyObject *globals)
{
    SCOPED_TRACE("Python to QVariant");
    // The integer rows show that only the low 32 bits are kept: 2**32 + 7 arrives as 7. A float
    // arrives as a 32-bit float, three floats as an opaque colour and two numbers as a vector.
    // None, a list and a wrapper without a conversion all give an invalid variant.
    const struct {
        const char *expression;
        QVariant expected;
    } toVariant[] = {
        {"True", QVariant(true)},
        {"1", QVariant(qint32(1))},
        {"2**32 + 7", QVariant(qint32(7))},
        {"-1", QVariant(qint32(-1))},
        {"0.5", QVariant::fromValue(0.5f)},
        {"'caf\\u00e9'", QVariant(QString::fromUtf8("caf\xc3\xa9"))},
        {"b'plain'", QVariant(QStringLiteral("plain"))},
        {"(0.0, 0.5, 1.0)", QVariant(QColor::fromRgbF(0.0, 0.5, 1.0, 1.0))},
        {"(2, 3)", QVariant(QVector2D(2.0f, 3.0f))},
        {"None", QVariant()},
        {"[1, 2]", QVariant()},
        {"qel.View()", QVariant()},
    };
    for (const auto &row : toVariant) {
        SCOPED_TRACE(row.expression);
        PyObject *value = evaluate(row.expression, globals);
        ASSERT_NE(value, nullptr);
        const QVariant converted = Python::pythonToVariant(value);
        // Released before the comparison, so the variant has to hold its own copy of the data.
        Py_DECREF(value);
        // The type is compared separately because QVariant's equality may convert between types:
        // true and 1 could otherwise pass for each other.
        EXPECT_EQ(converted.userType(), row.expected.userType());
        EXPECT_EQ(converted, row.expected);
    }

    // Inside a list, an element without a conversion becomes None and keeps its place, as the
    // quint64 does here; on its own such a value gives null, as checked after the loop.
    const struct {
        QVariant value;
        const char *expected;
    } toPython[] = {
        {QVariant(QSize(3, 4)), "(3, 4)"},
        {QVariant(QPointF(0.5, 1.5)), "(0.5, 1.5)"},
        {QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")}), "('a', 'b')"},
        {QVariant(QVariantList{1, QVariant(quint64(5)), QStringLiteral("x")}), "(1, None, 'x')"},
        {QVariant::fromValue(MaterialSP()), "None"},
        {QVariant(2.5), "2.5"},
    };
    for (const auto &row : toPython) {
        SCOPED_TRACE(row.expected);
        PyObject *converted = Python::variantToPython(row.value);
        ASSERT_NE(converted, nullptr);
        // The repr shows type as well as value: a tuple prints with parentheses where a list would
        // have brackets. The UTF-8 pointer belongs to this string, so it is released only after
        // the comparison.
        PyObject *text = PyObject_Repr(converted);
        EXPECT_STREQ(PyUnicode_AsUTF8(text), row.expected);
        Py_XDECREF(text);
        Py_DECREF(converted);
    }
    // Null here comes without a Python exception, which the last check confirms, so a caller
    // cannot count on an error being set.
    EXPECT_EQ(Python::variantToPython(QVariant(quint32(1))), nullptr);
    EXPECT_EQ(Python::variantToPython(QVariant()), nullptr);
    EXPECT_FALSE(PyErr_Occurred());
}

// The images a script gets are the renderer's own: the same project, look
// and settings rendered here directly give the same pixels.
void checkRendersMatchTheRenderer(PyObject *globals)
{
    SCOPED_TRACE("renders");
    const QByteArray path = writeSmallProject().toUtf8();
    PyDict_SetItemString(globals, "path", PyUnicode_FromString(path.constData()));
    // A script that runs to its end gives None, one that raises gives null. The names p, r and
    // look stay in the globals after this check and keep their objects alive.
    ASSERT_EQ(PyRun_String("p = qel.Project(path)\n"
                           "r = p.create_renderer(0, 0)\n"
                           "look = p.create_look()\n"
                           "look_png = r.render(look)\n"
                           "buffer_png = r.render(output=5)\n",
                           Py_file_input, globals, globals),
              Py_None)
        << "the script raised";
    // The dictionary lends its references, while the handles taken from the wrappers share
    // ownership. The direct render below thus uses the very project and look the script used.
    const QSharedPointer<Project> project = Python::handleFromWrapper<Project>(PyDict_GetItemString(globals, "p"));
    const LookSP look = Python::handleFromWrapper<Look>(PyDict_GetItemString(globals, "look"));
    ASSERT_TRUE(project && look);
    const QImage lookImage = decoded(PyDict_GetItemString(globals, "look_png"));
    const QImage bufferImage = decoded(PyDict_GetItemString(globals, "buffer_png"));

    // Declared before the renderer, so the context is current while the renderer is made and still
    // current when it is destroyed.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    ProjectRenderer renderer(project, QSize());
    renderer.outputSRGB = true;
    renderer.renderLook(look);
    expectSameImage(lookImage, renderer.outputImage(), "look");
    EXPECT_EQ(lookImage.size(), QSize(64, 48));

    // The script's buffer image is compared with a render without the sRGB transform, unlike the
    // look above.
    renderer.outputSRGB = false;
    renderer.renderOutput = ProjectRenderer::kDebugOutput;
    renderer.debugFramebuffer = ProjectRenderer::kReflectionPartsBuffer;
    renderer.renderProject();
    const QImage linear = renderer.outputImage();
    expectSameImage(bufferImage, linear, "buffer5");
    // The same buffer with the transform must differ; if both were equal, the match above would
    // not show which of the two the script received.
    renderer.outputSRGB = true;
    renderer.renderProject();
    EXPECT_FALSE(bufferImage == renderer.outputImage().convertToFormat(QImage::Format_ARGB32))
        << "the buffer came back with the display transform";
}

// A script's thread that drops the last reference to a wrapper holding a
// GL texture hands it to the GL thread, which deletes it in its context:
// on the script's thread no context is current.
void checkReleasesOffTheGLThread(PyObject *globals)
{
    SCOPED_TRACE("released off the GL thread");
    // The deleter writes to these locals by reference, and it runs after the block below has
    // ended, so they must be declared outside it.
    unsigned id = 0;
    QThread *deletedOn = nullptr;
    bool deletedInContext = false;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        TextureSP texture(new Texture, [&](Texture *doomed) {
            deletedOn = QThread::currentThread();
            deletedInContext = QGLContext::currentContext() != nullptr;
            delete doomed;
        });
        QImage image(4, 2, QImage::Format_ARGB32);
        image.fill(Qt::red);
        texture->glTexture = OpenGL::Texture(QStringLiteral("Released"), image);
        id = texture->glTexture.id();
        ASSERT_TRUE(glIsTexture(id));
        PyObject *wrapper = Python::wrapHandle(texture);
        ASSERT_NE(wrapper, nullptr);
        PyDict_SetItemString(globals, "texture", wrapper);
        // The dictionary holds its own reference. Once this one and the local texture pointer are
        // gone, the entry in the globals is what keeps the texture alive.
        Py_DECREF(wrapper);
    }
    // The thread discards what the lambda returns, so the popped wrapper dies on the worker. The
    // join lets the worker take the interpreter lock, and ensures the drop has happened before the
    // script ends.
    ASSERT_EQ(PyRun_String("import threading\n"
                           "worker = threading.Thread(target=lambda: globals().pop('texture'))\n"
                           "worker.start()\n"
                           "worker.join()\n",
                           Py_file_input, globals, globals),
              Py_None)
        << "the script raised";
    // No event loop runs in this test, so the deletion handed over by the worker is delivered here
    // by hand.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(deletedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(deletedInContext);
    // Asking the GL about the name needs a current context, and the earlier scope ended with its
    // block.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    EXPECT_FALSE(glIsTexture(id)) << "the texture was not deleted in its context";
}

// A script that opens, renders and drops one copy of a project after
// another holds what one project holds, whatever the count: each project's
// passes leave the texture cache, and their textures the GL, with it.
void checkABatchGivesBackEachProject(PyObject *globals)
{
    SCOPED_TRACE("a batch over copies of a project");
    const QDir folder(VkTest::runFolder());
    const QString original = writeSmallProject();
    ProjectTextureManager *manager = ProjectTextureManager::Instance();
    quint64 heldAfterFirst = 0;
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        const QString copy = folder.filePath(QStringLiteral("Batch%1.pxi").arg(n));
        // QFile::copy refuses to overwrite, so a copy left from an earlier run has to go first.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(original, copy));
        PyObject *path = PyUnicode_FromString(copy.toUtf8().constData());
        PyDict_SetItemString(globals, "path", path);
        Py_DECREF(path);
        ASSERT_EQ(PyRun_String("p = qel.Project(path)\n"
                               "r = p.create_renderer(0, 0)\n"
                               "png = r.render()\n",
                               Py_file_input, globals, globals),
                  Py_None)
            << "the script raised";
        // Shows that the render did fill the cache; without this, the count of zero after the
        // deletion would prove nothing.
        EXPECT_GT(manager->cachedTextureCount(), 0);
        ASSERT_EQ(PyRun_String("del p, r, png\n", Py_file_input, globals, globals), Py_None);
        // No events are delivered after the deletion, so on this thread the textures must leave
        // the cache at once. The count also covers other projects, so none may still be alive from
        // earlier checks.
        EXPECT_EQ(manager->cachedTextureCount(), 0);
        // The first render makes what a process keeps (programs, the
        // shared textures); every later project gives back all it took.
        const quint64 held = OpenGL::textureCacheCounters().totalBytes;
        if (n == 0)
            heldAfterFirst = held;
        else
            EXPECT_EQ(held, heldAfterFirst);
    }
}

TEST(PythonInterpreter, StartsWithoutItsPackageServesTheModuleAndStopsOnce)
{
    testing::internal::CaptureStderr();
    Python::startInterpreter();
    const std::string startOutput = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Py_IsInitialized());
    // The missing package is reported on stderr but does not keep the interpreter from starting.
    EXPECT_NE(startOutput.find("No module named 'quillmarsh'"), std::string::npos) << startOutput;

    // A second start is no start: nothing runs, nothing is printed.
    testing::internal::CaptureStderr();
    Python::startInterpreter();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    {
        PythonLock lock;
        PyObject *globals = PyDict_New();
        // Code run with this dictionary finds its built-in names here, including the one the
        // import statement below relies on.
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        ASSERT_EQ(PyRun_String("import sys, _quillmarsh as qel", Py_file_input, globals, globals), Py_None);

        PyObject *version = evaluate("qel.version()", globals);
        ASSERT_NE(version, nullptr);
        PyObject *text = PyObject_Repr(version);
        EXPECT_STREQ(PyUnicode_AsUTF8(text), "(1, 2, 'v2', 142)");
        Py_XDECREF(text);
        Py_DECREF(version);

        PyObject *firstPath = evaluate("sys.path[0]", globals);
        ASSERT_NE(firstPath, nullptr);
        EXPECT_TRUE(QString::fromUtf8(PyUnicode_AsUTF8(firstPath)).endsWith(QLatin1String("/Resources/site-packages")));
        Py_DECREF(firstPath);

        checkConversions(globals);
        checkRendersMatchTheRenderer(globals);
        checkReleasesOffTheGLThread(globals);
        // Lets go of the render check's project, whose cached textures would otherwise keep the
        // batch check from counting down to zero.
        PyRun_String("del p, r, look", Py_file_input, globals, globals);
        checkABatchGivesBackEachProject(globals);
        Py_DECREF(globals);
    }

    Python::stopInterpreter();
    EXPECT_FALSE(Py_IsInitialized());
    // A second stop must do nothing, and the start after it must leave the interpreter down.
    Python::stopInterpreter();
    Python::startInterpreter();
    EXPECT_FALSE(Py_IsInitialized()) << "an interpreter is started once per process";
}

} // namespace
