#include "CThreadJob.h"

#include <QCoreApplication>

#include <chrono>
#include <system_error>

CThreadJob::CThreadJob() = default;

CThreadJob::~CThreadJob()
{
    // A derived job is already gone here, so its Run() must not be running: derived classes whose Run()
    // uses their own members call Cancel() and Wait() in their destructors. This is the last guard.
    Cancel();
    JoinThread();
}

bool CThreadJob::Start(QObject* parent, unsigned notifyMessage)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_threadActive.load())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous run has ended: only its thread object is left
    m_parent.store(parent);
    m_notifyMessage.store(notifyMessage);
    m_cancel.store(0);
    m_result.store(0);
    m_threadActive.store(true);
    try {
        m_thread = std::thread(&CThreadJob::ThreadJobProc, this);
    } catch (const std::system_error&) {
        m_threadActive.store(false);
        return false;
    }
    return true;
}

void CThreadJob::Cancel()
{
    // Cancel first: a thread that is just beginning then either sees the flag or is overruled below.
    m_cancel.store(1);
    m_running.store(0);
}

bool CThreadJob::Wait(int msecs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ended = [this] { return !m_threadActive.load(); };
    if (msecs < 0)
        m_ended.wait(lock, ended);
    else if (!m_ended.wait_for(lock, std::chrono::milliseconds(msecs), ended))
        return false;
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return true;
}

void CThreadJob::JoinThread()
{
    Wait(-1);
}

void CThreadJob::PostProgress(qintptr wParam, qintptr lParam)
{
    QObject* parent = m_parent.load();
    const unsigned message = m_notifyMessage.load();
    if (parent && message)
        QCoreApplication::postEvent(parent, new CThreadJobEvent(int(message), wParam, lParam));
}

unsigned CThreadJob::ThreadJobProc(CThreadJob* job)
{
    job->m_running.store(1);
    if (job->m_cancel.load()) // cancelled before the thread began: not shown as running
        job->m_running.store(0);
    const int result = job->Run();
    job->m_result.store(result);
    job->m_running.store(0);
    {
        std::lock_guard<std::mutex> lock(job->m_mutex);
        job->m_threadActive.store(false);
    }
    job->m_ended.notify_all();
    return unsigned(result);
}
