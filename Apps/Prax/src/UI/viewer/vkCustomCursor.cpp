/*
 * Hands out cursors from a static table indexed by the enum value, building each from its image on
 * the first request and returning the stored one afterwards.
 */
#include "UI/viewer/vkCustomCursor.h"

#include <QDir>
#include <QPixmap>
#include <QString>

namespace Vostrek {
namespace UI {

namespace {

struct CursorEntry {
    const char *image;
    int hotX;
    int hotY;
    bool loaded;
    QCursor cursor;
};

const int kCursorCount = 10;

} // namespace

QCursor customCursor(CustomCursor kind)
{
    // The rows must stay in the order of the CustomCursor values, since kind is the index:
    // CursorZoom = 4 picks the fifth row. The two numbers are the hot spot in the image.
    static CursorEntry s_cursors[kCursorCount] = {
        {"cursors:CursorCross.png", 9, 9, false, QCursor()},
        {"cursors:CursorMove.png", 12, 12, false, QCursor()},
        {"cursors:CursorMoveDuplicate.png", 12, 12, false, QCursor()},
        {"cursors:CursorSizeAll.png", 12, 12, false, QCursor()},
        {"cursors:CursorZoom.png", 9, 9, false, QCursor()},
        {"cursors:CursorTranslate.png", 12, 12, false, QCursor()},
        {"cursors:CursorRotateNE.png", 9, 6, false, QCursor()},
        {"cursors:CursorRotateNW.png", 6, 9, false, QCursor()},
        {"cursors:CursorRotateSW.png", 6, 9, false, QCursor()},
        {"cursors:CursorRotateSE.png", 9, 9, false, QCursor()},
    };
    if (int(kind) < 0 || int(kind) >= kCursorCount)
        return QCursor(Qt::ArrowCursor);
    // Start-up sets the search path; a program or test that skipped it
    // still finds the built-in images.
    if (QDir::searchPaths(QStringLiteral("cursors")).isEmpty())
        QDir::addSearchPath(QStringLiteral("cursors"), QStringLiteral(":/Resources/Cursors"));
    CursorEntry &entry = s_cursors[int(kind)];
    if (!entry.loaded) {
        entry.cursor = QCursor(QPixmap(QString::fromLatin1(entry.image)), entry.hotX, entry.hotY);
        // Set whether or not the image was found, so a failed load is not repeated. The search
        // path must therefore exist before this point.
        entry.loaded = true;
    }
    return entry.cursor;
}

} // namespace UI
} // namespace Vostrek
