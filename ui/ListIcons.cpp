/*
 * Rebuilds an icon list from fixed resource ids, whose order decides each icon's index.
 */
#include "ListIcons.h"

#include "VeyResources.h"

void LoadListIcons(QList<QIcon>& icons, bool ninth)
{
    icons.clear();
    for (int id : {212, 211, 210, 206, 214, 220, 209, 460})
        icons.append(VeyResources::Icon(id));
    if (ninth)
        icons.append(VeyResources::Icon(482));
}
