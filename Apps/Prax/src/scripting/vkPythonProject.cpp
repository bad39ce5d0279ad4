/*
 * Gives Python scripts a project type: constructing one reads a project's XML into a Project, and
 * its methods hand out renderers, looks, textures and imported projects as further wrappers.
 * Construction has two steps, an empty wrapper first and the read second, so each method asks for
 * the project and raises when there is none. Images are loaded through one function that the
 * renderer code calls too. A table of failed reads, keyed by project address, outlasts the
 * constructor, so that a later render error can name the damaged document.
 */
#include <Python.h>

#include "scripting/vkPythonProject.h"

#include "scripting/vkPythonModelObject.h"
#include "scripting/vkPythonRendererObject.h"
#include "scripting/vkPythonSupport.h"

#include "Model/documents/vkXMLProjectReader.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkTexture.h"
#include "Model/objects/vkZarnObjectHelpers.h"
#include "Model/passes/vkProjectTextureManager.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "OpenGL/vkScopedGLContext.h"
#include "UI/common/vkSharedGLWidget.h"

#include <QHash>
#include <QImage>
#include <QWeakPointer>

namespace Prax {
namespace Python {

namespace {

ModelObject *asModelObject(PyObject *object)
{
    // Unchecked: the caller must already know that object is a ModelObject, as this type's own
    // slots do for self.
    return reinterpret_cast<ModelObject *>(object);
}

QSharedPointer<Project> projectOf(PyObject *self)
{
    // The handle may be null; requireProject turns that into a Python error.
    return handleFromWrapper<Project>(self);
}

// A wrapper whose construction failed holds no project; its methods say so.
QSharedPointer<Project> requireProject(PyObject *self)
{
    const QSharedPointer<Project> project = projectOf(self);
    if (!project)
        PyErr_SetString(PyExc_RuntimeError, "The Project holds no project");
    return project;
}

PyObject *newProject(PyTypeObject *type, PyObject *, PyObject *)
{
    // Allocates only. Python passes the same arguments on to initProject, which reads the file.
    return allocModelObject(type);
}

// The document whose read failed, of each project a script opened with
// one: a project without a view owes it to that document, which the
// renderer's error then names. Only touched with the interpreter lock held.
struct FailedRead
{
    // Weak, so that an entry neither keeps a closed project alive nor passes for a new project
    // allocated at the same address.
    QWeakPointer<Project> project;
    // As the reader names it; may be empty.
    QString document;
};

QHash<const Project *, FailedRead> &failedReads()
{
    // The key is an address for look-up only and is not dereferenced, since its project may be
    // gone.
    static QHash<const Project *, FailedRead> s_failedReads;
    return s_failedReads;
}

// Also drops the entries of projects that no longer exist. The sweep happens only here, so the
// table can grow only when a read fails.
void noteFailedRead(const QSharedPointer<Project> &project, const QString &document)
{
    QHash<const Project *, FailedRead> &reads = failedReads();
    for (auto it = reads.begin(); it != reads.end();) {
        if (it->project.isNull())
            it = reads.erase(it);
        else
            ++it;
    }
    reads.insert(project.data(), {project, document});
}

// Returns 0, or -1 with the exception set. A file that cannot be opened raises OSError; one that
// opens but has an XML error only prints it, and the script still gets its project.
int initProject(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"path", nullptr};
    PathArgument path("Project:__init__");
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&:Project:__init__", const_cast<char **>(keywords),
                                     pathConverter, &path))
        return -1;

    // What is no regular file fails as a file that does not open does.
    // Read-only: a script only reads and renders the project, and so opens
    // it also while a window of the application has it open for writing.
    auto project = QSharedPointer<Project>::create();
    QString error = regularFileProblem(path.path);
    // The order keeps the message: when a problem was found already, the short circuit skips
    // open() and error still holds that text.
    if (!error.isEmpty() || !project->open(path.path, error, true)) {
        const QString text = QStringLiteral("Can't read the project XML: Failed to open the project file.\nError:%1")
                                 .arg(error);
        printError(text);
        PyErr_SetString(PyExc_OSError, text.toUtf8().constData());
        return -1;
    }
    {
        // The constructor does the reading, so its result can be asked for on the next line.
        XMLProjectReader reader(project.data(), path.path, false);
        if (reader.hasError()) {
            // The document first: a line number alone does not tell which
            // of the two the error lies in.
            const QString &document = reader.failedDocument();
            printError(QStringLiteral("Can't read the project XML: An error occurred\n%1Line %2: %3")
                           .arg(document.isEmpty() ? QString() : document + QStringLiteral(": "),
                                QString::number(reader.errorLineNumber()), reader.errorString()));
            // Noted even when document is empty; failedDocument then answers as it does for a
            // clean read.
            noteFailedRead(project, document);
        }
    }
    // Stored last, so a second __init__ call that fails leaves the wrapper with the project it
    // had.
    asModelObject(self)->object = project.staticCast<Object>();
    return 0;
}

PyObject *projectName(PyObject *self, PyObject *)
{
    const QSharedPointer<Project> project = requireProject(self);
    if (!project)
        return nullptr;
    const QByteArray utf8 = project->property(QStringLiteral("name")).toString().toUtf8();
    // The length is passed along, so a null character inside the name does not cut it short.
    return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
}

PyObject *projectCreateRenderer(PyObject *self, PyObject *args)
{
    int width = 0;
    int height = 0;
    if (!PyArg_ParseTuple(args, "ii:create_renderer", &width, &height))
        return nullptr;
    const QSharedPointer<Project> project = requireProject(self);
    // Only a size with both sides positive is checked here: 0 by 600 passes, and readyToRender
    // checks the renderer's size before it draws.
    if (!project || !requireGLThread() || ((width > 0 && height > 0) && !checkOutputSize(QSize(width, height))))
        return nullptr;

    // Stays current to the end of the function, since the renderer is constructed and wrapped
    // under it as well.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    QStringList errors;
    loadProjectTextures(project.data(), &errors);
    // Printed, not raised: a texture that fails to load does not keep the script from its
    // renderer.
    for (const QString &error : qAsConst(errors))
        printError(error);
    auto *renderer = new ProjectRenderer(project, QSize(width, height));
    renderer->outputSRGB = true;
    // Gives up the pointer whatever happens: wrapRenderer deletes the renderer when it cannot make
    // the wrapper.
    return wrapRenderer(renderer);
}

PyObject *projectCreateLook(PyObject *self, PyObject *)
{
    const QSharedPointer<Project> project = requireProject(self);
    if (!project)
        return nullptr;
    return wrapHandle(project->createLook());
}

// Completes the texture before it appends it, so the project never lists one without its name,
// identifier or upload.
PyObject *projectCreateTexture(PyObject *self, PyObject *args)
{
    PathArgument path("create_texture");
    if (!PyArg_ParseTuple(args, "O&:create_texture", pathConverter, &path))
        return nullptr;
    const QSharedPointer<Project> project = requireProject(self);
    if (!project || !requireGLThread())
        return nullptr;

    // Read first: a file that is no image adds nothing to the project.
    const QImage image = readImageFile(path.path, "image");
    if (image.isNull())
        return nullptr;

    auto texture = TextureSP::create();
    texture->filename = path.path;
    // Both helpers look at the list as it is before this texture joins it, so they must run ahead
    // of the append.
    texture->name = ZarnObjectHelpers::uniqueName(project->m_textures, QStringLiteral("Texture"));
    texture->identifier = ZarnObjectHelpers::uniqueIdentifier(project->m_textures);
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        texture->glTexture = TextureImage::upload(texture->name, image);
    }
    ++texture->revision;
    // From here on loadProjectTextures meets this texture too, and leaves it alone as long as
    // glTexture is set.
    project->m_textures.append(texture);
    return wrapHandle(texture);
}

PyObject *projectImportProject(PyObject *self, PyObject *args)
{
    PathArgument path("import_project");
    // None passes this converter as a null path, which requireRegularFile then judges.
    if (!PyArg_ParseTuple(args, "O&:import_project", optionalPathConverter, &path))
        return nullptr;
    const QSharedPointer<Project> project = requireProject(self);
    if (!project || !requireRegularFile(path.path))
        return nullptr;
    QSharedPointer<Project> imported;
    QString error;
    // An import that fails is printed and gives None, while a bad path raises above; a script has
    // to test the result.
    if (!project->importProject(path.path, imported, error)) {
        printError(QStringLiteral("Can't import the project: %1").arg(error));
        Py_RETURN_NONE;
    }
    return wrapHandle(imported);
}

// Python keeps a pointer to this table and reads it up to the null row, so it must be static and
// end with that row.
PyMethodDef s_projectMethods[] = {
    {"name", projectName, METH_NOARGS, "name()\n\n    Returns the name of the object."},
    {"create_renderer", projectCreateRenderer, METH_VARARGS,
     "create_renderer(width, height)\n\n    Returns a new renderer for the project."},
    {"create_look", projectCreateLook, METH_NOARGS, "create_look()\n\n    Returns a new look in the project."},
    {"create_texture", projectCreateTexture, METH_VARARGS,
     "create_texture(path)\n\n    Returns a new texture in the project. path should point to a PNG file."},
    {"import_project", projectImportProject, METH_VARARGS,
     "import_project(path)\n\n    Returns a new project imported from LKX file or null on error."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// Has to run before PyType_Ready, which reads these slots and inherits what is left unset from
// tp_base.
void setUpProjectType(PyTypeObject *type)
{
    type->tp_basicsize = sizeof(ModelObject);
    type->tp_itemsize = 0;
    type->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type->tp_doc = "Project";
    type->tp_alloc = PyType_GenericAlloc;
    type->tp_free = PyObject_Del;
    type->tp_dealloc = deallocModelObject;
    type->tp_getattro = getAttribute;
    type->tp_setattro = setAttribute;
    type->tp_methods = s_projectMethods;
    type->tp_new = newProject;
    type->tp_init = initProject;
    type->tp_base = wrapperType(WrapperType::BaseObject);
}

// Works in two steps: the manager first loads what the current view and frame need, then the
// project's own textures that still have no image. With three textures, one of them loaded, the
// second step gets two.
void loadProjectTextures(Project *project, QStringList *errors)
{
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    ProjectTextureManager *manager = ProjectTextureManager::Instance();
    manager->initializeTexturesForFrame(project, *errors, nullptr);
    // A texture that has its image keeps it: the project file holds none
    // of a texture the script made, and reading it again would draw white
    // where every renderer made before draws the image.
    QVector<TextureSP> unloaded;
    for (const TextureSP &texture : project->textures()) {
        if (texture && texture->glTexture.isNull())
            unloaded.append(texture);
    }
    manager->initializeTextures(ProjectTextureManager::imageSource(project), unloaded, *errors, nullptr);
}

QString failedDocument(const Project *project)
{
    // constFind, because operator[] would add an empty entry for each project asked about.
    const auto it = failedReads().constFind(project);
    // A live entry is this project's: no other lives at its address.
    return it != failedReads().cend() && !it->project.isNull() ? it->document : QString();
}

// Follows the "O&" protocol: 1 for success, 0 with the exception set. The target must be a
// QSharedPointer<Project>, as the void pointer hides any mismatch.
int projectConverter(PyObject *object, void *project)
{
    if (!isWrapper<Project>(object)) {
        PyErr_Format(PyExc_TypeError, "Expected Project object, %.200s found", Py_TYPE(object)->tp_name);
        return 0;
    }
    *static_cast<QSharedPointer<Project> *>(project) = handleFromWrapper<Project>(object);
    return 1;
}

int optionalProjectConverter(PyObject *object, void *project)
{
    // Tested first, since projectConverter would refuse None with a TypeError.
    if (object == Py_None) {
        *static_cast<QSharedPointer<Project> *>(project) = QSharedPointer<Project>();
        return 1;
    }
    return projectConverter(object, project);
}

} // namespace Python
} // namespace Prax
