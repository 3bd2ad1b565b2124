#pragma once
// Typing at the lending desk as the platform delivers keys: to a window, which hands each key to the
// control that has the keyboard when the key comes (an open drop-down list or menu first). A capital letter comes as a scanner or a
// keyboard types it: Shift pressed before it and released after it.
#include "db/VeyMessageBox.h"
#include "ui/VeyMessageBoxUi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QWidget>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace DeskTyping {

struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The key presses and releases of each character of the text and of Enter, a list per character.
inline QList<QList<Key>> KeysOf(const QString& text)
{
    QList<QList<Key>> keys;
    for (QChar c : text) {
        const bool capital = c.isUpper();
        const Qt::KeyboardModifiers mods = capital ? Qt::ShiftModifier : Qt::NoModifier;
        const int key = c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(c.toUpper().unicode());
        QList<Key> one;
        if (capital)
            one.append({QEvent::KeyPress, int(Qt::Key_Shift), Qt::ShiftModifier, QString()});
        one.append({QEvent::KeyPress, key, mods, QString(c)});
        one.append({QEvent::KeyRelease, key, mods, QString(c)});
        if (capital)
            one.append({QEvent::KeyRelease, int(Qt::Key_Shift), Qt::NoModifier, QString()});
        keys.append(one);
    }
    keys.append({{QEvent::KeyPress, int(Qt::Key_Return), Qt::NoModifier, QStringLiteral("\r")},
                 {QEvent::KeyRelease, int(Qt::Key_Return), Qt::NoModifier, QStringLiteral("\r")}});
    return keys;
}

// The window that has the keyboard now: a modal window (a message box) over the desk window, as the
// window manager gives it the keyboard, else the desk window.
inline QWindow* KeyboardWindow(QWidget& window)
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window && modal->windowHandle())
        return modal->windowHandle();
    return window.windowHandle();
}

// One key as the platform delivers it to the window (a spontaneous event, as the X server's keys are).
inline void Deliver(QWindow* w, const Key& k)
{
    QKeyEvent e(k.type, k.key, k.modifiers, k.text);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(w, &e);
}

// Types the text and Enter into the window. fast: every key queued at once to the window, as a scanner
// types; else a key at a time, each handled first.
inline void Type(QWidget& window, const QString& text, bool fast)
{
    QWindow* w = window.windowHandle();
    if (!w)
        return;
    for (const QList<Key>& character : KeysOf(text)) {
        for (const Key& k : character) {
            if (fast) {
                QCoreApplication::postEvent(w, new QKeyEvent(k.type, k.key, k.modifiers, k.text));
            } else {
                Deliver(w, k);
                QCoreApplication::processEvents();
            }
        }
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types the text and Enter a key every ms milliseconds, beginning after milliseconds, into whatever
// window has the keyboard at that moment, as a scanner does on a desktop: each key is sent from a timer
// of its own, so the keys go on coming while a message box waits in its own loop. typed counts the
// characters sent (Enter included); the caller runs the event loop until all have come.
inline int TypeTimed(QWidget& window, const QString& text, int ms, int* typed, int after = 0)
{
    const QList<QList<Key>> groups = KeysOf(text);
    *typed = 0;
    QPointer<QWidget> target(&window);
    for (int i = 0; i < groups.size(); ++i) {
        QTimer::singleShot(after + (i + 1) * ms, [target, group = groups.at(i), typed] {
            ++*typed;
            if (!target)
                return;
            for (const Key& k : group)
                if (QWindow* w = KeyboardWindow(*target))
                    Deliver(w, k);
        });
    }
    return int(groups.size());
}

// While it lives, the program's own message boxes are shown, as at the desk; texts records each. A box
// still open after closeAfter milliseconds is closed as Esc closes it, so that no test waits on it.
class ProgramBoxes {
public:
    explicit ProgramBoxes(int closeAfter)
    {
        m_previous = Vey::SetMessageBoxHandler([this](const Vey::MessageBoxRequest& r) {
            texts << r.text;
            return ShowWidgetMessageBox(r);
        });
        QObject::connect(&m_closer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        m_closer.start(closeAfter);
    }
    ~ProgramBoxes() { Vey::SetMessageBoxHandler(m_previous); }
    QStringList texts;

private:
    Vey::MessageBoxHandler m_previous;
    QTimer m_closer;
};

// A code scanned (a key every 20 ms) whose Enter raises a question, and the next code typed into whatever
// has the keyboard while the question is open (a key every 60 ms, as a slow scanner, from 400 ms on).
// True once every key has come.
inline bool ScanDuringTheQuestion(QWidget& window, const QString& first, const QString& next)
{
    int typedFirst = 0, typedNext = 0;
    const int keysFirst = TypeTimed(window, first, 20, &typedFirst);
    const int keysNext = TypeTimed(window, next, 60, &typedNext, 400);
    QElapsedTimer t;
    t.start();
    while ((typedFirst < keysFirst || typedNext < keysNext) && t.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What the last key set going (a code run, a box) is done.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return typedFirst == keysFirst && typedNext == keysNext;
}

} // namespace DeskTyping
