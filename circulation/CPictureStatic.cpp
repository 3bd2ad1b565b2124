/*
 * Loads a strip by path or by id and paints the cell that SetImage chose; loading asks for no
 * repaint itself, SetImage does.
 */
#include "CPictureStatic.h"

#include "ui/VeyResources.h"

#include <QPainter>

CPictureStatic::CPictureStatic(QWidget* parent)
    : QLabel(parent)
{
}

int CPictureStatic::LoadBitmapResource(const QString& resource)
{
    // The old strip is dropped first, so after a failed load nothing is painted.
    m_strip = QPixmap();
    m_resource.clear();
    QPixmap p(resource);
    if (p.isNull())
        return -1;
    m_strip = p;
    m_resource = resource;
    return p.width();
}

int CPictureStatic::LoadBitmapResource(int id)
{
    m_strip = QPixmap();
    m_resource.clear();
    const QPixmap p = VeyResources::Bitmap(id);
    if (p.isNull())
        return -1;
    m_strip = p;
    m_resource = QString::number(id);
    return p.width();
}

void CPictureStatic::SetImage(int index)
{
    m_index = index;
    update();
}

void CPictureStatic::paintEvent(QPaintEvent*)
{
    if (m_index < 0 || m_strip.isNull())
        return;
    QPainter painter(this);
    // Cell 3 is cut from x = 96.
    painter.drawPixmap(QPoint(0, 0), m_strip, QRect(m_index * 32, 0, 32, 32));
}
