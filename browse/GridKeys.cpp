/*
 * Picks Enter, Return and Esc presses out of one grid's events and hands them to the caller's
 * callbacks, leaving all other events unused.
 */
#include "GridKeys.h"

#include <QKeyEvent>

bool HandleGridEnterEscape(const QObject* grid, const QObject* watched, QEvent* event, const std::function<void()>& onEnter,
                           const std::function<void()>& onEscape)
{
    if (watched != grid || event->type() != QEvent::KeyPress)
        return false;
    // The cast holds only because non-key events have already returned above.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        onEnter();
        return true;
    }
    if (key == Qt::Key_Escape) {
        onEscape();
        return true;
    }
    return false;
}
