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

// The keys an X desktop's layer of the desk's key buffer holds (see Buffer), apart from the X server: which
// keys are held while no window of the program can take them, sent back to the window that then has the
// keyboard, or refused. Times are milliseconds of a steady clock (now) and of the X server's clock, the
// time a key was typed (typed, 32 bits, going round).
class KeyHold {
public:
    // Held keys that no window takes while the program waits this long for one are refused whole.
    static constexpr qint64 kRefuseAfterMs = 2000;
    // The longest stretch between two looks counted as waiting: a longer one is time the program was busy
    // (a window opening from a slow server or a large photo), and no window could take keys meanwhile.
    static constexpr qint64 kLongestStepMs = 100;
    // Keys sent back that do not come again within this time (their window went) hold nothing up.
    static constexpr qint64 kInFlightMs = 1000;

    // A key press or release from the server (sentBack: one of those sent back, coming again), when a
    // key handled now would reach a window that can take it (deliverable). True when the layer holds it;
    // false when it goes on to the program now.
    // enter: the key is Enter (a code's end).
    bool Key(const QByteArray& event, quint32 typed, bool enter, bool sentBack, bool deliverable, qint64 now);
    // A look at the held keys (at every event of the server but a key, and on a timer while keys are
    // held): the keys to send back to the window that has the keyboard now, in their order, or none.
    QList<QByteArray> Look(bool deliverable, qint64 now);
    // Whether a raw key event is a press (else a release).
    static bool IsPress(const QByteArray& event) { return !event.isEmpty() && (quint8(event.at(0)) & 0x7f) == 2; }
    // After a look that refused held keys: true once. tell: the librarian is told (not when every key
    // refused was the rest of a code refused before); restFollows: the code was refused part-way (the
    // last key refused is no Enter), so its rest, typed on, goes with it; typedUpTo: the time the last of
    // them was typed.
    bool TakeRefusal(bool* tell, bool* restFollows, quint32* typedUpTo);
    bool Holding() const { return !m_held.isEmpty(); }
    bool Busy() const { return !m_held.isEmpty() || m_inFlight > 0; }

private:
    struct Held {
        QByteArray event;
        quint32 typed;
        bool enter, press, rest;
    };
    void Hold(qsizetype at, const QByteArray& event, quint32 typed, bool enter, qint64 now);
    // A key typed on after a code refused part-way: one of its rest (up to its Enter).
    bool Rest(quint32 typed, bool enter, bool press);
    QList<Held> m_held;
    int m_returned = 0;
    int m_inFlight = 0;
    qint64 m_sentAt = 0;
    qint64 m_waited = 0;
    qint64 m_lastLook = 0;
    // The typing time of the last key refused, or of the rest of its code typed on: a key typed within
    // the longest pause of a code after it belongs to that code.
    bool m_restOpen = false;
    quint32 m_refusedTyped = 0;
    bool m_refusal = false, m_tell = false, m_restFollows = false;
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
    // The rest of a code refused part-way, up to its Enter, is refused with it: keys typed within the
    // longest pause of a code after typedUpTo (the time the X server gave the last key refused; a steady
    // clock's where a key has no such time).
    void RefuseRest(quint64 typedUpTo);
    // Milliseconds a window of the desk that reads no codes (a dialog, a preview) takes no code after it
    // has the keyboard: a code typed as it opens, before it has the keyboard or so soon after, was not
    // meant for it, and is refused whole.
    static constexpr int kDialogSettleMs = 400;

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
        quint64 typed;
    };
    void Deliver();
    // The control that takes kept keys now, if any.
    QWidget* Receiver() const;
    bool QuestionOpen() const;
    bool CodeUnderWay() const;
    bool InDesk(const QWidget* w) const;
    void Keep(const QKeyEvent* e);
    // The rest of a refused code: true when the key is one of it (and is dropped).
    bool RestOfRefused(const QKeyEvent* e);
    // A dialog of the desk, as it is shown and gets the keyboard.
    void WindowShown(QWidget* w);
    bool DialogOpening(const QWidget* w) const;
    // Refuses the code a key begins, whole, and tells the librarian.
    void RefuseCode(const QKeyEvent* e);

    QList<QPointer<QWidget>> m_desk;
    // The window of the desk made while one opens: the window opening.
    QPointer<QWidget> m_openingWindow;
    QList<Key> m_kept;
    int m_opening = 0;
    int m_timer = 0;
    // The time kept keys have waited for a window of the desk (-1: they have not), at the last look.
    qint64 m_stuckSince = -1;
    qint64 m_stuckLook = 0;
    // From the refusal of a code part-way until its Enter: the rest of that code, typed on after it was
    // refused, is refused with it rather than read as a code of its own. The time the last key of it was
    // typed, as its key event has it.
    bool m_restRefused = false;
    quint64 m_restTyped = 0;
    // The dialog of the desk last shown, and since when it has the keyboard.
    QPointer<QWidget> m_dialog;
    QElapsedTimer m_dialogActive;
    QElapsedTimer m_restSeen;
    QObject* m_native = nullptr;
};

} // namespace DeskKeys
