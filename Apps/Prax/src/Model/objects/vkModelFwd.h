#pragma once

#include <QMetaType>
#include <QSharedPointer>

// Class declarations and shared-pointer handles of the model. Model objects
// are made with new and owned by these handles; the last handle frees them.
namespace Prax {

class Object;
class ZarnObject;
class Look;
class Part;
class PartGroup;
class PartState;
class Light;
class LightState;
class Material;
class Texture;
class Swatch;
class Filter;
class Effect;
class View;
class RenderSettings;
class Project;
class IProject;
template <class T, class G>
class TreeObjectNode;

using ObjectSP = QSharedPointer<Object>;
using ZarnObjectSP = QSharedPointer<ZarnObject>;
using LookSP = QSharedPointer<Look>;
using PartSP = QSharedPointer<Part>;
using PartGroupSP = QSharedPointer<PartGroup>;
using PartStateSP = QSharedPointer<PartState>;
using LightSP = QSharedPointer<Light>;
using LightStateSP = QSharedPointer<LightState>;
using MaterialSP = QSharedPointer<Material>;
using TextureSP = QSharedPointer<Texture>;
using SwatchSP = QSharedPointer<Swatch>;
using FilterSP = QSharedPointer<Filter>;
using EffectSP = QSharedPointer<Effect>;
using ViewSP = QSharedPointer<View>;
using RenderSettingsSP = QSharedPointer<RenderSettings>;

// Register each handle under its "Prax::...SP" name and return its type id.
// They need no complete class, so any file that sees only this header can
// put handles into QVariants; the executable finds the same ids by name.
int registerObjectSPMetaType();
// ZarnObjectSP travels as "Prax::NullGroup": the group rows of the looks and
// materials trees carry it, always null; "Prax::ZarnObjectSP" is an alias.
int registerZarnObjectSPMetaType();
int registerLookSPMetaType();
int registerPartSPMetaType();
int registerPartGroupSPMetaType();
int registerPartStateSPMetaType();
int registerLightSPMetaType();
int registerLightStateSPMetaType();
int registerMaterialSPMetaType();
int registerTextureSPMetaType();
int registerSwatchSPMetaType();
int registerFilterSPMetaType();
int registerEffectSPMetaType();
int registerViewSPMetaType();
int registerRenderSettingsSPMetaType();

} // namespace Prax

// Q_DECLARE_METATYPE would need the complete class (Qt checks whether it is
// a QObject); the handles are registered through the functions above.
#define VK_DECLARE_HANDLE_METATYPE(HANDLE, REGISTER)                                      \
    template <>                                                                          \
    struct QMetaTypeId<Prax::HANDLE>                                                     \
    {                                                                                    \
        enum { Defined = 1 };                                                            \
        static int qt_metatype_id()                                                      \
        {                                                                                \
            static const int s_id = Prax::REGISTER();                                    \
            return s_id;                                                                 \
        }                                                                                \
    };

VK_DECLARE_HANDLE_METATYPE(ObjectSP, registerObjectSPMetaType)
VK_DECLARE_HANDLE_METATYPE(ZarnObjectSP, registerZarnObjectSPMetaType)
VK_DECLARE_HANDLE_METATYPE(LookSP, registerLookSPMetaType)
VK_DECLARE_HANDLE_METATYPE(PartSP, registerPartSPMetaType)
VK_DECLARE_HANDLE_METATYPE(PartGroupSP, registerPartGroupSPMetaType)
VK_DECLARE_HANDLE_METATYPE(PartStateSP, registerPartStateSPMetaType)
VK_DECLARE_HANDLE_METATYPE(LightSP, registerLightSPMetaType)
VK_DECLARE_HANDLE_METATYPE(LightStateSP, registerLightStateSPMetaType)
VK_DECLARE_HANDLE_METATYPE(MaterialSP, registerMaterialSPMetaType)
VK_DECLARE_HANDLE_METATYPE(TextureSP, registerTextureSPMetaType)
VK_DECLARE_HANDLE_METATYPE(SwatchSP, registerSwatchSPMetaType)
VK_DECLARE_HANDLE_METATYPE(FilterSP, registerFilterSPMetaType)
VK_DECLARE_HANDLE_METATYPE(EffectSP, registerEffectSPMetaType)
VK_DECLARE_HANDLE_METATYPE(ViewSP, registerViewSPMetaType)
VK_DECLARE_HANDLE_METATYPE(RenderSettingsSP, registerRenderSettingsSPMetaType)

#undef VK_DECLARE_HANDLE_METATYPE
