#pragma once

#include <Python.h>

namespace Prax {

class ProjectRenderer;

namespace Python {

// The layout of ProjectRenderer: the Python object header and the renderer,
// owned by the wrapper and deleted with the shared GL context current.
struct RendererObject
{
    PyObject_HEAD
    ProjectRenderer *renderer;
};

void setUpRendererType(PyTypeObject *type);

// A new ProjectRenderer wrapper that owns the renderer; null with a Python
// error when allocation fails (the renderer is then deleted).
PyObject *wrapRenderer(ProjectRenderer *renderer);

} // namespace Python
} // namespace Prax
