#pragma once
// Dialog 366 "Przebudowa bazy": the progress of the database rebuild, one bar for the running pass and
// one for the whole, the pass counter and the four pass labels. The work starts a second after the
// window appears and runs on a worker (CDatabaseRebuildJob); "Przerwij" cancels it, which rolls the run
// back whole. The window closes itself when the work has ended; before that the close box and Escape
// only say that the rebuild must run to the end.

#include <QDialog>
#include <memory>

class CDatabaseRebuildJob;
class CSQLConnection;
class QLabel;
class QProgressBar;
class QPushButton;

class CDatabaseRebuildDlg : public QDialog {
    Q_OBJECT
public:
    CDatabaseRebuildDlg(CSQLConnection* connection, bool subjectHeadings, bool personalHeadings, bool descriptions,
                        bool periodicalCopies, QWidget* parent = nullptr);
    ~CDatabaseRebuildDlg() override;

    CDatabaseRebuildJob& Job() { return *m_job; }
    QProgressBar* PassBar() const { return m_passBar; }
    QProgressBar* OverallBar() const { return m_overallBar; }
    QLabel* CounterText() const { return m_counter; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool IsDone() const { return m_done; }
    // The outcome of the job (CDatabaseRebuildJob::Outcome) once done.
    int Outcome() const { return m_outcome; }

    void reject() override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void OnTimer();
    void OnProgress(int pass, int done);
    void OnFinished();
    void SetPassLabel(int pass, bool running);

    std::unique_ptr<CDatabaseRebuildJob> m_job;
    QLabel* m_labels[4] = {};
    QProgressBar* m_passBar = nullptr;
    QProgressBar* m_overallBar = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_notifyType = 0;
    int m_currentPass = -1;
    int m_overall = 0;
    bool m_started = false;
    bool m_done = false;
    int m_outcome = 0;
};

// The rebuild of the main database with its four parts, run modally on the main connection. The caller
// (the application, which keeps it to once a run) hides its status window first. 1 when the rebuild ran
// to its end and was committed, 0 when it was cancelled or failed.
int RunDatabaseRebuildDialog(bool subjectHeadings, bool personalHeadings, bool descriptions, bool periodicalCopies,
                             QWidget* parent = nullptr);
