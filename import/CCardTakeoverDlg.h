#pragma once
// "Przejęcie opisów kartotekowych": takes over the card-file descriptions still waiting in the description
// bank into the library catalogue, those of the whole bank (mode 1) or of one bank statement (mode 0), on
// the worker job CCardTakeoverJob, with a progress bar, a running count and cancellation. When the run
// ends the bank windows are told to reload their lists.

#include <QDialog>

#include <memory>

class CCardTakeoverJob;
class CSelectedBankStatement;
class QLabel;
class QProgressBar;
class QPushButton;

// The texts of the dialog, without a screen.
namespace CardTakeoverText {
// The question of the opening: whole bank or one statement, with the count.
QString Question(int count, bool wholeBank);
}

class CCardTakeoverDlg : public QDialog {
    Q_OBJECT
public:
    // The take-over works on the holder's bank connection and its link to the main database (the
    // application's bank holder when null).
    explicit CCardTakeoverDlg(QWidget* parent = nullptr, CSelectedBankStatement* bank = nullptr);
    ~CCardTakeoverDlg() override;

    // 1 the whole bank (after construction), 0 one statement.
    int m_mode = 1;
    // The statement of the one-statement mode (0: none).
    void SetStatement(int statementId) { m_statementId = statementId; }

    // Counts the waiting descriptions; with none it says so and ends without showing the dialog.
    int exec() override;

    // ---- for the window's users and tests ----
    // The registered progress notice of the job.
    static int ProgressEventType();
    void OnTakeOver();
    void OnCancelOrClose();
    bool IsJobRunning() const;
    QString Text() const;
    QPushButton* TakeOverButton() const { return m_takeOver; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Progress() const { return m_progress; }
    CCardTakeoverJob& Job() const { return *m_job; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    bool Prepare();
    void OnProgress(int step, int value);

    std::unique_ptr<CCardTakeoverJob> m_job;
    int m_statementId = 0;
    bool m_finishing = false; // cancelled, waiting for the job's last notice
    QLabel* m_text = nullptr;
    QLabel* m_caption = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_takeOver = nullptr;
    QPushButton* m_cancel = nullptr;
};
