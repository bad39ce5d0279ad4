#pragma once

// The drag formats of the application's own drag data. The data never
// leaves the process: receivers read the dragged objects from the drag data
// object itself, and the custom formats carry no bytes.
namespace Prax {

// Listed by every model, carried by no drag.
inline constexpr char kMimeTypeTavrine[] = "application/x.tavrine";
// First format of every tree drag; the panels' views move rows by it.
inline constexpr char kMimeTypeTreeNode[] = "application/x.tavrine.treenode";

inline constexpr char kMimeTypeLooks[] = "application/x.tavrine.looks";
inline constexpr char kMimeTypeMaterials[] = "application/x.tavrine.materials";
inline constexpr char kMimeTypeParts[] = "application/x.tavrine.parts";
inline constexpr char kMimeTypeLights[] = "application/x.tavrine.lights";
inline constexpr char kMimeTypeFilters[] = "application/x.tavrine.filters";
inline constexpr char kMimeTypeSwatches[] = "application/x.tavrine.swatches";
inline constexpr char kMimeTypeTextures[] = "application/x.tavrine.textures";

} // namespace Prax
