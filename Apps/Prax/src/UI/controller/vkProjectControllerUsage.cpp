/*
 * Finds the textures and materials of a project that nothing counted here refers to. Each method
 * first gathers a set of what is in use, then walks the project's own vector and returns the rest
 * in that order, without null entries or repeats. Without a project both return an empty list.
 */
#include "UI/controller/vkProjectController.h"

#include "Model/effects/vkEffect.h"
#include "Model/looks/vkFilter.h"
#include "Model/looks/vkLook.h"
#include "Model/looks/vkPartState.h"
#include "Model/objects/vkMaterial.h"
#include "Model/objects/vkTexture.h"
#include "Model/project/vkProject.h"

#include <property/vkProperty.h>
#include <property/vkPropertyValueTypes.h>

#include <QSet>

namespace Prax {

QVector<TextureSP> ProjectController::unusedTextures() const
{
    if (!project)
        return QVector<TextureSP>();
    const QVector<TextureSP> &textures = project->m_textures;
    QSet<TextureSP> used;
    for (const MaterialSP &material : project->m_materials) {
        if (!material)
            continue;
        if (material->texture)
            used.insert(material->texture);
        if (material->decal)
            used.insert(material->decal);
    }
    for (const FilterSP &filter : project->m_filters) {
        if (!filter)
            continue;
        for (const EffectSP &effect : filter->effects) {
            if (!effect)
                continue;
            const QVector<Vostrek::PropertyUI::Property *> parameters = effect->properties();
            for (const Vostrek::PropertyUI::Property *parameter : parameters) {
                if (!parameter || parameter->type != Vostrek::PropertyUI::kPropertyTypeTexture)
                    continue;
                // The property value yields a file name and not a texture, so it has to be matched
                // against the project's textures.
                const QString file = effect->property(parameter->name).value<Vostrek::PropertyUI::TextureChoice>().name;
                // Only the first texture of a file is the one an effect reads.
                for (const TextureSP &texture : textures) {
                    if (texture && texture->filename == file) {
                        used.insert(texture);
                        break;
                    }
                }
            }
        }
    }

    QVector<TextureSP> unused;
    bool noneSkipped = false;
    for (const TextureSP &texture : textures) {
        if (!texture || used.contains(texture) || unused.contains(texture))
            continue;
        // The first unused texture named None is left out of the result; one in use was already
        // passed over above and does not set the flag. With None, Wood, None all unused, the
        // result is Wood and the second None.
        if (!noneSkipped && texture->name == QLatin1String("None")) {
            noneSkipped = true;
            continue;
        }
        unused.append(texture);
    }
    return unused;
}

QVector<MaterialSP> ProjectController::unusedMaterials() const
{
    if (!project)
        return QVector<MaterialSP>();
    QSet<MaterialSP> used;
    auto collect = [&used](const LookSP &look) {
        if (!look)
            return;
        for (const PartStateSP &state : look->partStates) {
            if (state && state->material)
                used.insert(state->material);
        }
    };
    for (const LookSP &look : project->m_looks)
        collect(look);
    // The working look is read as well, so a material that only its part states show still counts
    // as used. The set makes it harmless if the project's looks already include it.
    collect(project->workingLook());

    QVector<MaterialSP> unused;
    for (const MaterialSP &material : project->m_materials) {
        if (material && !used.contains(material) && !unused.contains(material))
            unused.append(material);
    }
    return unused;
}

} // namespace Prax
