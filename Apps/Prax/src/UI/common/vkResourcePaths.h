#pragma once

namespace Prax {

// Makes the "cursors:", "icons:" and "style:" prefixes find the pictures and
// style sheets compiled into the application. Needs no application object.
void installResourceSearchPaths();

} // namespace Prax
