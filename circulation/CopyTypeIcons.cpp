/*
 * Refills a column's icons with an identity map: value 0 gives icon 212, value 8 gives 482.
 * Clearing first prevents duplicates.
 */
#include "CopyTypeIcons.h"

#include "ui/CVEYGridColumn.h"
#include "ui/VeyResources.h"

void SetCopyTypeIcons(CVEYGridColumn& column)
{
    static const int kTypeIcons[] = {212, 211, 210, 206, 214, 220, 209, 460, 482};
    column.m_icons.clear();
    column.m_iconMap.clear();
    int i = 0;
    for (int icon : kTypeIcons) {
        column.m_icons.append(VeyResources::Icon(icon));
        column.m_iconMap.insert(i, i);
        ++i;
    }
}
