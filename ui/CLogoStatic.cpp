/*
 * Fetches the picture once, at construction, and paints it unscaled from the top left corner.
 */
#include "CLogoStatic.h"

#include "CSplashWnd.h"
#include "VeyResources.h"

#include <QPainter>

CLogoStatic::CLogoStatic(QWidget* parent)
    : QWidget(parent)
    , m_picture(VeyResources::Bitmap(CSplashWnd::PictureId()))
{
}

void CLogoStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}
