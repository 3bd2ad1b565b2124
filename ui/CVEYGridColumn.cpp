/*
 * Converts a column's width between pixels and per cent of its owner's width, which is read afresh
 * on each call, so a per-cent column follows the owner's resizing.
 */
#include "CVEYGridColumn.h"

#include <QAbstractScrollArea>

int CVEYGridColumn::OwnerWidth() const
{
    if (!m_owner)
        return 0;
    // A grid's client area is its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(m_owner.data()))
        return area->viewport()->width();
    return m_owner->width();
}

void CVEYGridColumn::SetWidth(int width, int mode)
{
    if (mode == 0 || mode == 1) {
        m_width = width;
        m_widthMode = mode;
        return;
    }
    if (mode != 2)
        return;
    if (m_widthMode == 1) {
        const int client = OwnerWidth();
        // Integer division drops the fraction: 125 pixels of 400 store 31 per cent, which GetWidth
        // turns back into 124.
        if (client > 0)
            m_width = width * 100 / client;
    } else {
        m_width = width;
    }
}

int CVEYGridColumn::GetWidth(bool stored) const
{
    if (stored || m_widthMode == 0)
        return m_width;
    if (!m_owner)
        return 0;
    return OwnerWidth() * m_width / 100;
}
