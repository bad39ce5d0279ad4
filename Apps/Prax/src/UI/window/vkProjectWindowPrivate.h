#pragma once

class QAction;

namespace Prax {

// What the window's command set-up shares with the slots that read its
// actions back.
namespace ProjectWindowCommands {

constexpr char kShowOverlaysId[] = "vostrek.application.showOverlays";
constexpr char kShowAlphaId[] = "vostrek.application.showAlpha";
constexpr char kShowDiffuseId[] = "vostrek.application.showDiffuse";
constexpr char kShowSurfaceIdId[] = "vostrek.application.showSurfaceID";

// The registered action of identifier, null when there is none.
QAction *registeredAction(const char *identifier);
// Sets a check mark without running the slot bound to the action.
void setCheckedQuietly(QAction *action, bool checked);

} // namespace ProjectWindowCommands

} // namespace Prax
