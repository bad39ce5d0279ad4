#include "UI/models/vkTreeCommands.h"

#include "UI/controller/vkProjectController.h"

#include "Model/vkProject.h"

#include <QCoreApplication>

namespace Prax {

namespace TreeCommandSupport {

QUndoStack *undoStack(ProjectController *controller)
{
    return controller ? controller->undoStack : nullptr;
}

IProject *project(ProjectController *controller)
{
    return controller ? controller->project.data() : nullptr;
}

QString copyPattern()
{
    return QCoreApplication::translate("Prax::UndoDuplicateTreeItems", "%1 copy");
}

} // namespace TreeCommandSupport

} // namespace Prax
