/*
 * Forwards plain function calls to a ProjectController, so that a caller needs no more than a
 * pointer to it. The queries, the connection and the render and unsaved notices accept a null
 * controller and then return null or do nothing. Renaming, pushing a command and applying a name
 * use the pointer unchecked and need a live controller.
 */
#include "UI/models/vkControllerCalls.h"

#include "UI/controller/vkProjectController.h"

#include "Model/objects/vkTreeObjectModelBase.h"
#include "Model/project/vkProject.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace Prax {

namespace ControllerCalls {

QObject *asParent(ProjectController *controller)
{
    // The conversion to the base class needs the controller's full definition, which is included
    // here.
    return controller;
}

QUndoStack *undoStack(ProjectController *controller)
{
    return controller ? controller->undoStack : nullptr;
}

IProject *project(ProjectController *controller)
{
    return controller ? controller->project.data() : nullptr;
}

void connectPropertyChanged(ProjectController *controller, TreeObjectModelBase *model)
{
    // The model is the receiver, so the connection ends when either object is destroyed; a second
    // call would connect it twice.
    if (controller)
        QObject::connect(controller, &ProjectController::propertyChanged, model, &TreeObjectModelBase::onPropertyChanged);
}

void renameObject(ProjectController *controller, const ObjectSP &target, const QString &name)
{
    const QString label = QCoreApplication::translate("Prax::ProjectController", "Name");
    controller->setObjectProperty({target}, QStringLiteral("name"), label, name, false, nullptr);
}

void pushCommand(ProjectController *controller, QUndoCommand *command)
{
    // QUndoStack takes ownership of the command and runs its redo() within push().
    controller->undoStack->push(command);
}

void applyName(ProjectController *controller, Object *object, const QString &name)
{
    // The tree owns the node: the handle must never delete it.
    controller->applyObjectProperty(ObjectSP(object, [](Object *) {}), QStringLiteral("name"), name);
}

void renderProject(ProjectController *controller)
{
    if (controller)
        controller->renderProject();
}

void markUnsaved(ProjectController *controller)
{
    if (controller)
        controller->markUnsaved();
}

} // namespace ControllerCalls

} // namespace Prax
