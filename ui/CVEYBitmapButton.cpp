/*
 * Draws a picture on the style's own button bevel. Resource numbers are turned into pixmaps and go
 * through the same setter as pixmaps given directly. The normal picture decides everything:
 * without it both the size hint and the painting are those of a plain QPushButton, even if a
 * pressed or disabled picture was given.
 */
#include "CVEYBitmapButton.h"

#include "VeyResources.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CVEYBitmapButton::CVEYBitmapButton(QWidget* parent)
    : QPushButton(parent)
{
}

CVEYBitmapButton::CVEYBitmapButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
}

CVEYBitmapButton::~CVEYBitmapButton() = default;

void CVEYBitmapButton::LoadBitmaps(int normal, int pressed, int disabled)
{
    SetBitmaps(normal ? VeyResources::Bitmap(normal) : QPixmap(), pressed ? VeyResources::Bitmap(pressed) : QPixmap(),
               disabled ? VeyResources::Bitmap(disabled) : QPixmap());
}

void CVEYBitmapButton::SetBitmaps(const QPixmap& normal, const QPixmap& pressed, const QPixmap& disabled)
{
    m_normal = normal;
    m_pressed = pressed;
    m_disabled = disabled;
    // The size hint depends on the normal picture, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QPixmap CVEYBitmapButton::CurrentBitmap() const
{
    // Tested first, so the disabled picture wins over the pressed one.
    if (!isEnabled() && !m_disabled.isNull())
        return m_disabled;
    if (isDown() && !m_pressed.isNull())
        return m_pressed;
    return m_normal;
}

QSize CVEYBitmapButton::sizeHint() const
{
    if (m_normal.isNull())
        return QPushButton::sizeHint();
    // Leaves at least 4 pixels around the picture: 32 x 32 asks for 40 x 40 or more. Sizes are
    // device-independent, so a 64-pixel picture with ratio 2 counts as 32.
    return QPushButton::sizeHint().expandedTo(m_normal.deviceIndependentSize().toSize() + QSize(8, 8));
}

void CVEYBitmapButton::paintEvent(QPaintEvent* event)
{
    if (m_normal.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // With text and icon emptied the style has only the bevel to draw; the caption does not show
    // under the picture.
    opt.text.clear();
    opt.icon = QIcon();
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    const QPixmap pix = CurrentBitmap();
    const QSize s = pix.deviceIndependentSize().toSize();
    QPoint at((width() - s.width()) / 2, (height() - s.height()) / 2);
    // The shift makes a press visible even when the normal picture stands in for a missing pressed
    // one.
    if (isDown())
        at += QPoint(1, 1);
    p.drawPixmap(at, pix);
}
