#pragma once
#include <QIcon>
#include <QList>

// Fills a grid column's icon list with the icons of the document kinds: index k holds the icon of kind
// k + 1 (lists compute it as OPIS_TYP / 10 - 1); with ninth, index 8 holds the icon shown for type 71.
// Whatever the list held before is dropped.
void LoadListIcons(QList<QIcon>& icons, bool ninth);
