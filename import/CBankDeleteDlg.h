#pragma once
// "Usuwanie opisów z banku": removes one whole statement of the description bank together with its
// descriptions and the index entries only they used, on the worker CBankDeleteWorker, with progress and
// an abort question.

#include <QDialog>

#include <memory>

class CBankDeleteWorker;
class CSQLConnection;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class CBankDeleteDlg : public QDialog {
    Q_OBJECT
public:
    // Works on the bank connection given (the application's when null).
    explicit CBankDeleteDlg(QWidget* parent = nullptr, CSQLConnection* bank = nullptr);
    ~CBankDeleteDlg() override;

    // ---- the handlers, also for tests ----
    void FillList();
    void OnCheck();
    void OnDelete();
    void OnCancel();
    bool IsRunning() const;

    QListWidget* List() const { return m_list; }
    QPushButton* CheckButton() const { return m_check; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Progress() const { return m_progress; }
    QString CountText() const;
    QString DeletedText() const;
    CBankDeleteWorker& Worker() const { return *m_worker; }
    // The registered notice of the worker.
    static int ProgressEventType();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void FitListToItems();
    bool AskAbort();
    void OnProgress(int done, int value);

    CSQLConnection* m_bank;
    std::unique_ptr<CBankDeleteWorker> m_worker;
    int m_statementId = -1;
    int m_count = -1;
    QListWidget* m_list = nullptr;
    QPushButton* m_check = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_countCaption = nullptr;
    QLabel* m_deletedCaption = nullptr;
    QLabel* m_countText = nullptr;
    QLabel* m_deletedText = nullptr;
};
