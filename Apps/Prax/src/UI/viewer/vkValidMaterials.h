#pragma once

#include "Model/objects/vkModelFwd.h"

#include <QVector>

namespace Prax {

// The materials of the list that every one of the parts accepts, in the
// list's order: what the material picker offers for a selection. No parts,
// a null part or a part without valid materials give none.
QVector<MaterialSP> commonValidMaterials(const QVector<MaterialSP> &materials, const QVector<PartSP> &parts);

} // namespace Prax
