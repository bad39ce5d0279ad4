/*
 * Provides the tree model's rename text and row icons, and compiles the model template for looks,
 * materials, parts and lights.
 */
#include "UI/models/vkTreeObjectModel.h"

#include "UI/common/vkIcons.h"
#include "UI/common/vkSharedGLWidget.h"

#include "Model/looks/vkLook.h"
#include "Model/objects/vkLight.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkPart.h"
#include "Model/objects/vkPartGroup.h"
#include "Model/objects/vkZarnObject.h"
#include "OpenGL/vkScopedGLContext.h"

#include <QCoreApplication>

namespace Prax {

namespace TreeModelSupport {

namespace {

QString nameLabel()
{
    return QCoreApplication::translate("Prax::ProjectController", "Name");
}

} // namespace

QString renameText()
{
    return QCoreApplication::translate("Prax::ProjectController", "Change %1").arg(nameLabel());
}

// The object must not be null: it is dereferenced unchecked, and data() handles rows without an
// object before calling.
QIcon decoration(const ZarnObject *object, bool isItem)
{
    QIcon icon;
    {
        // The inner block limits the GL scope to the thumbnail call, so it ends before the icon is
        // tested.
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
// Each extern template line in the header needs its match here, or the linker finds no definition.
template class TreeObjectModel<MaterialSP, ZarnObjectSP>;
template class TreeObjectModel<PartSP, PartGroupSP>;
template class TreeObjectModel<LightSP, LightSP>;

} // namespace Prax
