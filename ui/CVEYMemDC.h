#pragma once
// Painting target of the custom-drawn grids. Qt paints widgets double-buffered already, so what is left
// of the off-screen context is its set-up: the area being painted (the given rectangle, else the clip
// region's bounds, else the whole device) filled with the painter's background before drawing, and
// whether the target is a printer, so that one drawing routine serves the screen and the printer.

#include <QPainter>
#include <QRect>

class CVEYMemDC {
public:
    explicit CVEYMemDC(QPainter* target, const QRect& rect = QRect());

    QPainter* operator->() const { return m_target; }
    QPainter& Painter() const { return *m_target; }
    // The area covered, in the painter's logical coordinates.
    const QRect& Rect() const { return m_rect; }
    // True on a printer or PDF device (nothing is buffered there either).
    bool IsPrinting() const { return m_printing; }

private:
    QPainter* m_target;
    QRect m_rect;
    bool m_printing = false;
};
