#include <Python.h>

#include <GL/glew.h>

#include "scripting/vkPythonModule.h"

#include "scripting/vkPythonModelObject.h"
#include "scripting/vkPythonSupport.h"

#include "Model/effects/vkEffectLibrary.h"
#include "Model/effects/vkXMLEffectReader.h"
#include "Model/settings/vkVersion.h"
#include "OpenGL/vkScopedGLContext.h"
#include "UI/common/vkSharedGLWidget.h"

#include <vkLogger.h>

#include <log4cplus/config.hxx>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace Prax {
namespace Python {

namespace {

log4cplus::Logger logger()
{
    static const log4cplus::Logger s_logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Python.Module"));
    return s_logger;
}

// The variable that names the folder of "logger.properties" for a host
// that imports the module; without it the module's own folder is used.
const char kLoggerFolderVariable[] = "QEL_LOGGER_DIR";

PyObject *moduleVersion(PyObject *, PyObject *)
{
    return Py_BuildValue("(iisi)", kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuildNumber);
}

PyObject *moduleBuildDate(PyObject *, PyObject *)
{
    return PyUnicode_FromString(kVersionBuildDateTime);
}

void readEffectFolder(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.sfx"), QStringLiteral("*.xml")}, QDir::Files);
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        XMLEffectReader reader;
        reader.setDevice(&file);
        reader.readEffects();
    }
}

PyObject *moduleLoadEffects(PyObject *, PyObject *args)
{
    PathArgument path("load_effects");
    if (!PyArg_ParseTuple(args, "|O&:load_effects", pathConverter, &path))
        return nullptr;
    if (!requireGLThread() || !requireFolder(path.path))
        return nullptr;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        glewInit();
    }
    readEffectFolder(QLatin1String(kBuiltInEffectsFolder));
    // No path: the working folder, as QDir takes an empty name.
    readEffectFolder(path.path);
    Py_RETURN_NONE;
}

PyMethodDef s_moduleMethods[] = {
    {"version", moduleVersion, METH_NOARGS,
     "version()\n\n    Returns the version of the library as a tuple containing (major(int), minor(int), "
     "release(str), build(int))."},
    {"builddate", moduleBuildDate, METH_NOARGS,
     "builddate()\n\n                 Returns the builddate of the library as a string."},
    {"load_effects", moduleLoadEffects, METH_VARARGS, "load_effects(path)\n\n    Load effect plugins from path."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef s_extensionModule = {
    PyModuleDef_HEAD_INIT, "qel", nullptr, -1, s_moduleMethods, nullptr, nullptr, nullptr, nullptr,
};

PyModuleDef s_embeddedModule = {
    PyModuleDef_HEAD_INIT, "_quillmarsh", nullptr, -1, s_moduleMethods, nullptr, nullptr, nullptr, nullptr,
};

PyObject *initEmbeddedModule()
{
    return createModule("_quillmarsh");
}

// Set once: the interpreter is started at most once per process.
bool s_started = false;
// The main thread state, saved when start-up releases the lock.
PyThreadState *s_mainThreadState = nullptr;

// The folder holding the module's code: the extension module's file, or the
// executable when the application embeds it.
QString moduleFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&PyInit_qel), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    return QString();
}

// Never the working folder: a script's folder is no place the logging
// set-up should come from.
void configureLogging()
{
    QString folder = QFile::decodeName(qgetenv(kLoggerFolderVariable));
    if (folder.isEmpty())
        folder = moduleFolder();
    init_vostrek_logger(QFile::encodeName(folder).toStdString());
}

} // namespace

PyObject *createModule(const char *name)
{
    PyModuleDef *definition = qstrcmp(name, "qel") == 0 ? &s_extensionModule : &s_embeddedModule;
    PyObject *module = PyModule_Create2(definition, PYTHON_API_VERSION);
    if (!module)
        return nullptr;
    for (int i = 0; i < kWrapperTypeCount; ++i) {
        if (addWrapperType(module, WrapperType(i)) < 0) {
            // The module goes on without the type.
            PyErr_Clear();
            LOG4CPLUS_ERROR(logger(), "Python could not ready the type number " << i << " of module " << name);
        }
    }
    return module;
}

void startInterpreter()
{
    if (s_started)
        return;
    s_started = true;

    if (PyImport_AppendInittab("_quillmarsh", initEmbeddedModule) != 0) {
        LOG4CPLUS_ERROR(logger(), "Cannot register the module _quillmarsh");
        return;
    }
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The application keeps its own signal handling.
    config.install_signal_handlers = 0;
    const PyStatus status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        LOG4CPLUS_ERROR(logger(), "Cannot start the Python interpreter: " << (status.err_msg ? status.err_msg : ""));
        return;
    }

    if (PyObject *module = PyImport_ImportModule("_quillmarsh"))
        Py_DECREF(module);
    else
        PyErr_Print();

    // PyRun_SimpleString prints what a statement raised.
    PyRun_SimpleString("import sys");
    const QString bundle = QFileInfo(QCoreApplication::applicationDirPath()).path();
    const QByteArray sitePackages = (bundle + QStringLiteral("/Resources/site-packages")).toUtf8();
    if (PyObject *path = PySys_GetObject("path")) {
        PyObject *folder = PyUnicode_FromStringAndSize(sitePackages.constData(), sitePackages.size());
        if (!folder || PyList_Insert(path, 0, folder) != 0 || PySys_SetObject("path", path) != 0)
            PyErr_Print();
        Py_XDECREF(folder);
    }
    PyRun_SimpleString("import quillmarsh");

    s_mainThreadState = PyEval_SaveThread();
}

void stopInterpreter()
{
    // Only the interpreter started here: a host's own is not ours to end.
    if (!s_mainThreadState || !Py_IsInitialized())
        return;
    PyEval_RestoreThread(s_mainThreadState);
    s_mainThreadState = nullptr;
    if (Py_FinalizeEx() != 0)
        LOG4CPLUS_WARN(logger(), "Python reported errors while it ended");
}

} // namespace Python
} // namespace Prax

PyMODINIT_FUNC PyInit_qel()
{
    if (!QCoreApplication::instance()) {
        // Qt's X connection would end the host's process without a display.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            PyErr_SetString(PyExc_ImportError, "qel needs an X display: DISPLAY is not set");
            return nullptr;
        }
        log4cplus::initialize();
        // Before the shared GL widget, which logs.
        Prax::Python::configureLogging();
        // Lives to the end of the process, with the arguments Qt keeps.
        static int argc = 0;
        static char program[] = "tavrine";
        static char *argv[] = {program, nullptr};
        new QApplication(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Tavrine"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("tavrine.com"));
        QCoreApplication::setApplicationName(QStringLiteral("Tavrine"));
        sharedGLWidget();
    } else {
        Prax::Python::configureLogging();
    }
    return Prax::Python::createModule("qel");
}
