#pragma once

#include <QModelIndex>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace Prax {

// A small round button drawn at the right edge of a panel row, a grid tile
// or a grid group header (lock, mute, solo, collapse). Holds no state of its
// own beyond its place; it reads everything else from the index on every
// call. Always held through a QSharedPointer. GUI thread only.
class GenericPanelButton
{
public:
    // position: the place counted from the row's right edge, 0 rightmost.
    explicit GenericPanelButton(int position);
    virtual ~GenericPanelButton();

    GenericPanelButton(const GenericPanelButton &) = delete;
    GenericPanelButton &operator=(const GenericPanelButton &) = delete;

    // alternate: the Alt key was held.
    virtual void clicked(bool alternate, const QModelIndex &index) = 0;
    // A button that is not visible at an index is neither drawn, nor hit,
    // nor asked for a tool tip there.
    virtual bool isVisible(const QModelIndex &index) const;
    virtual const QString &toolTip(const QModelIndex &index) const = 0;
    // The glyph over the disc.
    virtual void paintContents(QPainter *painter, const QRect &buttonRect, const QModelIndex &index) const = 0;

    // Draws the disc and the glyph; leaves the painter changed (the callers
    // save and restore around all buttons of a row).
    void paint(QPainter *painter, const QRect &itemRect, const QModelIndex &index) const;
    QRect buttonRect(const QRect &itemRect) const;

    static int spacing() { return 20; }
    static int width() { return 14; }
    static int height() { return 14; }
    static QSize size() { return QSize(width(), height()); }

    const int position;
};

} // namespace Prax
