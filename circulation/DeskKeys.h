#pragma once
// The keys of the lending desk's windows: which key press types a character that a code may hold, and
// the code field whose code has been run, the message boxes over the desk.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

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

// The desk's one key buffer: every key the keyboard or a scanner types at the lending desk passes it, so
// that a code reaches the control that reads codes whole and in order, whatever window opens or closes
// meanwhile.
// - From a code's Enter (or a card presented) until the desk window that it opens has the keyboard
//   (Opening / Opened), the keys are kept and then given to that window in order, as typed.
// - While a question of the desk is open, a typed character is no answer: it begins a code, which is kept
//   with its Enter for the control that reads codes once the question is answered; the question takes
//   only a key meant for it (Enter, Esc, an arrow, Alt and a letter) typed while no code is under way.
// - Kept keys that no window of the desk can take for a while are refused whole, with a message.
// On an X desktop it also keeps the keys that the platform would drop while a window of the program is
// blocked by another one that does not yet have the keyboard (a dialog being shown, or one just closed),
// and hands them to the window that then has it.
class Buffer : public QObject {
public:
    static Buffer& Instance();
    // A window of the desk counts as one that reads codes (the readers list, the loan card).
    void AddDeskWindow(QWidget* w);
    // A code or a card opens a window of the desk: keys wait for it.
    void Opening();
    // The window opened has the keyboard: what was kept goes to it.
    void Opened();
    // The opening begun is over (the window opened, or none was).
    void EndOpening();
    // Keys kept now (tests look).
    int Kept() const { return int(m_kept.size()); }
    // The text shown when kept keys cannot be given to any window of the desk.
    static const QString kRefused;

    // While it lives, a window of the desk is opening (ends at Opened or at its end, whichever first).
    class Hold {
    public:
        Hold() { Buffer::Instance().Opening(); }
        ~Hold() { Buffer::Instance().EndOpening(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    Buffer();
    struct Key {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        quint32 scanCode, virtualKey, nativeModifiers;
    };
    void Deliver();
    // The control that takes kept keys now, if any.
    QWidget* Receiver() const;
    bool QuestionOpen() const;
    bool CodeUnderWay() const;
    bool InDesk(const QWidget* w) const;
    void Keep(const QKeyEvent* e);

    QList<QPointer<QWidget>> m_desk;
    // The window of the desk made while one opens: the window opening.
    QPointer<QWidget> m_openingWindow;
    QList<Key> m_kept;
    int m_opening = 0;
    int m_timer = 0;
    qint64 m_stuckSince = -1;
    // Running from the refusal of a code part-way until its Enter: the rest of that code, typed on after
    // it was refused, is refused with it rather than read as a code of its own.
    QElapsedTimer m_restRefused;
    QObject* m_native = nullptr;
};

} // namespace DeskKeys
