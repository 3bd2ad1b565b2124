/*
 * Draws and measures text with Qt from DrawText format bits. DrawText and CalcRect prepare the
 * line ends in the same way, so a measured text matches the drawn one; QtFlags translates the bits
 * for drawing, while CalcRect builds its own flags because alignment does not affect the size.
 */
#include "PrintDrawText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace VeyDT {

namespace {
// A single-line text shows its line ends as nothing, as DrawText does.
QString SingleLine(const QString& text)
{
    QString s = text;
    // Removing the carriage return first makes "a\r\nb" come out as "a b" with one space.
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
} // namespace

int QtFlags(int format)
{
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical placement counts for single lines only; other texts start at the top. Format 0x25
    // gives AlignHCenter with AlignVCenter, while 0x05, lacking the single-line bit, gives
    // AlignHCenter with AlignTop.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    return flags;
}

void DrawText(QPainter& painter, const QRectF& rect, const QString& text, int format)
{
    const QString s = (format & DT_SINGLELINE) ? SingleLine(text) : QString(text).remove(QLatin1Char('\r'));
    if (format & DT_NOCLIP) {
        painter.drawText(rect, QtFlags(format), s);
        return;
    }
    painter.save();
    // Intersecting keeps a clip the caller has already set in force; restore then brings that clip
    // back.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawText(rect, QtFlags(format), s);
    painter.restore();
}

QRectF CalcRect(const QFont& font, QPaintDevice* device, const QRectF& rect, const QString& text, int format)
{
    const QFontMetricsF fm = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
    if (format & DT_SINGLELINE) {
        const QString s = SingleLine(text);
        return QRectF(rect.left(), rect.top(), fm.horizontalAdvance(s), fm.height());
    }
    const QString s = QString(text).remove(QLatin1Char('\r'));
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (format & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
        // The height of 1e7 stands for no limit. Three wrapped lines of 15 in a rectangle 200 wide
        // give 200 by 45.
        const QRectF r = fm.boundingRect(QRectF(0, 0, rect.width(), 1e7), flags, s);
        // An empty text still takes the height of one line.
        return QRectF(rect.left(), rect.top(), rect.width(), std::max(r.height(), fm.height()));
    }
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e7, 1e7), flags, s);
    return QRectF(rect.left(), rect.top(), r.width(), std::max(r.height(), fm.height()));
}

} // namespace VeyDT
