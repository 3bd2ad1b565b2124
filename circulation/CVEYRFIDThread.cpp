/*
 * Carries card messages from the library's thread to the receiver's thread through one pending
 * list guarded by m_mutex. Sink hands each message to Post, which appends it; Flush then takes the
 * whole list and queues it to the receiver. SetTarget and Resume call Flush too, since either may
 * remove what held the messages back. Meanwhile run sets up the library and stays in its event
 * loop until quit().
 */
#include "CVEYRFIDThread.h"

#include "CCardLibrary.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"

#include <QMetaObject>

#include <unistd.h>

namespace {
// Becomes null by itself when the thread object is destroyed, so StartOrResume then creates a new
// one.
QPointer<CVEYRFIDThread> g_thread;

void Sink(unsigned int message, uintptr_t wParam, intptr_t lParam, void* context)
{
    static_cast<CVEYRFIDThread*>(context)->Post(message, quintptr(wParam), qintptr(lParam));
}
} // namespace

unsigned int CardMsg::Id(int kind)
{
    return kind >= 1 && kind <= 8 ? VEYSC_MSG_BASE + unsigned(kind) : 0;
}

int CardMsg::Kind(unsigned int id)
{
    // Signed arithmetic: an id below the base gives a negative kind and falls out of the range,
    // while base + 3 gives 3.
    const int kind = int(id) - int(VEYSC_MSG_BASE);
    return kind >= 1 && kind <= 8 ? kind : 0;
}

CCardMessageHub& CCardMessageHub::Instance()
{
    static CCardMessageHub hub;
    return hub;
}

CVEYRFIDThread::CVEYRFIDThread(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("CVEYRFIDThread"));
}

CVEYRFIDThread::~CVEYRFIDThread()
{
    if (isRunning()) {
        // Ends exec() in run, which then detaches the sink pointing at this object; the wait lasts
        // at most five seconds.
        quit();
        wait(5000);
    }
}

CVEYRFIDThread* CVEYRFIDThread::Current()
{
    return g_thread.data();
}

CVEYRFIDThread* CVEYRFIDThread::StartOrResume(QObject* parent)
{
    if (g_thread) {
        g_thread->Resume();
        return g_thread.data();
    }
    auto* t = new CVEYRFIDThread(parent);
    g_thread = t;
    t->start(QThread::NormalPriority);
    return t;
}

void CVEYRFIDThread::SuspendCurrent()
{
    if (g_thread)
        g_thread->Suspend();
}

void CVEYRFIDThread::SetTarget(QObject* receiver, Relay relay)
{
    {
        QMutexLocker lock(&m_mutex);
        m_receiver = receiver;
        m_relay = std::move(relay);
    }
    // Called after the lock's scope has ended, because Flush locks the same non-recursive mutex.
    Flush();
}

void CVEYRFIDThread::Suspend()
{
    QMutexLocker lock(&m_mutex);
    m_suspended = true;
}

void CVEYRFIDThread::Resume()
{
    {
        QMutexLocker lock(&m_mutex);
        m_suspended = false;
    }
    Flush();
}

bool CVEYRFIDThread::IsSuspended() const
{
    QMutexLocker lock(&m_mutex);
    return m_suspended;
}

void CVEYRFIDThread::Post(unsigned int message, quintptr wParam, qintptr lParam)
{
    const int kind = CardMsg::Kind(message);
    if (!kind)
        return; // other messages are dropped
    // The library posts on its worker, which reads the next card only after this returns: the card it
    // holds now is the one this message is about.
    const CardRead card = kind == CardMsg::Inserted ? CCardUidLookup::ReadInsertedCard() : CardRead();
    {
        QMutexLocker lock(&m_mutex);
        m_pending.append({int(message), wParam, lParam, card});
    }
    Flush();
}

void CVEYRFIDThread::Flush()
{
    QList<Pending> batch;
    QPointer<QObject> receiver;
    Relay relay;
    {
        QMutexLocker lock(&m_mutex);
        // Returning here leaves m_pending untouched, so the messages wait for the next Flush.
        if (m_suspended || !m_receiver || !m_relay || m_pending.isEmpty())
            return;
        // The swap empties m_pending under the lock, so two threads flushing at once can't pass on
        // the same message twice.
        batch.swap(m_pending);
        receiver = m_receiver;
        relay = m_relay;
    }
    // One queued call keeps the order of the batch on the receiver's thread.
    QMetaObject::invokeMethod(
        receiver.data(),
        [batch, relay] {
            for (const Pending& p : batch)
                relay(p.message, p.wParam, p.lParam, p.card);
        },
        Qt::QueuedConnection);
}

void CVEYRFIDThread::run()
{
    CCardLibrary& lib = CardLibrary();
    if (!lib.Load()) {
        m_error = lib.LastError();
        return;
    }
    // Must be taken inside run: gettid() gives the id of the calling thread.
    m_tid = static_cast<unsigned long>(gettid());
    for (int kind = 1; kind <= 8; ++kind)
        lib.setCardMsgId(kind);
    // The sink is in place before posting is enabled and the worker starts.
    lib.setThreadMessageSink(m_tid, &Sink, this);
    lib.enableMsgPosting(1);
    lib.setDestinationTid(m_tid);
    lib.startSmartCardWorker();
    m_workerStarted = true;
    const CProgramSettings* s = VeyApp().m_settings;
    // Without settings the mode is 0, and no card type is set.
    const int mode = s ? s->m_nCardReader : 0;
    if (mode == 1)
        lib.setCardType(0);
    else if (mode == 2)
        lib.setCardType(1);
    exec();
    // The sink's context goes with this object: no message may reach it afterwards.
    lib.setThreadMessageSink(m_tid, nullptr, nullptr);
    lib.setDestinationTid(0);
}
