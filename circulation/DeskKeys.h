#pragma once
// The keys of the lending desk's windows: which key press types a character that a code may hold, and
// the code field whose code has been run, the message boxes over the desk.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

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

// A key that only changes what the next key types or means (Shift before a capital letter, Caps Lock,
// AltGr): a scanner sends it inside a code as a keyboard does.
inline bool IsModifierOnly(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

// A code field whose code has been run (lent, returned, refused) and is still in view: the next code
// typed or scanned into it takes that code's place instead of being joined to its end; any other key
// (Backspace, an arrow) or a click in the field mends the code in view instead.
class RunCode {
public:
    void Ran() { m_ran = true; }
    void Mended() { m_ran = false; }
    // A key press coming to the field.
    void Key(QLineEdit& field, const QKeyEvent* e)
    {
        if (!m_ran || IsModifierOnly(e) || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return;
        m_ran = false;
        if (BeginsCode(e))
            field.clear();
    }

private:
    bool m_ran = false;
};

// While it lives, a message box takes no typed character (a letter, a digit, a sign, a blank): a code
// scanned while a question is open would otherwise answer it with the button of its letter ("&Tak",
// "&Nie") or its blank, and the rest of the code would come after the box as a code of its own, another
// copy's number. The box is answered with Enter, Esc, Alt and the letter, or a click.
class BoxesTakeNoCode : public QObject {
public:
    BoxesTakeNoCode() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxesTakeNoCode() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !IsTypedCharacter(static_cast<QKeyEvent*>(event)))
            return false;
        const auto* w = qobject_cast<const QWidget*>(watched);
        return w && qobject_cast<const QMessageBox*>(w->window());
    }
};

} // namespace DeskKeys
