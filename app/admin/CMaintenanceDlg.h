#pragma once
// The common frame of the maintenance windows whose work runs as a job on a worker thread: the work
// starts a second after the window appears, progress and the end arrive as the job's events, "Przerwij"
// cancels the job, and the close box and Escape are refused with the window's own text while it runs.

#include <QDialog>

class CThreadJob;
class QPushButton;

class CMaintenanceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMaintenanceDlg(QWidget* parent = nullptr);
    ~CMaintenanceDlg() override;

    bool IsRunning() const { return m_running; }
    bool IsDone() const { return m_done; }
    int Outcome() const { return m_outcome; }
    QPushButton* CancelButton() const { return m_cancelButton; }

protected:
    // Counts and starts the job (the timer's work); false when nothing was started.
    virtual bool StartWork() = 0;
    virtual void OnProgress(int done) = 0;
    virtual void OnEnd(int outcome) = 0;
    // The text shown when the window is to close while the work runs.
    virtual QString BusyText() const = 0;

    // Starts the job with the window's event type.
    bool StartJob(CThreadJob& job);
    void SetJob(CThreadJob* job) { m_job = job; }
    // Ends the work without a job (nothing to do or a refusal).
    void EndWithout(int outcome);

    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

    QPushButton* m_cancelButton = nullptr;

private:
    void OnTimer();

    CThreadJob* m_job = nullptr;
    int m_eventType = 0;
    bool m_running = false;
    bool m_done = false;
    int m_outcome = 0;
};
