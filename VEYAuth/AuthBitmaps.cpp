/*
 * Paints the login library's pictures in code at fixed pixel sizes, so no image files are loaded.
 * Banner paints its own gradient and then lays the result of Logo over it, and BannerLabel wraps
 * one of the two in a label. QPixmap needs a running GUI application, so none of this may be
 * called before one exists.
 */
#include "AuthBitmaps.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace AuthBitmaps {

QPixmap Logo()
{
    QPixmap pm(300, 74);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 300, 74);
    g.setColorAt(0, QColor(0x12, 0x3f, 0x73));
    g.setColorAt(1, QColor(0x2a, 0x6f, 0xb0));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(16, 0, 284, 74), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("VEY Lumetra"));
    return pm;
}

QPixmap Banner()
{
    QPixmap pm(800, 74);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 800, 0);
    g.setColorAt(0, QColor(0x2a, 0x6f, 0xb0));
    g.setColorAt(1, QColor(0xd8, 0xe6, 0xf3));
    p.fillRect(pm.rect(), g);
    p.drawPixmap(0, 0, Logo());
    return pm;
}

QPixmap MessageMark()
{
    QPixmap pm(25, 100);
    QPainter p(&pm);
    p.fillRect(pm.rect(), QColor(0xc6, 0x28, 0x28));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("!"));
    return pm;
}

QLabel* BannerLabel(bool wide, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(wide ? Banner() : Logo());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFixedHeight(74);
    label->setMinimumWidth(1);
    // An Ignored width keeps the 800-pixel pixmap from dictating the dialog's width; the layout
    // may shrink the label and the left-aligned picture loses its right end.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace AuthBitmaps
