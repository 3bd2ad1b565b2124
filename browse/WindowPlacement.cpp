/*
 * Passes the form's enclosing sub-window to PlaceInWorkArea, or nullptr when the form is null or
 * its parent is no QMdiSubWindow.
 */
#include "WindowPlacement.h"

#include "ui/UiHelpers.h"

#include <QMdiSubWindow>

void FitToWorkArea(QWidget* form)
{
    PlaceInWorkArea(form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr);
}
