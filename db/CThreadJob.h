#pragma once
// Base of a piece of work that runs Run() on its own worker thread while the window that started it
// stays responsive. The window starts the job with itself and a notify event type, receives progress as
// posted CThreadJobEvent events (handled on the window's own thread), may ask the job to stop, and reads
// the result when the job has ended.
//
//   notify type: a number from QEvent::registerEventType(); 0 posts nothing.
//   progress:    PostProgress(wParam, lParam) from Run(); their meaning is the derived job's.
//   cancel:      Cancel() shows the job as not running at once; Run() polls IsCancelled() between its
//                steps and returns early.
//
// The object is never destroyed under its thread: the destructor cancels the job and waits for it.

#include <QEvent>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QObject;

// The progress message of a job, delivered to the parent window.
class CThreadJobEvent : public QEvent {
public:
    CThreadJobEvent(int type, qintptr wParam, qintptr lParam)
        : QEvent(static_cast<QEvent::Type>(type)), m_wParam(wParam), m_lParam(lParam)
    {
    }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }

private:
    qintptr m_wParam;
    qintptr m_lParam;
};

class CThreadJob {
public:
    CThreadJob();
    virtual ~CThreadJob();
    CThreadJob(const CThreadJob&) = delete;
    CThreadJob& operator=(const CThreadJob&) = delete;

    // Keeps the window and the notify type, clears the cancel flag and the result and begins the worker
    // thread. False when the thread cannot be created or the previous run of this job is still going on.
    virtual bool Start(QObject* parent, unsigned notifyMessage);
    // Clears the running flag at once and sets the cancel flag.
    virtual void Cancel();
    // 1 while Run() executes (and the job has not been cancelled); right after Start it may still be 0.
    bool IsRunning() const { return m_running.load() != 0; }
    bool IsCancelled() const { return m_cancel.load() != 0; }
    // The value Run() returned; 0 until then.
    int GetResult() const { return m_result.load(); }
    // True while the worker thread has not finished, whatever the running flag says.
    bool IsThreadActive() const { return m_threadActive.load(); }
    // Waits until the worker thread has finished (at most msecs; -1 waits without limit); true when it has.
    bool Wait(int msecs = -1);

    // Posts the notify event with the two values to the parent window when both are set.
    void PostProgress(qintptr wParam, qintptr lParam);

protected:
    // The work, on the worker thread.
    virtual int Run() = 0;

private:
    static unsigned ThreadJobProc(CThreadJob* job);
    void JoinThread();

    std::thread m_thread;
    std::mutex m_mutex;              // guards m_thread and the end of the run
    std::condition_variable m_ended;
    // The window must outlive the thread: it owns the job, whose destructor waits for the thread.
    std::atomic<QObject*> m_parent{nullptr};
    std::atomic<unsigned> m_notifyMessage{0};
    std::atomic<int> m_result{0};
    std::atomic<int> m_cancel{0};
    std::atomic<int> m_running{0};
    std::atomic<bool> m_threadActive{false};
};
