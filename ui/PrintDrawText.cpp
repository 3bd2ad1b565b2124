#include "PrintDrawText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace VeyDT {

namespace {
// A single-line text shows its line ends as nothing, as DrawText does.
QString SingleLine(const QString& text)
{
    QString s = text;
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}
// Whether a word of the text is wider than the width: the word wrap would leave it whole, running past
// the cell's edge.
bool HasOverlongWord(const QFontMetricsF& fm, const QString& text, qreal width)
{
    int start = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text[i].isSpace();
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            if (fm.horizontalAdvance(text.mid(start, i - start)) > width)
                return true;
            start = -1;
        }
    }
    return false;
}

// The text laid out in lines of the width, broken at word boundaries and a word too wide for a line
// anywhere, lines apart as the word wrap sets them; returns the height. The layout was made with the
// font on the device (a font set later would be measured on the screen).
qreal LayOut(QTextLayout& layout, const QFont& font, QPaintDevice* device, const QString& text, qreal width, int flags)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(t);
    QTextOption option(Qt::Alignment(flags & Qt::AlignHorizontal_Mask));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = (device ? QFontMetricsF(font, device) : QFontMetricsF(font)).leading();
    qreal height = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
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
    const bool wrapped = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    if (wrapped && HasOverlongWord(QFontMetricsF(painter.font(), painter.device()), s, rect.width())) {
        painter.save();
        if (!(format & DT_NOCLIP))
            painter.setClipRect(rect, Qt::IntersectClip);
        QTextLayout layout(QString(), painter.font(), painter.device());
        LayOut(layout, painter.font(), painter.device(), s, rect.width(), QtFlags(format));
        layout.draw(&painter, rect.topLeft());
        painter.restore();
        return;
    }
    if (format & DT_NOCLIP) {
        painter.drawText(rect, QtFlags(format), s);
        return;
    }
    painter.save();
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
    if ((format & DT_WORDBREAK) && HasOverlongWord(fm, s, rect.width())) {
        QTextLayout layout(QString(), font, device);
        const qreal height = LayOut(layout, font, device, s, rect.width(), QtFlags(format));
        return QRectF(rect.left(), rect.top(), rect.width(), std::max(height, fm.height()));
    }
    if (format & DT_WORDBREAK) {
        flags |= Qt::TextWordWrap;
        const QRectF r = fm.boundingRect(QRectF(0, 0, rect.width(), 1e7), flags, s);
        return QRectF(rect.left(), rect.top(), rect.width(), std::max(r.height(), fm.height()));
    }
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e7, 1e7), flags, s);
    return QRectF(rect.left(), rect.top(), r.width(), std::max(r.height(), fm.height()));
}

} // namespace VeyDT
