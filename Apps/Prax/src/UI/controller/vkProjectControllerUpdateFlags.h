#pragma once

// Shared by the project controller's source files.

namespace Prax {

// The update flags of updateParts and updateLights.
const int kUpdateLocks = 1;
const int kUpdateEnabled = 2;
const int kUpdateGroupThumbnails = 4;
const int kUpdateMaterials = 8;
const int kKeepGroupThumbnails = 16;
const int kUpdateColors = 4;

} // namespace Prax
