/*
 * Each paint fills the widget white, then passes the painter to m_drawPreview if one is set.
 */
#include "CVEYColorStatic.h"

#include <QPainter>

CVEYColorStatic::CVEYColorStatic(QWidget* parent)
    : QWidget(parent)
{
}

void CVEYColorStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_drawPreview)
        m_drawPreview(p, rect());
}
