#include "WindowPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void FitToWorkArea(QWidget* form)
{
    auto* sub = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
    if (!sub || !sub->mdiArea())
        return;
    const QSize area = sub->mdiArea()->viewport()->size();
    sub->resize(area.width() * 15 / 16, area.height() * 9 / 10);
    sub->move((area.width() - sub->width()) / 2, (area.height() - sub->height()) / 2);
}
