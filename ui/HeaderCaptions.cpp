/*
 * Widens the visible columns of a list to their captions or cell texts, leaving hidden ones and
 * those already wide enough alone.
 */
#include "HeaderCaptions.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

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

void WidenToCells(QTreeView* view)
{
    if (!view)
        return;
    QAbstractItemModel* model = view->model();
    QHeaderView* header = view->header();
    if (!model)
        return;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        int need = 0;
        // Only rows directly under the view's root are measured, not their children. Without rows
        // need stays 0 and nothing changes; cells of 80 and 120 widen a 100 pixel column to 120.
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
            need = qMax(need, view->sizeHintForIndex(model->index(r, i, view->rootIndex())).width());
        if (header->sectionSize(i) < need)
            header->resizeSection(i, need);
    }
}
