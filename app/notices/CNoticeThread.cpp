/*
 * Runs one piece of work on a std::thread, then queues a follow-up to the object's own thread,
 * which joins the worker, lets m_done open a window and emits Finished.
 */
#include "CNoticeThread.h"

CNoticeThread::CNoticeThread(Work work, Done done, QObject* parent)
    : QObject(parent), m_work(std::move(work)), m_done(std::move(done))
{
}

CNoticeThread::~CNoticeThread()
{
    Stop();
}

bool CNoticeThread::Start()
{
    if (m_running.load() || m_thread.joinable())
        return false;
    m_abort = false;
    m_running = true;
    m_thread = std::thread([this] {
        m_work(m_abort);
        // Back to the main thread; dropped when the object is gone by then (Stop joins first).
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_thread.joinable())
                    m_thread.join();
                m_running = false;
                if (!m_abort.load() && m_done)
                    m_window = m_done();
                Q_EMIT Finished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CNoticeThread::Stop()
{
    // The flag goes up before the join so that work polling it can end early; a follow-up still
    // queued sees it too and skips m_done.
    m_abort = true;
    if (m_thread.joinable())
        m_thread.join();
    m_running = false;
    if (m_window)
        m_window->close();
}
