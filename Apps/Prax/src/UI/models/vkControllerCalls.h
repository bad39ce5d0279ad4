#pragma once

#include "Model/objects/vkModelFwd.h"
#include "UI/common/vkUIFwd.h"

#include <QString>

class QObject;
class QUndoCommand;
class QUndoStack;

namespace Prax {

class TreeObjectModelBase;

// Everything the item models and their tree commands ask of the project
// controller. The models sit below the controller and hold it by pointer
// only; these are defined in the controller's folder, the one place that
// sees both sides.
namespace ControllerCalls {

// The controller as the QObject parent of the models it owns.
QObject *asParent(ProjectController *controller);
// The controller's undo stack; null without a controller.
QUndoStack *undoStack(ProjectController *controller);
// The controller's project, which names and numbers duplicates; null
// without a controller.
IProject *project(ProjectController *controller);
// Passes the controller's propertyChanged on to the model; nothing without
// a controller.
void connectPropertyChanged(ProjectController *controller, TreeObjectModelBase *model);
// Pushes the controller's undoable "name" change ("Change Name") on target.
void renameObject(ProjectController *controller, const ObjectSP &target, const QString &name);
void pushCommand(ProjectController *controller, QUndoCommand *command);
// Sets "name" on an object the caller does not own (a tree node) through the
// controller, which announces it, then runs the render step.
void applyName(ProjectController *controller, Object *object, const QString &name);
// Nothing without a controller.
void renderProject(ProjectController *controller);
// The controller's mark for a saved change no undo step stands for;
// nothing without a controller.
void markUnsaved(ProjectController *controller);

} // namespace ControllerCalls

} // namespace Prax
