/*
 * Draws a check box with fixed pixel geometry, while QCheckBox keeps the state, the clicks and the
 * signals. The box position follows from the text side, and the inner square, focus frame and
 * check mark are all placed from it. Painting works in layers: background, sunken edge, text,
 * focus or disabled fill, check mark. Their order matters, since each fill covers what lies below
 * it. Focus and hover changes ask for a repaint.
 */
#include "CVEYCheckBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CVEYCheckBox::CVEYCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
}

CVEYCheckBox::CVEYCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
{
}

CVEYCheckBox::~CVEYCheckBox() = default;

void CVEYCheckBox::SetCheck(int state, bool redraw)
{
    // setChecked emits toggled when the state changes, so connected slots run here too, but
    // clicked is not emitted.
    setChecked(state == 1 || state == 2);
    if (redraw)
        update();
}

void CVEYCheckBox::SetToolTipText(const QString& text)
{
    // Only a null string is ignored; an empty one that is not null goes on and clears the tooltip.
    if (text.isNull())
        return;
    setToolTip(text);
}

void CVEYCheckBox::SetLeftText(bool left)
{
    m_leftText = left;
    update();
}

QRect CVEYCheckBox::BoxRect() const
{
    // Both values leave 3 pixels outside the box for the focus frame. With the text at the left
    // and a width of 100, the box covers columns 84 to 96 and the frame 81 to 99.
    const int x = m_leftText ? width() - 16 : 3;
    const int y = height() / 2;
    // A QRect made from two points includes both, hence the (1, 1) taken off: for a height of 20
    // the rows are 4 to 16, which is 13.
    return QRect(QPoint(x, y - 6), QPoint(x + 13, y + 7) - QPoint(1, 1));
}

QColor CVEYCheckBox::InnerColor() const
{
    if (hasFocus())
        return QColor(255, 255, 0);
    if (!isEnabled())
        return palette().color(QPalette::Button);
    return QColor(255, 255, 255);
}

QSize CVEYCheckBox::sizeHint() const
{
    const QFontMetrics fm(font());
    // Margin 3, box 13, gap 3, text, then 4 spare: a text 50 wide asks for 73. The 6 added to the
    // height make at least 19, just the height of the focus frame.
    return QSize(3 + 13 + 3 + fm.horizontalAdvance(text()) + 4, qMax(fm.height(), 13) + 6);
}

QSize CVEYCheckBox::minimumSizeHint() const
{
    return sizeHint();
}

bool CVEYCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void CVEYCheckBox::enterEvent(QEnterEvent* e)
{
    m_hover = true;
    update();
    QCheckBox::enterEvent(e);
}

void CVEYCheckBox::leaveEvent(QEvent* e)
{
    m_hover = false;
    update();
    QCheckBox::leaveEvent(e);
}

void CVEYCheckBox::focusInEvent(QFocusEvent* e)
{
    QCheckBox::focusInEvent(e);
    update();
}

void CVEYCheckBox::focusOutEvent(QFocusEvent* e)
{
    QCheckBox::focusOutEvent(e);
    update();
}

void CVEYCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const QRect box = BoxRect();
    const int x = box.left();
    const int y = height() / 2;
    // 9 x 9 pixels, set 2 inside the box so that the fills leave the edge lines alone.
    const QRect inner(QPoint(x + 2, y - 4), QPoint(x + 11, y + 5) - QPoint(1, 1));
    const QRect focusFrame(QPoint(x - 3, y - 9), QPoint(x + 16, y + 10) - QPoint(1, 1));

    // Sunken edge: dark above and left, light below and right.
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1));
    p.drawLine(box.topLeft() + QPoint(1, 1), box.bottomLeft() + QPoint(1, -1));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());

    auto focusRect = [&](const QRect& r) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = r;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    };
    // While pressed, the square is not whitened and shows the button colour, unless the focus fill
    // further down covers it.
    if (isDown())
        focusRect(focusFrame);
    else
        p.fillRect(inner, Qt::white);

    p.setPen(isEnabled() ? pal.color(QPalette::Active, QPalette::WindowText)
                         : pal.color(QPalette::Disabled, QPalette::WindowText));
    if (m_leftText) {
        // Ends the text one pixel before the box, which starts at width() - 16.
        const QRect r = rect().adjusted(0, 0, -17, 0);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    } else {
        const QRect r = rect().adjusted(box.left() + 13 + 3, 0, 0, 0);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    }

    if (hasFocus()) {
        focusRect(focusFrame);
        // Has to come before the check mark, which it would otherwise paint over.
        p.fillRect(inner, InnerColor());
    } else if (!isEnabled()) {
        p.fillRect(inner, InnerColor());
    }

    if (isChecked()) {
        p.setPen(QPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText), 0));
        const QPoint lt = inner.topLeft();
        // The same stroke three times, each one pixel lower. It runs from (1, 3) over (3, 5) to
        // (8, 0) and ends with (1, 5), (3, 7), (8, 2), so it stays within the 9 x 9 square.
        for (int d = 0; d < 3; ++d) {
            const QPoint pts[3] = {lt + QPoint(1, 3 + d), lt + QPoint(3, 5 + d), lt + QPoint(8, 0 + d)};
            p.drawPolyline(pts, 3);
        }
    }
}
