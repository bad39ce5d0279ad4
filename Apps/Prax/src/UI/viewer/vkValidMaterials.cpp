/*
 * Narrows the given list to a set by intersecting it with each part's materials, then walks the
 * list again, because a QSet keeps no order.
 */
#include "UI/viewer/vkValidMaterials.h"

#include "Model/objects/vkPart.h"

#include <QSet>

namespace Prax {

QVector<MaterialSP> commonValidMaterials(const QVector<MaterialSP> &materials, const QVector<PartSP> &parts)
{
    QSet<MaterialSP> valid;
    // Without this test an empty selection would leave the whole list valid.
    if (!parts.isEmpty()) {
        for (const MaterialSP &material : materials)
            valid.insert(material);
        for (const PartSP &part : parts) {
            QSet<MaterialSP> accepted;
            if (part) {
                for (const MaterialSP &material : part->validMaterials)
                    accepted.insert(material);
            }
            // A null part brings an empty set, which empties the result.
            valid &= accepted;
        }
    }

    QVector<MaterialSP> offered;
    for (const MaterialSP &material : materials) {
        if (valid.contains(material))
            offered.append(material);
    }
    return offered;
}

} // namespace Prax
