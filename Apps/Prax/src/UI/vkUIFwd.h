#pragma once

#include <QPointer>
#include <QSharedPointer>

// Class declarations of the application's UI layer. Windows and panels that
// may die first are held in QPointer; shared objects in SP aliases.
namespace Prax {

class ApplicationController;
class ProgressListener;
class ProjectController;
class ProjectWindow;

} // namespace Prax

namespace Vostrek {
namespace UI {

class ActionConnectionList;
class ActionManager;
class IActionTarget;

} // namespace UI
} // namespace Vostrek
