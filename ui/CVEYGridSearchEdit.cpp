/*
 * Decides whether input in a grid's search box goes to the grid or into the text. Key presses
 * enter keyPressEvent, which forwards navigation keys and modified spaces to the grid, hands
 * characters and backspace to OnChar, and leaves the rest to CVEYEdit. A text change arrives in
 * OnChange, which seeks in the grid while m_changeHandling is set. OnChar clears that flag while
 * it writes a completed key, so the completion does not start a seek of its own.
 */
#include "CVEYGridSearchEdit.h"

#include "CVEYGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

CVEYGridSearchEdit::CVEYGridSearchEdit(CVEYGrid* grid, QWidget* parent)
    : CVEYEdit(parent)
    , m_grid(grid)
{
    connect(this, &QLineEdit::textChanged, this, &CVEYGridSearchEdit::OnChange);
}

void CVEYGridSearchEdit::focusInEvent(QFocusEvent* event)
{
    CVEYEdit::focusInEvent(event);
    // With the old text selected, the first character typed replaces it and starts a new search.
    selectAll();
}

void CVEYGridSearchEdit::OnChange()
{
    if (!m_changeHandling || !m_grid || !m_grid->IsOpen())
        return;
    if (m_grid->m_keyListFlag)
        m_grid->SeekInKeyList(text());
    else
        m_grid->Seek(text());
}

void CVEYGridSearchEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrlOrShift = mods & (Qt::ControlModifier | Qt::ShiftModifier);
    if (m_grid && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down)) {
        m_grid->setFocus(Qt::OtherFocusReason);
        // sendEvent delivers before it returns, so a copy on the stack lives long enough. The
        // original is accepted so that it does not travel on to the parent widget as well.
        QKeyEvent copy(QEvent::KeyPress, key, mods, event->text(), event->isAutoRepeat(), ushort(event->count()));
        QApplication::sendEvent(m_grid, &copy);
        event->accept();
        return;
    }
    if (m_grid && key == Qt::Key_Space && ctrlOrShift) {
        QKeyEvent copy(QEvent::KeyPress, key, mods, event->text(), event->isAutoRepeat(), ushort(event->count()));
        QApplication::sendEvent(m_grid, &copy);
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Backspace, character 8, is not printable and needs its own test. Ctrl combinations skip
    // OnChar, so the edit's shortcuts keep working.
    if (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == QChar(8)) && !(mods & Qt::ControlModifier)) {
        OnChar(event);
        return;
    }
    CVEYEdit::keyPressEvent(event);
}

void CVEYGridSearchEdit::OnChar(QKeyEvent* event)
{
    if (!m_grid || !m_grid->IsOpen() || m_grid->GetRowCount() == 0) {
        CVEYEdit::keyPressEvent(event);
        return;
    }
    const QChar ch = event->text().at(0);
    const bool ctrlOrShift = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const bool markingMods = m_grid->m_marking && ctrlOrShift;
    if (ch != QLatin1Char(' ')) {
        CVEYEdit::keyPressEvent(event);
    } else if (m_grid->m_completion || markingMods) {
        event->accept();
    } else if (!m_grid->m_ascending) {
        CVEYEdit::keyPressEvent(event);
    } else {
        // Word completion: each space completes the next word of the current row's key.
        const int n = 1 + int(text().count(QLatin1Char(' ')));
        QString key = m_grid->GetCellText(m_grid->m_sortColumn, -1);
        if (!key.isEmpty()) {
            if (!key.endsWith(QLatin1Char(' ')))
                key += QLatin1Char(' ');
            int spaces = 0;
            for (int i = 0; i < key.size(); ++i) {
                if (key.at(i) == QLatin1Char(' ') && ++spaces == n) {
                    key.truncate(i + 1);
                    break;
                }
            }
            setText(key);
            setCursorPosition(int(text().size()));
        }
        event->accept();
    }
    // Completion of the whole key.
    if (m_grid->m_completion && ch != QChar(8) && !markingMods) {
        const QString box = text();
        const QString key = m_grid->GetCellText(m_grid->m_sortColumn, -1);
        if (!box.isEmpty() && key.left(box.size()).compare(box, Qt::CaseInsensitive) == 0) {
            // After "sm" is typed and the key is "Smith", start is 2 and the selection covers the
            // last 3 characters, so the next keystroke replaces the completed tail.
            const int start = selectionStart() >= 0 ? selectionStart() : cursorPosition();
            const bool handling = m_changeHandling;
            m_changeHandling = false;
            setText(key);
            m_changeHandling = handling;
            setSelection(start, int(key.size()) - start);
        }
    }
}

void CVEYGridSearchEdit::wheelEvent(QWheelEvent* event)
{
    if (m_grid)
        m_grid->OnMouseWheel(event->modifiers(), event->angleDelta().y());
    event->accept();
}
