#pragma once

#include <QRect>

class QWidget;

namespace Prax {

// The frame geometry that top-level windows share under "windowGeometry":
// the last window to save wins. GUI thread.

// The saved rectangle brought onto the available area: no larger than it,
// moved inside when it lies wholly outside, and never above its top.
QRect clampWindowGeometry(const QRect &saved, const QRect &available);

// Gives window's frame the saved rectangle, clamped to the first screen's
// available area. False, with the window untouched, when no valid
// rectangle is saved or there is no screen.
bool restoreWindowGeometry(QWidget *window);

void saveWindowGeometry(const QWidget *window);

} // namespace Prax
