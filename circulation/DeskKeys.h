#pragma once
// The keys of the lending desk's windows: which key press types a character that a code may hold.

#include <QKeyEvent>

namespace DeskKeys {

// A printable character typed without Ctrl or Alt (those keys are commands and mnemonics).
inline bool IsTypedCharacter(const QKeyEvent* e)
{
    return !e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// A character that begins a code typed or scanned at the desk: every typed character but a blank (a code
// never begins with one, and a blank keeps its own meaning on a button or in a list).
inline bool BeginsCode(const QKeyEvent* e)
{
    return IsTypedCharacter(e) && !e->text().at(0).isSpace();
}

} // namespace DeskKeys
