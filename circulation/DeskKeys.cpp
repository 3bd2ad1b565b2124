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
class XKeys : public QObject, public QAbstractNativeEventFilter {
public:
    explicit XKeys(QObject* parent)
        : QObject(parent)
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
            if (!m_held.isEmpty())
                Flush();
            return false;
        }
        const QByteArray event(static_cast<const char*>(message), kEventSize);
        // One of the keys sent back: it is delivered now unless a window has been blocked meanwhile again.
        if ((bytes[0] & 0x80) && m_inFlight > 0) {
            --m_inFlight;
            if (Deliverable())
                return false;
            m_held.insert(m_returned++, event);
            Arm();
            return true;
        }
        if (m_held.isEmpty() && m_inFlight == 0 && Deliverable())
            return false;
        if (m_held.isEmpty())
            m_heldSince.start();
        m_held.append(event);
        Flush();
        return true;
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() != m_timer)
            return;
        // Keys sent back that never come (their window went meanwhile) hold nothing up for ever.
        if (m_inFlight > 0 && m_sent.isValid() && m_sent.elapsed() > 1000)
            m_inFlight = 0;
        Flush();
        if (m_held.isEmpty()) {
            killTimer(m_timer);
            m_timer = 0;
        }
    }

private:
    using SendFn = unsigned (*)(void* connection, quint8 propagate, quint32 destination, quint32 mask, const char* event);
    using FlushFn = int (*)(void* connection);
    static constexpr quint8 kKeyPress = 2, kKeyRelease = 3;
    static constexpr int kEventSize = 32;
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

    void Arm()
    {
        if (!m_timer)
            m_timer = startTimer(kTickMs);
    }

    void Flush()
    {
        if (m_held.isEmpty())
            return;
        QWindow* focus = QGuiApplication::focusWindow();
        if (!Deliverable() || !focus) {
            // No window takes the keyboard at all (the program left in the background): the keys are
            // refused whole rather than held for ever.
            if (m_heldSince.isValid() && m_heldSince.elapsed() > 2000) {
                m_held.clear();
                m_returned = 0;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { VeyMessageBox(Buffer::kRefused, Vey::MB_OK | Vey::MB_ICONWARNING); },
                    Qt::QueuedConnection);
                return;
            }
            Arm();
            return;
        }
        const quint32 target = quint32(focus->winId());
        for (QByteArray& event : m_held) {
            event[0] = char(quint8(event[0]) & 0x7f);
            std::memcpy(event.data() + kEventWindowOffset, &target, sizeof target);
            m_send(m_connection, 0, target, 0, event.constData());
            ++m_inFlight;
        }
        m_flush(m_connection);
        m_held.clear();
        m_returned = 0;
        m_sent.start();
    }

    void* m_connection = nullptr;
    SendFn m_send = nullptr;
    FlushFn m_flush = nullptr;
    QList<QByteArray> m_held;
    int m_returned = 0;
    int m_inFlight = 0;
    int m_timer = 0;
    QElapsedTimer m_heldSince;
    QElapsedTimer m_sent;
};

} // namespace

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
                   e->nativeModifiers()});
    if (!m_timer)
        m_timer = startTimer(kTickMs);
}

bool Buffer::eventFilter(QObject* watched, QEvent* event)
{
    // Keys as typed (the platform's), to a control; a key a window passes on to another control is that
    // window's own business.
    if (event->type() != QEvent::KeyPress || !event->spontaneous() || !watched->isWidgetType())
        return false;
    m_desk.removeAll(nullptr);
    if (m_desk.isEmpty())
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    // The rest of a code refused part-way goes with it, up to its Enter.
    if (m_restRefused.isValid()) {
        if (m_restRefused.elapsed() <= kKeyGapMs) {
            m_restRefused.start();
            if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                m_restRefused.invalidate();
            return true;
        }
        m_restRefused.invalidate();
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
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    if (m_stuckSince < 0)
        m_stuckSince = clock.elapsed();
    if (clock.elapsed() - m_stuckSince < kRefuseAfterMs)
        return;
    if (CodeUnderWay())
        m_restRefused.start();
    m_kept.clear();
    killTimer(m_timer);
    m_timer = 0;
    m_stuckSince = -1;
    VeyMessageBox(kRefused, Vey::MB_OK | Vey::MB_ICONWARNING);
}

} // namespace DeskKeys
