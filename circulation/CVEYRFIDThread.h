#pragma once
// The card-reader thread: the host of the smart-card library. It gives the library its thread id as
// the destination of the card messages, starts the library's worker, tells it which kind of card to
// read (the card-reader setting, read once when the thread starts) and passes every card message on to
// the main window on the main thread.
//
// A card-inserted message carries the card as the library read it when it posted the message: each
// card is handled as itself, however late its message is handled.
//
// Messages that come while there is no main window yet, or while the thread is suspended (the card
// reader switched off in the settings), are kept in order and passed on when the window is there and
// the thread is resumed.

#include "CCardUidLookup.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

// Card message ids (the library's ids of the eight kinds).
namespace CardMsg {
unsigned int Id(int kind);   // kind 1..8
int Kind(unsigned int id);   // 0 for an id that is not a card message
constexpr int Inserted = 1, Removed = 2, ReaderDetected = 3, ReaderUndetected = 4, ServiceActive = 5,
              ServiceInactive = 6, UnknownCard = 7, Error = 8;
} // namespace CardMsg

// Where the windows of the lending desk receive card messages (on the main thread).
class CCardMessageHub : public QObject {
    Q_OBJECT
public:
    static CCardMessageHub& Instance();
    void Dispatch(int message, quintptr wParam, qintptr lParam, const CardRead& card)
    {
        emit CardMessage(message, wParam, lParam, card);
    }
signals:
    void CardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card);
};

class CVEYRFIDThread : public QThread {
    Q_OBJECT
public:
    // card: the card of a card-inserted message (empty for the others).
    using Relay = std::function<void(int message, quintptr wParam, qintptr lParam, const CardRead& card)>;

    explicit CVEYRFIDThread(QObject* parent = nullptr);
    ~CVEYRFIDThread() override;

    // The main window's relay (called on the receiver's thread); messages kept so far follow at once.
    void SetTarget(QObject* receiver, Relay relay);
    // Suspended: messages are kept; resumed: the kept ones follow in order.
    void Suspend();
    void Resume();
    bool IsSuspended() const;
    // True once the library's worker was started.
    bool WorkerStarted() const { return m_workerStarted; }
    QString LastError() const { return m_error; }

    // Called by the library's sink (on the library's thread): queues the message, a card-inserted one
    // with the card the library holds now.
    void Post(unsigned int message, quintptr wParam, qintptr lParam);

    // The thread of the run (null when none was started).
    static CVEYRFIDThread* Current();
    // Starts the thread of the run, or resumes the one there is.
    static CVEYRFIDThread* StartOrResume(QObject* parent = nullptr);
    static void SuspendCurrent();

protected:
    void run() override;

private:
    void Flush();

    struct Pending {
        int message;
        quintptr wParam;
        qintptr lParam;
        CardRead card;
    };
    mutable QMutex m_mutex;
    QList<Pending> m_pending;
    QPointer<QObject> m_receiver;
    Relay m_relay;
    bool m_suspended = false;
    bool m_workerStarted = false;
    unsigned long m_tid = 0;
    QString m_error;
};
