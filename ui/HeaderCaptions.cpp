#include "HeaderCaptions.h"

#include <QHeaderView>

void WidenToCaptions(QHeaderView* header)
{
    if (!header)
        return;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const int need = header->sectionSizeHint(i);
        if (header->sectionSize(i) < need)
            header->resizeSection(i, need);
    }
}
