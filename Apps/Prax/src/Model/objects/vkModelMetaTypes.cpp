/*
 * Gives the model's shared-pointer handles their Qt type ids, so that QVariants can carry them
 * while the classes behind them stay incomplete. The metatype specialisations in the header call a
 * function here on first use and cache its id in a local static. The functions share one template,
 * which hands Qt the handle's size and life-cycle functions under a fixed name.
 */
#include "Model/objects/vkModelFwd.h"

#include <QByteArray>

namespace Prax {

namespace {

// Copying and destroying a QSharedPointer never needs the pointee's class,
// so the handle is registered by its own size and life-cycle functions.
template <class Handle>
int registerHandle(const char *name)
{
    using Helper = QtMetaTypePrivate::QMetaTypeFunctionHelper<Handle>;
    // Qt takes the name as it stands, so it must already be in normalized form, without stray
    // spaces. The last argument is the meta-object, which an incomplete class cannot supply.
    return QMetaType::registerNormalizedType(
        QByteArray(name), Helper::Destruct, Helper::Construct, int(sizeof(Handle)),
        QMetaType::TypeFlags(QMetaType::NeedsConstruction | QMetaType::NeedsDestruction | QMetaType::MovableType),
        nullptr);
}

} // namespace

int registerObjectSPMetaType() { return registerHandle<ObjectSP>("Prax::ObjectSP"); }
int registerZarnObjectSPMetaType()
{
    // This name is the one QMetaType::typeName reports for the id. The typedef only adds a second
    // name for lookups and needs the id first.
    const int id = registerHandle<ZarnObjectSP>("Prax::NullGroup");
    QMetaType::registerNormalizedTypedef(QByteArray("Prax::ZarnObjectSP"), id);
    return id;
}
int registerLookSPMetaType() { return registerHandle<LookSP>("Prax::LookSP"); }
int registerPartSPMetaType() { return registerHandle<PartSP>("Prax::PartSP"); }
int registerPartGroupSPMetaType() { return registerHandle<PartGroupSP>("Prax::PartGroupSP"); }
int registerPartStateSPMetaType() { return registerHandle<PartStateSP>("Prax::PartStateSP"); }
int registerLightSPMetaType() { return registerHandle<LightSP>("Prax::LightSP"); }
int registerLightStateSPMetaType() { return registerHandle<LightStateSP>("Prax::LightStateSP"); }
int registerMaterialSPMetaType() { return registerHandle<MaterialSP>("Prax::MaterialSP"); }
int registerTextureSPMetaType() { return registerHandle<TextureSP>("Prax::TextureSP"); }
int registerSwatchSPMetaType() { return registerHandle<SwatchSP>("Prax::SwatchSP"); }
int registerFilterSPMetaType() { return registerHandle<FilterSP>("Prax::FilterSP"); }
int registerEffectSPMetaType() { return registerHandle<EffectSP>("Prax::EffectSP"); }
int registerViewSPMetaType() { return registerHandle<ViewSP>("Prax::ViewSP"); }
int registerRenderSettingsSPMetaType() { return registerHandle<RenderSettingsSP>("Prax::RenderSettingsSP"); }

} // namespace Prax
