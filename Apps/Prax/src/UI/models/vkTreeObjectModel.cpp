#include "UI/models/vkTreeObjectModel.h"

#include "UI/common/vkIcons.h"
#include "UI/controller/vkProjectController.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/vkLight.h"
#include "Model/vkLook.h"
#include "Model/vkMaterial.h"
#include "Model/vkPart.h"
#include "Model/vkPartGroup.h"
#include "Model/vkZarnObject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <QCoreApplication>
#include <QUndoStack>

namespace Prax {

namespace TreeModelSupport {

namespace {

QString nameLabel()
{
    return QCoreApplication::translate("Prax::ProjectController", "Name");
}

} // namespace

void connectController(ProjectController *controller, TreeObjectModelBase *model)
{
    if (controller)
        QObject::connect(controller, &ProjectController::propertyChanged, model, &TreeObjectModelBase::onPropertyChanged);
}

void renameObject(ProjectController *controller, const ObjectSP &target, const QString &name)
{
    controller->setObjectProperty({target}, QStringLiteral("name"), nameLabel(), name, false, nullptr);
}

QString renameText()
{
    return QCoreApplication::translate("Prax::ProjectController", "Change %1").arg(nameLabel());
}

void pushCommand(ProjectController *controller, QUndoCommand *command)
{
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

QIcon decoration(const ZarnObject *object, bool isItem)
{
    QIcon icon;
    {
        Vostrek::OpenGL::ScopedGLContext scope(sharedGLWidget());
        icon = object->thumbnail();
    }
    return icon.isNull() && !isItem ? folderIcon() : icon;
}

QIcon folderIcon()
{
    return makeIcon(QStringLiteral("icons:folderNew.png"), QPalette::WindowText);
}

} // namespace TreeModelSupport

// Every instance compiles here, with the complete object classes.
template class TreeObjectModel<LookSP, ZarnObjectSP>;
template class TreeObjectModel<MaterialSP, ZarnObjectSP>;
template class TreeObjectModel<PartSP, PartGroupSP>;
template class TreeObjectModel<LightSP, LightSP>;

} // namespace Prax
