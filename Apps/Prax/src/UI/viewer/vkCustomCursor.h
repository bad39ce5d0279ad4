#pragma once

#include <QCursor>

namespace Vostrek {
namespace UI {

enum CustomCursor {
    CursorCross = 0,
    CursorMove = 1,
    CursorMoveDuplicate = 2,
    CursorSizeAll = 3,
    CursorZoom = 4,
    CursorTranslate = 5,
    CursorRotateNE = 6,
    CursorRotateNW = 7,
    CursorRotateSW = 8,
    CursorRotateSE = 9
};

// The cursor of a kind, its image found through the resource search path
// "cursors". Each is loaded at its first request and kept until exit; an
// unknown kind gives the arrow. GUI thread only (QPixmap).
QCursor customCursor(CustomCursor kind);

} // namespace UI
} // namespace Vostrek
