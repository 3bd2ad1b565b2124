#pragma once
// One notice thread: its check runs on a worker thread and hands over to the main thread, which decides
// and shows the window (windows and message boxes only on the main thread). The object lives on the main
// thread; Stop() (also the destructor) ends the worker's downloads and waits for it, and closes the
// window it showed.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

class CNoticeThread : public QObject {
    Q_OBJECT
public:
    // work runs on the worker with the abort flag; done runs on the main thread afterwards and may give
    // the window it showed.
    using Work = std::function<void(const std::atomic<bool>& abort)>;
    using Done = std::function<QWidget*()>;

    CNoticeThread(Work work, Done done, QObject* parent = nullptr);
    ~CNoticeThread() override;

    bool Start();
    void Stop();
    bool IsRunning() const { return m_running.load(); }
    QWidget* Window() const { return m_window; }

signals:
    // The check has ended and its window, if any, is shown.
    void Finished();

private:
    Work m_work;
    Done m_done;
    std::thread m_thread;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_running{false};
    QPointer<QWidget> m_window;
};
