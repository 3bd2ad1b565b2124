/*
 * Fixes the area to paint and fills it at once, in the constructor; without a painter or device
 * the given rectangle is kept as it is and nothing is filled.
 */
#include "CVEYMemDC.h"

#include <QPagedPaintDevice>

CVEYMemDC::CVEYMemDC(QPainter* target, const QRect& rect)
    : m_target(target)
    , m_rect(rect)
{
    QPaintDevice* device = target ? target->device() : nullptr;
    if (!device)
        return;
    // Printers and PDF writers are the paged devices.
    m_printing = dynamic_cast<QPagedPaintDevice*>(device) != nullptr;
    if (m_rect.isNull()) {
        if (target->hasClipping())
            m_rect = target->clipBoundingRect().toAlignedRect();
        else
            m_rect = target->window();
    }
    target->fillRect(m_rect, target->background());
}
