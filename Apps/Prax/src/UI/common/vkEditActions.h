#pragma once

class QAction;

namespace Prax {

// The edit menu's Delete and Duplicate, which the active panel or editor
// takes over. Looked up until found: they exist only when the application
// runs with its interface, so a caller skips a null one. GUI thread.
QAction *editDeleteAction();
QAction *editDuplicateAction();

} // namespace Prax
