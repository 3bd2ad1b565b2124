#pragma once
// What the import and export windows and their workers share about the worker thread: waiting for a
// worker to end, and running a piece of the worker's work (a question, a message) on the thread of the
// window that shows it.

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

// Waits until running drops (at most milliseconds, -1 without a limit) and joins the thread; false when
// the time ran out first.
inline bool WaitForWorker(const std::atomic<bool>& running, std::thread& thread, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (running.load()) {
        if (milliseconds >= 0 && waited.elapsed() > milliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread.joinable())
        thread.join();
    return true;
}

// Runs f on the thread of owner: at once on that thread, else queued there and waited for.
template <typename F>
void RunOnThreadOf(QObject* owner, F f)
{
    if (QThread::currentThread() == owner->thread())
        f();
    else
        QMetaObject::invokeMethod(owner, f, Qt::BlockingQueuedConnection);
}
