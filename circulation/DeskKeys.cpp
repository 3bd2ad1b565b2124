#include "DeskKeys.h"

#include "db/VeyMessageBox.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace DeskKeys {

const QString Buffer::kRefused =
    QStringLiteral("Zeskanowany kod nie został odczytany: żadne okno wypożyczalni nie mogło go przyjąć. Zeskanuj go ponownie.");

namespace {

// How often kept keys are offered again, and how long they may wait for a window of the desk that is
// neither opening nor under a question before they are refused.
constexpr int kTickMs = 20;
constexpr qint64 kRefuseAfterMs = 3000;
// The longest pause between two keys of one code (a scanner's keys come some milliseconds apart).
constexpr qint64 kKeyGapMs = 1000;

// The keys of an X desktop that the platform would drop: a key is delivered to the window that has the
// X keyboard focus as the program last heard of it, and dropped there while a modal window blocks that
// window. That is so for a moment whenever a window of the program opens or closes over another (from
// its showing until the window manager gives it the keyboard, or from its closing until the window
// under it has the keyboard again): a scanner typing then loses keys silently. Such keys are held here
// as the X server sent them and, once a window that can take them has the keyboard, sent back to the
// program through the server addressed to that window, in their order; keys coming meanwhile wait behind
// them. The X library is the one the platform has loaded already.
// The X keycodes of Enter (of the main keyboard and of the keypad): as the program's own key events have
// them, learnt from every Enter typed; until then those of the usual keyboard map.
QList<quint32>& EnterCodes()
{
    static QList<quint32> codes{36, 104};
    return codes;
}

qint64 SteadyNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// The time a key was typed: the X server's, as the key event carries it; a steady clock's for a key that
// has none.
quint64 TypedAt(const QKeyEvent* e)
{
    return e->timestamp() != 0 ? e->timestamp() : quint64(SteadyNow());
}

// From one time of typing to another, going round with the X server's 32-bit clock.
qint64 TypedGap(quint64 from, quint64 to)
{
    return qint32(quint32(to) - quint32(from));
}

class XKeys : public QObject, public QAbstractNativeEventFilter {
public:
    explicit XKeys(Buffer* buffer)
        : QObject(buffer)
        , m_buffer(buffer)
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_connection = x11 ? x11->connection() : nullptr;
        m_send = reinterpret_cast<SendFn>(dlsym(RTLD_DEFAULT, "xcb_send_event"));
        m_flush = reinterpret_cast<FlushFn>(dlsym(RTLD_DEFAULT, "xcb_flush"));
        if (m_connection && m_send && m_flush)
            QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XKeys() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* bytes = static_cast<const quint8*>(message);
        const quint8 kind = bytes[0] & 0x7f;
        if (kind != kKeyPress && kind != kKeyRelease) {
            if (m_hold.Holding())
                Flush();
            return false;
        }
        const QByteArray event(static_cast<const char*>(message), kEventSize);
        quint32 typed = 0;
        std::memcpy(&typed, bytes + kEventTimeOffset, sizeof typed);
        const bool enter = EnterCodes().contains(quint32(bytes[1]));
        if (!m_hold.Key(event, typed, enter, (bytes[0] & 0x80) != 0, Deliverable(), SteadyNow()))
            return false;
        Flush();
        return true;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer)
            return;
        Flush();
        if (!m_hold.Busy()) {
            killTimer(m_timer);
            m_timer = 0;
        }
    }

private:
    using SendFn = unsigned (*)(void* connection, quint8 propagate, quint32 destination, quint32 mask, const char* event);
    using FlushFn = int (*)(void* connection);
    static constexpr quint8 kKeyPress = 2, kKeyRelease = 3;
    static constexpr int kEventSize = 32;
    static constexpr int kEventTimeOffset = 4;
    static constexpr int kEventWindowOffset = 12;

    // A key handled now would reach a window that is not blocked by a modal one.
    static bool Deliverable()
    {
        QWindow* modal = QGuiApplication::modalWindow();
        QWindow* focus = QGuiApplication::focusWindow();
        if (!focus)
            return !modal;
        if (!focus->isVisible())
            return false;
        if (!modal)
            return true;
        for (QWindow* w = focus; w; w = w->transientParent() ? w->transientParent() : w->parent())
            if (w == modal)
                return true;
        return false;
    }

    void Flush()
    {
        QWindow* focus = QGuiApplication::focusWindow();
        // Without a window that has the keyboard (the program left in the background) the keys wait too,
        // and are refused whole when none takes them.
        const QList<QByteArray> out = m_hold.Look(Deliverable() && focus, SteadyNow());
        bool tell = false, restFollows = false;
        quint32 upTo = 0;
        if (m_hold.TakeRefusal(&tell, &restFollows, &upTo)) {
            if (restFollows)
                m_buffer->RefuseRest(upTo);
            if (tell)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { VeyMessageBox(Buffer::kRefused, Vey::MB_OK | Vey::MB_ICONWARNING); },
                    Qt::QueuedConnection);
        }
        if (!out.isEmpty() && focus) {
            const quint32 target = quint32(focus->winId());
            for (QByteArray event : out) {
                event[0] = char(quint8(event[0]) & 0x7f);
                std::memcpy(event.data() + kEventWindowOffset, &target, sizeof target);
                m_send(m_connection, 0, target, 0, event.constData());
            }
            m_flush(m_connection);
        }
        if (m_hold.Busy() && !m_timer)
            m_timer = startTimer(kTickMs);
    }

    Buffer* m_buffer;
    void* m_connection = nullptr;
    SendFn m_send = nullptr;
    FlushFn m_flush = nullptr;
    KeyHold m_hold;
    int m_timer = 0;
};

} // namespace

bool KeyHold::Rest(quint32 typed, bool enter, bool press)
{
    if (!m_restOpen)
        return false;
    if (TypedGap(m_refusedTyped, typed) > kKeyGapMs) {
        m_restOpen = false;
        return false;
    }
    if (TypedGap(m_refusedTyped, typed) > 0)
        m_refusedTyped = typed;
    if (enter && press)
        m_restOpen = false;
    return true;
}

void KeyHold::Hold(qsizetype at, const QByteArray& event, quint32 typed, bool enter, qint64 now)
{
    // The waiting is counted from the first key held, whenever it comes.
    if (m_held.isEmpty()) {
        m_waited = 0;
        m_lastLook = now;
    }
    const bool press = IsPress(event);
    m_held.insert(at, {event, typed, enter, press, Rest(typed, enter, press)});
}

bool KeyHold::Key(const QByteArray& event, quint32 typed, bool enter, bool sentBack, bool deliverable, qint64 now)
{
    // One of the keys sent back: it goes on now unless a window has been blocked meanwhile again.
    if (sentBack && m_inFlight > 0) {
        --m_inFlight;
        if (deliverable)
            return false;
        Hold(m_returned++, event, typed, enter, now);
        return true;
    }
    if (m_held.isEmpty() && m_inFlight == 0 && deliverable) {
        // The rest of a code refused goes on to the program, which refuses it to its Enter.
        (void)Rest(typed, enter, IsPress(event));
        return false;
    }
    Hold(m_held.size(), event, typed, enter, now);
    return true;
}

QList<QByteArray> KeyHold::Look(bool deliverable, qint64 now)
{
    if (m_inFlight > 0 && now - m_sentAt > kInFlightMs)
        m_inFlight = 0;
    if (m_held.isEmpty())
        return {};
    if (!deliverable) {
        // Only the time the program waited counts, not the time it was busy between two looks.
        m_waited += qBound<qint64>(0, now - m_lastLook, kLongestStepMs);
        m_lastLook = now;
        if (m_waited <= kRefuseAfterMs)
            return {};
        // Refused whole: the keys held and the rest of the code typed on (a key sent back before, coming
        // again only now, has its typing time before theirs: it goes with them too).
        m_refusal = true;
        m_tell = false;
        bool lastPressEnter = false;
        for (const Held& h : std::as_const(m_held)) {
            m_tell = m_tell || !h.rest;
            if (h.press)
                lastPressEnter = h.enter;
            if (!m_restOpen || TypedGap(m_refusedTyped, h.typed) > 0)
                m_refusedTyped = h.typed;
        }
        m_restFollows = !lastPressEnter;
        m_restOpen = m_restFollows;
        m_held.clear();
        m_returned = 0;
        return {};
    }
    QList<QByteArray> out;
    out.reserve(m_held.size());
    for (const Held& h : std::as_const(m_held))
        out.append(h.event);
    m_inFlight += int(out.size());
    m_sentAt = now;
    m_held.clear();
    m_returned = 0;
    return out;
}

bool KeyHold::TakeRefusal(bool* tell, bool* restFollows, quint32* typedUpTo)
{
    if (!m_refusal)
        return false;
    m_refusal = false;
    *tell = m_tell;
    *restFollows = m_restFollows;
    *typedUpTo = m_refusedTyped;
    return true;
}

Buffer& Buffer::Instance()
{
    static QPointer<Buffer> instance;
    if (!instance)
        instance = new Buffer;
    return *instance;
}

Buffer::Buffer()
    : QObject(QCoreApplication::instance())
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_native = new XKeys(this);
    m_restSeen.start();
}

void Buffer::AddDeskWindow(QWidget* w)
{
    m_desk.removeAll(nullptr);
    // A window made while one is opening is the one opening.
    if (m_opening > 0)
        m_openingWindow = w;
    if (!m_desk.contains(w)) {
        m_desk.append(w);
        // The desk closed (its last window gone): nothing is opening, and no key is kept for it.
        connect(w, &QObject::destroyed, this, [this, w] {
            m_desk.removeAll(nullptr);
            m_desk.removeAll(static_cast<QWidget*>(w));
            if (!m_desk.isEmpty())
                return;
            m_kept.clear();
            m_opening = 0;
        });
    }
    // Before every other filter of the program (the last one installed hears an event first): no window
    // acts on a key that is to be kept.
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

void Buffer::Opening()
{
    ++m_opening;
}

void Buffer::EndOpening()
{
    if (m_opening > 0)
        --m_opening;
}

void Buffer::Opened()
{
    m_opening = 0;
    m_openingWindow = nullptr;
    if (!m_kept.isEmpty() && !m_timer)
        m_timer = startTimer(0);
}

bool Buffer::InDesk(const QWidget* w) const
{
    for (const QPointer<QWidget>& d : m_desk)
        if (d && d->isVisible() && (d == w || d->isAncestorOf(w)))
            return true;
    return false;
}

bool Buffer::QuestionOpen() const
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return false;
    if (m_opening > 0)
        return true;
    // Over a window of the desk: the card, or the main window where the readers list had the keyboard.
    // A box of no window (none had the keyboard when it was asked) counts as the desk's while the desk is
    // shown.
    QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (!owner)
        return std::any_of(m_desk.cbegin(), m_desk.cend(), [](const QPointer<QWidget>& d) { return d && d->isVisible(); });
    const QWidget* last = owner->focusWidget();
    return InDesk(owner) || (last && InDesk(last));
}

bool Buffer::CodeUnderWay() const
{
    for (auto it = m_kept.crbegin(); it != m_kept.crend(); ++it) {
        if (it->key == Qt::Key_Return || it->key == Qt::Key_Enter)
            return false;
        if (!it->text.isEmpty() && it->text.at(0).isPrint())
            return true;
    }
    return false;
}

QWidget* Buffer::Receiver() const
{
    if (m_opening > 0)
        return nullptr;
    // Not while a question is there, even closed: until the code that asked it has gone on with the
    // answer (a refused code marked for replacing), the control is not ready for the next code.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            return nullptr;
    // The control with the keyboard in the window that has it (or in the last window of the desk that had
    // it, while no window has it: a window just closed, the next one not yet given it).
    QWidget* active = QApplication::activeWindow();
    QWidget* f = active && active->isVisible() ? active->focusWidget() : nullptr;
    if (!f && (!active || !active->isVisible())) {
        for (const QPointer<QWidget>& d : m_desk)
            if (d && d->isVisible() && d->window()->focusWidget())
                f = d->window()->focusWidget();
    }
    if (!f || !f->isVisible() || !InDesk(f))
        return nullptr;
    QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == f->window() ? f : nullptr;
}

void Buffer::Keep(const QKeyEvent* e)
{
    m_kept.append({e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), e->nativeScanCode(), e->nativeVirtualKey(),
                   e->nativeModifiers(), TypedAt(e)});
    if (!m_timer)
        m_timer = startTimer(kTickMs);
}

void Buffer::RefuseRest(quint64 typedUpTo)
{
    m_restRefused = true;
    m_restTyped = typedUpTo;
    m_restSeen.start();
}

bool Buffer::RestOfRefused(const QKeyEvent* e)
{
    if (!m_restRefused)
        return false;
    // Typed within the longest pause of a code after the last key of it (however long it was held before
    // it came), or come so soon after it.
    const quint64 typed = TypedAt(e);
    const qint64 gap = TypedGap(m_restTyped, typed);
    if (gap > kKeyGapMs && m_restSeen.elapsed() > kKeyGapMs) {
        m_restRefused = false;
        return false;
    }
    if (gap > 0)
        m_restTyped = typed;
    m_restSeen.start();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        m_restRefused = false;
    return true;
}

void Buffer::RefuseCode(const QKeyEvent* e)
{
    RefuseRest(TypedAt(e));
    QMetaObject::invokeMethod(
        this, [] { VeyMessageBox(kRefused, Vey::MB_OK | Vey::MB_ICONWARNING); }, Qt::QueuedConnection);
}

void Buffer::WindowShown(QWidget* w)
{
    // A window that a window of the desk opens and that reads no codes: a dialog, not a question (a code
    // typed over a question waits for the desk), not a drop-down list or a menu.
    if (!w->isWindow() || qobject_cast<QMessageBox*>(w) || m_desk.contains(w))
        return;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Dialog && type != Qt::Window)
        return;
    QWidget* parent = w->parentWidget();
    if (!parent || !InDesk(parent))
        return;
    m_dialog = w;
    m_dialogActive.invalidate();
}

bool Buffer::DialogOpening(const QWidget* w) const
{
    return m_dialog && m_dialog->isVisible() && w->window() == m_dialog &&
           (!m_dialogActive.isValid() || m_dialogActive.elapsed() < kDialogSettleMs);
}

bool Buffer::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Show) {
        m_desk.removeAll(nullptr);
        if (!m_desk.isEmpty())
            WindowShown(static_cast<QWidget*>(watched));
        return false;
    }
    if (type == QEvent::WindowActivate && watched == m_dialog && !m_dialogActive.isValid()) {
        m_dialogActive.start();
        return false;
    }
    // Keys as typed (the platform's), to a control; a key a window passes on to another control is that
    // window's own business.
    if (type != QEvent::KeyPress || !event->spontaneous())
        return false;
    m_desk.removeAll(nullptr);
    if (m_desk.isEmpty())
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && e->nativeScanCode() != 0 && !EnterCodes().contains(e->nativeScanCode()))
        EnterCodes().append(e->nativeScanCode());
    // The rest of a code refused part-way goes with it, up to its Enter.
    if (RestOfRefused(e))
        return true;
    // A code typed as a dialog of the desk opens, before it has the keyboard or just after: not meant for
    // it (a book scanned as the librarian opens the return date), refused whole.
    if (DialogOpening(static_cast<QWidget*>(watched)) && BeginsCode(e)) {
        RefuseCode(e);
        return true;
    }
    // A key the platform gives to the window being opened: it has the keyboard, it has opened.
    if (m_opening > 0 && m_openingWindow && !QuestionOpen()) {
        auto* w = static_cast<QWidget*>(watched);
        if (m_openingWindow == w || m_openingWindow->isAncestorOf(w))
            Opened();
    }
    if (QuestionOpen()) {
        // The question's own keys, while no code is under way; a code typed over it waits, whole.
        if (!CodeUnderWay() && !IsTypedCharacter(e))
            return false;
        Keep(e);
        return true;
    }
    if (m_opening > 0 || !m_kept.isEmpty()) {
        Keep(e);
        Deliver();
        return true;
    }
    return false;
}

void Buffer::Deliver()
{
    // Each key to the control that has the keyboard when it comes, as it would have come; a key that
    // opens a window (a code's Enter) leaves the rest for that window. Reentered from the window's own
    // run, which takes them in turn.
    while (!m_kept.isEmpty() && Receiver()) {
        const Key k = m_kept.takeFirst();
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text,
                        k.autoRepeat);
        QApplication::sendEvent(Receiver(), &press);
    }
}

void Buffer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    Deliver();
    if (m_kept.isEmpty()) {
        killTimer(m_timer);
        m_timer = 0;
        return;
    }
    killTimer(m_timer);
    m_timer = startTimer(kTickMs);
    // Kept keys that no window of the desk takes while nothing opens and no question waits for an answer:
    // refused whole.
    if (m_opening > 0 || qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) || Receiver()) {
        m_stuckSince = -1;
        return;
    }
    // Only the time waited counts, not the time the program was busy between two looks.
    const qint64 now = SteadyNow();
    if (m_stuckSince < 0) {
        m_stuckSince = 0;
        m_stuckLook = now;
    }
    m_stuckSince += qBound<qint64>(0, now - m_stuckLook, KeyHold::kLongestStepMs);
    m_stuckLook = now;
    if (m_stuckSince < kRefuseAfterMs)
        return;
    if (CodeUnderWay())
        RefuseRest(m_kept.last().typed);
    m_kept.clear();
    killTimer(m_timer);
    m_timer = 0;
    m_stuckSince = -1;
    VeyMessageBox(kRefused, Vey::MB_OK | Vey::MB_ICONWARNING);
}

} // namespace DeskKeys
