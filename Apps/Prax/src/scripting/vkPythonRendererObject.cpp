/*
 * Lets a script draw a project and get the picture back encoded; each wrapper owns one
 * ProjectRenderer. A render method parses its arguments, asks for the renderer on the GL thread,
 * checks formats and ranges, and calls readyToRender last, because that may change the renderer
 * and load images. Then it makes the shared context current, sets the colour space and output mode
 * afresh, since the renderer keeps them between calls, and draws. The render and utility methods
 * release the interpreter lock while they draw, which lets another Python thread cancel.
 */
#include <Python.h>

#include "scripting/vkPythonRendererObject.h"

#include "scripting/vkPythonModelObject.h"
#include "scripting/vkPythonProject.h"
#include "scripting/vkPythonSupport.h"

#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkPart.h"
#include "Model/passes/vkTextureImage.h"
#include "Model/project/vkProject.h"
#include "Model/render/vkProjectRenderer.h"
#include "OpenGL/vkScopedGLContext.h"
#include "UI/common/vkSharedGLWidget.h"

#include <QImage>
#include <QImageWriter>
#include <QMutexLocker>

namespace Prax {
namespace Python {

namespace {

RendererObject *asRendererObject(PyObject *object)
{
    // No type check: object must be an instance of the renderer type, as self is in its methods.
    return reinterpret_cast<RendererObject *>(object);
}

// The renderer of a live wrapper on the GL thread, or null with an error.
ProjectRenderer *requireRenderer(PyObject *self)
{
    ProjectRenderer *renderer = asRendererObject(self)->renderer;
    // Allocation zero-fills the wrapper, so one that never got its renderer reads as null here.
    if (!renderer) {
        PyErr_SetString(PyExc_RuntimeError, "The ProjectRenderer holds no renderer");
        return nullptr;
    }
    // requireGLThread leaves its own exception, so null means an error is set in both cases.
    return requireGLThread() ? renderer : nullptr;
}

// What every render needs before it changes a setting: a project with a
// view to draw and an output size the GL context takes. Then the renderer
// takes the project's view and frame as they stand now, as one made now
// would, with the passes they need loaded: a script that sets project.view
// or project.frame between renders gets what it set. False with the
// exception set.
bool readyToRender(ProjectRenderer *renderer)
{
    // Held as a shared handle for the whole check. It can be null, since the constructor accepts
    // None for the project.
    const QSharedPointer<Project> project = renderer->project();
    if (!project) {
        PyErr_SetString(PyExc_RuntimeError, "The renderer has no project: give it one with set_project");
        return false;
    }
    const ViewSP view = project->currentView();
    if (!view) {
        // The views come from Assets.xml, unless a damaged Project.xml
        // stopped the read first.
        QString document = failedDocument(project.data());
        // No failed read was noted for this project, so the message names the document that views
        // come from.
        if (document.isEmpty())
            document = QStringLiteral("Assets.xml");
        PyErr_Format(PyExc_RuntimeError, "The project has no view to render (its %s is missing or damaged)",
                     document.toUtf8().constData());
        return false;
    }
    // Covers the sizes the constructor and create_renderer let through unchecked, those with a
    // side of zero or less.
    if (!checkOutputSize(renderer->outputSize()))
        return false;
    const int frame = project->currentFrame();
    // Reloads only on a change. With the renderer at frame 3 and project.frame set to 5, the first
    // render takes over 5 and loads the images; the next finds 5 on both sides and skips this.
    if (view != renderer->view() || frame != renderer->frame()) {
        renderer->setView(view);
        renderer->setFrame(frame);
        // Load failures are dropped here and do not stop the render.
        QStringList ignored;
        loadProjectTextures(project.data(), &ignored);
    }
    return true;
}

// Called before anything is drawn, so a misspelt format costs no render. The comparison is in
// lower case: "PNG" passes like "png".
bool checkFormat(const char *format)
{
    if (QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower()))
        return true;
    // The joined list is a temporary that lives until this call ends, long enough for constData().
    PyErr_Format(PyExc_ValueError, "Unknown image format '%.50s'; known: %s", format,
                 QImageWriter::supportedImageFormats().join(", ").constData());
    return false;
}

// True for an output from 0 to last; otherwise false with a ValueError.
bool checkOutput(int output, int last, const char *what)
{
    // Both ends are allowed: with last at 6, the values 0 and 6 pass, while -1 and 7 raise.
    if (output >= 0 && output <= last)
        return true;
    PyErr_Format(PyExc_ValueError, "output must be 0 to %d (%s), not %d", last, what, output);
    return false;
}

// The shared body of the "O&" converters below. handle must point to a QSharedPointer of exactly
// this T, because the void pointer hides a wrong one; expected is the type name for the message.
template <class T>
int wrapperConverter(PyObject *object, void *handle, const char *expected)
{
    if (!isWrapper<T>(object)) {
        PyErr_Format(PyExc_TypeError, "Expected %s object, %.200s found", expected, Py_TYPE(object)->tp_name);
        return 0;
    }
    *static_cast<QSharedPointer<T> *>(handle) = handleFromWrapper<T>(object);
    return 1;
}

// "O&" takes a plain function of two arguments, so each type needs a small function that fixes T
// and its name.
int lookConverter(PyObject *object, void *look)
{
    return wrapperConverter<Look>(object, look, "Look");
}

int filterConverter(PyObject *object, void *filter)
{
    return wrapperConverter<Filter>(object, filter, "Filter");
}

int partConverter(PyObject *object, void *part)
{
    return wrapperConverter<Part>(object, part, "Part");
}

// What a script changed in a look's states (mute, solo, materials) reaches
// the values the renderer draws from.
void refreshLook(const LookSP &look, Project *project)
{
    // Null is accepted for both, so callers can pass a project's working look without testing it.
    if (!look || !project)
        return;
    look->updateEnabledState(project);
    look->updateEffectiveColors(project);
    look->updateEffectiveMaterials(project);
}

// Renders with the interpreter lock released, so that another Python thread
// may cancel meanwhile; one render at a time in the process.
void renderUnlocked(ProjectRenderer *renderer, const LookSP &look)
{
    // The render lock is taken after the interpreter lock is given up and freed before that is
    // taken back, so a thread here does not wait for one while holding the other.
    Py_BEGIN_ALLOW_THREADS
    {
        QMutexLocker lock(&renderLock());
        if (look)
            renderer->renderLook(look);
        else
            renderer->renderProject();
    }
    // Takes the interpreter lock back. The block above must not return early, or the thread would
    // go on without the lock, and must not touch Python objects.
    Py_END_ALLOW_THREADS
}

// Does the whole construction, unlike the Project type, which leaves it to __init__. A script
// therefore never sees a wrapper from here without its renderer.
PyObject *newRenderer(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"project", "width", "height", nullptr};
    QSharedPointer<Project> project;
    int width = 0;
    int height = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&ii:__init__", const_cast<char **>(keywords),
                                     optionalProjectConverter, &project, &width, &height))
        return nullptr;
    if (!requireGLThread() || ((width > 0 && height > 0) && !checkOutputSize(QSize(width, height))))
        return nullptr;
    // Allocated before the renderer exists, so a failure here leaves nothing to undo.
    PyObject *self = type->tp_alloc(type, 0);
    if (!self)
        return nullptr;
    // Current for both the image loading and the renderer's constructor.
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    if (project) {
        // Failures are dropped here, while create_renderer prints them.
        QStringList ignored;
        loadProjectTextures(project.data(), &ignored);
    }
    auto *renderer = new ProjectRenderer(project, QSize(width, height));
    renderer->outputSRGB = true;
    // From here on the wrapper owns the renderer, and deallocRenderer deletes it.
    asRendererObject(self)->renderer = renderer;
    return self;
}

int initRenderer(PyObject *, PyObject *, PyObject *)
{
    // newRenderer has done the work, so calling __init__ again changes nothing.
    return 0;
}

// Python may drop the last reference on any thread, but the renderer's GL resources belong to the
// GL thread, so the delete is handed over to it.
void deallocRenderer(PyObject *self)
{
    ProjectRenderer *renderer = asRendererObject(self)->renderer;
    asRendererObject(self)->renderer = nullptr;
    // The lambda copies the pointer instead of reaching through self, so it stays valid even if it
    // runs after the wrapper's memory is freed below.
    if (renderer)
        releaseOnGLThread([renderer] { delete renderer; });
    Py_TYPE(self)->tp_free(self);
}

PyObject *rendererRender(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"look", "format", "quality", "passes", "output", nullptr};
    LookSP look;
    const char *format = "png";
    int quality = 100;
    int passes = -1;
    int output = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O&siii:render", const_cast<char **>(keywords), lookConverter,
                                     &look, &format, &quality, &passes, &output))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    // The cheap checks come first: a bad format or output number is refused before readyToRender
    // changes the renderer or loads images.
    if (!renderer || !checkFormat(format)
        || !checkOutput(output, ProjectRenderer::kFramebufferCount - 1, "0 the final image, else a buffer")
        || !readyToRender(renderer))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->renderOptions = passes;
    // Both branches set the colour space and the mode, as the previous call may have left the
    // other pair. output=2 gives buffer 2 without sRGB conversion; output=0 gives the final image
    // with it.
    if (output != 0) {
        renderer->outputSRGB = false;
        renderer->renderOutput = ProjectRenderer::kDebugOutput;
        renderer->debugFramebuffer = output;
    } else {
        renderer->outputSRGB = true;
        renderer->renderOutput = ProjectRenderer::kFinalOutput;
    }
    // Done before the interpreter lock is released. Without a look, the working look is the one
    // refreshed, but renderUnlocked still gets the null look and so draws the project.
    refreshLook(look ? look : (renderer->project() ? renderer->project()->workingLook() : LookSP()),
                renderer->project().data());
    renderUnlocked(renderer, look);
    // Read back while the context is still current and with the interpreter lock held again, as
    // making the Python result needs it.
    return encodedImage(renderer->outputImage(), format, quality);
}

// Does not go through requireRenderer, which would refuse the other threads that this call is
// meant for.
PyObject *rendererCancelRendering(PyObject *self, PyObject *)
{
    // Touches no GL state: safe from any thread, during a render too.
    if (ProjectRenderer *renderer = asRendererObject(self)->renderer)
        renderer->cancelRendering();
    Py_RETURN_NONE;
}

PyObject *rendererWasCancelled(PyObject *self, PyObject *)
{
    ProjectRenderer *renderer = asRendererObject(self)->renderer;
    // A wrapper without a renderer answers False instead of raising.
    return PyBool_FromLong(renderer && renderer->wasCancelled() ? 1 : 0);
}

PyObject *rendererSetProject(PyObject *self, PyObject *args)
{
    QSharedPointer<Project> project;
    if (!PyArg_ParseTuple(args, "O&:set_project", projectConverter, &project))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer)
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    QStringList ignored;
    // Needed here because readyToRender loads images only when the view or frame differs from the
    // renderer's, which need not be so after the switch.
    loadProjectTextures(project.data(), &ignored);
    renderer->setProject(project);
    Py_RETURN_NONE;
}

PyObject *rendererSetOutputSize(PyObject *self, PyObject *args)
{
    int width = 0;
    int height = 0;
    if (!PyArg_ParseTuple(args, "ii:set_output_size", &width, &height))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    // Every size is checked here, also one with a zero side, which the constructor lets pass. A
    // refused size leaves the renderer as it was.
    if (!renderer || !checkOutputSize(QSize(width, height)))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->setOutputSize(QSize(width, height));
    Py_RETURN_NONE;
}

// None takes the watermark away and a path sets one; either way the image and the flag that shows
// it change together.
PyObject *rendererSetWatermarkImage(PyObject *self, PyObject *args)
{
    PathArgument path("set_watermark_image");
    if (!PyArg_ParseTuple(args, "O&:set_watermark_image", optionalPathConverter, &path))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer)
        return nullptr;
    // A null path is how the converter reports None.
    if (path.path.isNull()) {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        renderer->setWatermarkImage(OpenGL::Texture());
        renderer->showWatermark = false;
        Py_RETURN_NONE;
    }
    // Read before anything is changed, so a file that is no image leaves the old watermark in
    // place.
    const QImage image = readImageFile(path.path, "watermark image");
    if (image.isNull())
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->setWatermarkImage(TextureImage::upload(QStringLiteral("Watermark"), image));
    renderer->showWatermark = true;
    Py_RETURN_NONE;
}

PyObject *rendererSetFilter(PyObject *self, PyObject *args)
{
    FilterSP filter;
    // The argument is judged before the renderer, so a wrong type raises TypeError on any thread.
    if (!PyArg_ParseTuple(args, "O&:set_filter", filterConverter, &filter))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer)
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->setFilter(filter);
    Py_RETURN_NONE;
}

PyObject *rendererRenderObjectIds(PyObject *self, PyObject *)
{
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer || !readyToRender(renderer))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // The pixels are numbers, not colours. sRGB encoding would change them: an index of 1 in 255
    // would come out near 13.
    renderer->outputSRGB = false;
    renderer->renderOutput = ProjectRenderer::kSurfaceIDOutput;
    // Runs with the interpreter lock held, so a cancel_rendering call from another Python thread
    // has to wait until it ends.
    renderer->renderObjectIDs();
    // Takes the id buffer instead of the output image. PNG is lossless, so the indices survive the
    // encoding.
    return encodedImage(renderer->outputBufferImage(ProjectRenderer::kObjectIDBuffer), "png", -1);
}

// The type of object chooses what is drawn: a part, a light or a look. An object of some other
// type, None included, raises nothing and gives the whole project.
PyObject *rendererRenderThumbnail(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"object", "format", "quality", nullptr};
    PyObject *object = nullptr;
    const char *format = "png";
    int quality = 100;
    // "O" stores a borrowed reference, so object must not be released here.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|Osi:renderThumbnail", const_cast<char **>(keywords), &object,
                                     &format, &quality))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer || !checkFormat(format) || !readyToRender(renderer))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    // Undoes what an earlier render with a buffer output, or render_object_ids, left in the
    // renderer.
    renderer->outputSRGB = true;
    renderer->renderOutput = ProjectRenderer::kFinalOutput;
    const QSharedPointer<Project> project = renderer->project();
    QImage image;
    if (isWrapper<Part>(object)) {
        image = renderer->renderPartThumbnail(handleFromWrapper<Part>(object));
    } else if (isWrapper<Light>(object)) {
        image = renderer->renderLightThumbnail(handleFromWrapper<Light>(object));
    } else if (isWrapper<Look>(object)) {
        const LookSP look = handleFromWrapper<Look>(object);
        // A look is drawn from its derived values, so they are brought up to date first, as in
        // render.
        refreshLook(look, project.data());
        renderer->renderLook(look);
        image = renderer->outputImage();
    } else {
        // The same fallback as render without a look: refresh the working look, then draw the
        // project.
        refreshLook(project ? project->workingLook() : LookSP(), project.data());
        renderer->renderProject();
        image = renderer->outputImage();
    }
    return encodedImage(image, format, quality);
}

PyObject *rendererRenderUtility(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"output", "format", "quality", nullptr};
    int output = 0;
    const char *format = "png";
    int quality = 100;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|isi:render_utility", const_cast<char **>(keywords), &output,
                                     &format, &quality))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    // The highest mode allowed is kDebugOutput itself, and the text lists the modes for the error
    // message.
    if (!renderer || !checkFormat(format)
        || !checkOutput(output, ProjectRenderer::kDebugOutput,
                        "Final, Alpha, Diffuse, Normals, Depth, SurfaceID, Debug")
        || !readyToRender(renderer))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->outputSRGB = true;
    // Puts back the default of render, so the passes chosen in an earlier call do not carry over
    // into this image.
    renderer->renderOptions = -1;
    // The script's number is used directly as the renderer's mode, so changing the order of those
    // constants would change what scripts get.
    renderer->renderOutput = output;
    refreshLook(renderer->project() ? renderer->project()->workingLook() : LookSP(), renderer->project().data());
    // The null look selects renderProject, which draws with the working look refreshed above.
    renderUnlocked(renderer, LookSP());
    return encodedImage(renderer->outputImage(), format, quality);
}

PyObject *rendererRenderPartMask(PyObject *self, PyObject *args, PyObject *kwargs)
{
    static const char *keywords[] = {"part", nullptr};
    PartSP part;
    // The part is required, and the converter refuses any other type.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&:render_part_mask", const_cast<char **>(keywords),
                                     partConverter, &part))
        return nullptr;
    ProjectRenderer *renderer = requireRenderer(self);
    if (!renderer || !readyToRender(renderer))
        return nullptr;
    Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
    renderer->outputSRGB = true;
    renderer->renderOutput = ProjectRenderer::kFinalOutput;
    // The script has no say in the format: the mask is always PNG.
    return encodedImage(renderer->renderPartMask(part), "png", 100);
}

// PyMethodDef has room only for a two-argument function, so the three-argument one is stored
// through a cast. Python calls it correctly only when its row also carries METH_KEYWORDS; without
// that flag it would be called with too few arguments.
template <PyObject *(*Function)(PyObject *, PyObject *, PyObject *)>
PyCFunction withKeywords()
{
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Function));
}

// The rows using withKeywords must keep METH_KEYWORDS, and the null row must stay last, as Python
// reads up to it.
PyMethodDef s_rendererMethods[] = {
    {"render", withKeywords<rendererRender>(), METH_VARARGS | METH_KEYWORDS,
     "render(look=None, format='png', quality=100, passes=-1, output=0)\n\n"
     "    Renders the project and returns a PNG image."},
    {"cancel_rendering", rendererCancelRendering, METH_NOARGS,
     "cancel_rendering()\n\n"
     "    Cancels any rendering in progress. Only useful if called from a different thread as render().\n"
     "    The output image for a cancelled render is undefined."},
    {"was_cancelled", rendererWasCancelled, METH_NOARGS,
     "was_cancelled()\n\n    Returns True if the last render was cancelled."},
    {"set_project", rendererSetProject, METH_VARARGS, "set_project(project)\n\n    Set the project for the renderer."},
    {"set_output_size", rendererSetOutputSize, METH_VARARGS,
     "set_output_size(width, height)\n\n    Set the output size for the renderer."},
    {"set_watermark_image", rendererSetWatermarkImage, METH_VARARGS,
     "set_watermark_image(path)\n\n    Set the watermark image for the renderer."},
    {"set_filter", rendererSetFilter, METH_VARARGS, "set_filter(filter)\n\n    Set the filter for the renderer."},
    {"render_object_ids", rendererRenderObjectIds, METH_NOARGS,
     "render_object_ids()\n\n"
     "    Returns an image where the red channel of each pixel is the 1-based index of the part at that point, 0 "
     "for no part."},
    {"render_thumbnail", withKeywords<rendererRenderThumbnail>(), METH_VARARGS | METH_KEYWORDS,
     "render_thumbnail(object=None, format='png', quality=100)\n\n    Renders the project and returns a PNG image."},
    {"render_utility", withKeywords<rendererRenderUtility>(), METH_VARARGS | METH_KEYWORDS,
     "render_utility(output=0, format='png', quality=100)\n\n"
     "    Utility render method; output chooses which utility image is rendered."},
    {"render_part_mask", withKeywords<rendererRenderPartMask>(), METH_VARARGS | METH_KEYWORDS,
     "render_part_mask(part)\n\n    Renders the part mask and returns a PNG image."},
    {nullptr, nullptr, 0, nullptr},
};

} // namespace

// Fills the slots ahead of PyType_Ready. No base is named, so Python's object becomes the base.
void setUpRendererType(PyTypeObject *type)
{
    type->tp_basicsize = sizeof(RendererObject);
    type->tp_itemsize = 0;
    type->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    type->tp_doc = "ProjectRenderer";
    type->tp_alloc = PyType_GenericAlloc;
    type->tp_free = PyObject_Del;
    type->tp_dealloc = deallocRenderer;
    // Plain Python attribute access, where the Project type has its own getAttribute and
    // setAttribute.
    type->tp_getattro = PyObject_GenericGetAttr;
    type->tp_setattro = PyObject_GenericSetAttr;
    type->tp_methods = s_rendererMethods;
    type->tp_new = newRenderer;
    type->tp_init = initRenderer;
}

// Takes ownership of renderer, on failure too, so the caller must not use or delete it after a
// null result. It bypasses newRenderer: the caller has already loaded the textures and set the
// options.
PyObject *wrapRenderer(ProjectRenderer *renderer)
{
    PyTypeObject *type = wrapperType(WrapperType::ProjectRenderer);
    // A type that was not readied may lack slots it would inherit, so nothing is allocated from
    // it.
    PyObject *self = (type->tp_flags & Py_TPFLAGS_READY) ? type->tp_alloc(type, 0) : nullptr;
    if (!self) {
        // A failed allocation has already set MemoryError, which is kept; only the unready type
        // needs a message of its own.
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "The type ProjectRenderer is not ready");
        // The renderer is deleted directly here, not handed over as in deallocRenderer, so this
        // must be called on the GL thread.
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        delete renderer;
        return nullptr;
    }
    asRendererObject(self)->renderer = renderer;
    return self;
}

} // namespace Python
} // namespace Prax
