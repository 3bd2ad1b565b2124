// Worker jobs: progress reaches the window's thread, cancel stops the work, the job outlives its thread.

#include "db/CThreadJob.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Counts to the given number in steps of 5 ms, posting each step; returns -1 when cancelled.
class CountJob : public CThreadJob {
public:
    explicit CountJob(int steps) : m_steps(steps) {}
    // The stop has to be made here and not left to the base class: by the time the base destructor
    // runs, the members Run() uses and the override itself are gone.
    ~CountJob() override
    {
        Cancel();
        Wait();
    }
    std::atomic<int> m_done{0};
    std::atomic<bool> m_release{false};
    // A plain bool, so it must be set before Start(); the worker only reads it.
    bool m_waitForRelease = false;

protected:
    // Posts (step, total) after each step, then (0, steps done) at the end, or (-1, steps done)
    // when cancelled. The return value becomes the job's result.
    int Run() override
    {
        while (m_waitForRelease && !m_release.load())
            QThread::msleep(1);
        for (int i = 0; i < m_steps; ++i) {
            // Tested before each step, so a cancelled job ends after at most the step in progress.
            if (IsCancelled()) {
                PostProgress(-1, m_done.load());
                return -1;
            }
            QThread::msleep(5);
            m_done.store(i + 1);
            PostProgress(i + 1, m_steps);
        }
        PostProgress(0, m_done.load());
        return m_steps;
    }

private:
    int m_steps;
};

// Stands for the window: records the two numbers of each event of its type.
class Receiver : public QObject {
public:
    explicit Receiver(int type) : m_type(type) {}
    QList<QPair<qintptr, qintptr>> m_events;
    bool m_onOwnThread = true;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == m_type) {
            auto* je = static_cast<CThreadJobEvent*>(e);
            m_events.append({je->wParam(), je->lParam()});
            // Once false it stays false, so a single delivery on a wrong thread is noticed.
            m_onOwnThread = m_onOwnThread && QThread::currentThread() == thread();
            return true;
        }
        return QObject::event(e);
    }

private:
    int m_type;
};

} // namespace

class TestThreadJob : public QObject {
    Q_OBJECT
private slots:
    void runsToTheEnd()
    {
        const int type = QEvent::registerEventType();
        Receiver window(type);
        CountJob job(10);
        QCOMPARE(job.GetResult(), 0);
        QVERIFY(job.Start(&window, unsigned(type)));
        QVERIFY(job.Wait(5000));
        QVERIFY(!job.IsRunning());
        QCOMPARE(job.GetResult(), 10);
        // Ten steps and the closing event make 11. Posted events arrive only while the event loop
        // runs, which this macro sees to.
        QTRY_COMPARE(window.m_events.size(), 11);
        QCOMPARE(window.m_events.first(), (QPair<qintptr, qintptr>(1, 10)));
        QCOMPARE(window.m_events.last(), (QPair<qintptr, qintptr>(0, 10)));
        QVERIFY(window.m_onOwnThread);

        // The same job runs again; the result is cleared at the start.
        QVERIFY(job.Start(&window, unsigned(type)));
        QVERIFY(job.Wait(5000));
        QCOMPARE(job.GetResult(), 10);
    }

    void cancelled()
    {
        const int type = QEvent::registerEventType();
        Receiver window(type);
        CountJob job(100000);
        QVERIFY(job.Start(&window, unsigned(type)));
        QTRY_VERIFY(job.m_done.load() >= 3);
        QVERIFY(job.IsRunning());
        QVERIFY(!job.Start(&window, unsigned(type))); // still running: no second thread
        job.Cancel();
        QVERIFY(!job.IsRunning()); // at once
        QVERIFY(job.Wait(5000));   // and the thread ends after the current step
        QCOMPARE(job.GetResult(), -1);
        QVERIFY(job.m_done.load() < 100000);
        QTRY_VERIFY(!window.m_events.isEmpty() && window.m_events.last().first == -1);
    }

    // The worker is held at the top of Run() until the cancel is set, so it must end before its
    // first step.
    void cancelledBeforeTheThreadBegins()
    {
        CountJob job(1000);
        job.m_waitForRelease = true;
        QVERIFY(job.Start(nullptr, 0));
        job.Cancel();
        job.m_release = true;
        QVERIFY(job.Wait(5000));
        QVERIFY(!job.IsRunning());
        QCOMPARE(job.GetResult(), -1);
    }

    void nothingPostedWithoutWindowOrMessage()
    {
        const int type = QEvent::registerEventType();
        Receiver window(type);
        CountJob a(3), b(3);
        QVERIFY(a.Start(nullptr, unsigned(type)));
        QVERIFY(b.Start(&window, 0));
        QVERIFY(a.Wait(5000) && b.Wait(5000));
        // Gives a wrongly posted event the chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(window.m_events.size(), 0);
        QCOMPARE(a.GetResult(), 3);
    }

    void destroyedWhileRunning()
    {
        // The destructor cancels and waits: the thread never works on a destroyed job.
        QElapsedTimer t;
        t.start();
        {
            CountJob job(100000);
            QVERIFY(job.Start(nullptr, 0));
            QTRY_VERIFY(job.m_done.load() >= 1);
        }
        // All the steps would take 100000 * 5 ms, over eight minutes, so a short time proves the
        // cancel.
        QVERIFY(t.elapsed() < 5000);
    }
};

QTEST_GUILESS_MAIN(TestThreadJob)
#include "tst_threadjob.moc"
