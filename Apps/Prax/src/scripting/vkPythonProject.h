#pragma once

#include <Python.h>

#include "Model/objects/vkModelFwd.h"

#include <QString>
#include <QStringList>

namespace Prax {
namespace Python {

// Fills the type object of Project: a model wrapper (ModelObject) over a
// Prax::Project that a script opens from a project file, with the methods
// that make renderers, looks and textures.
void setUpProjectType(PyTypeObject *type);

// Lets the texture manager load the project's pass images of its current
// view and frame and the textures that have no image yet, with the shared
// GL context current; the texts of the failures are appended to errors.
void loadProjectTextures(Project *project, QStringList *errors);

// The document of its project file ("Assets.xml", "Project.xml") whose
// read failed when a script opened project; empty when the read went well
// or the project was not opened by a script.
QString failedDocument(const Project *project);

// A PyArg_Parse "O&" converter: a Project wrapper into a
// QSharedPointer<Project>; TypeError "Expected Project object" otherwise.
int projectConverter(PyObject *object, void *project);
// The same, with None giving a null handle.
int optionalProjectConverter(PyObject *object, void *project);

} // namespace Python
} // namespace Prax
