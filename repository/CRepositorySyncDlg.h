#pragma once
// "Synchronizacja danych": the waiting window of a synchronisation with the central repository. A worker
// thread runs CRepositorySync on connections of its own; the window shows its progress, answers its
// questions (the boxes are shown here, on the window's thread), lets the librarian stop it between two
// readers, and shows the summary of what failed when it ends.

#include "CRepositorySync.h"

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

class CRepositorySyncDlg : public QDialog {
    Q_OBJECT
public:
    // How the worker opens its own connection: data source or connection string, login and password.
    struct Source {
        QString dsn, user, password;
    };

    CRepositorySyncDlg(QWidget* parent, const Source& repository, const Source& library, int school,
                       const QString& libraryStamp);
    ~CRepositorySyncDlg() override;

    // Starts the worker (the window starts it itself one second after it is shown).
    void Start();
    bool IsFinished() const { return m_finished; }
    void RequestStop();

    // The run's results, once finished.
    QStringList m_errors;
    QStringList m_notes;
    bool m_reached = false;
    bool m_stopped = false;
    int m_pushed = 0;
    int m_pulled = 0;
    bool m_libraryStampChanged = false;
    QString m_newLibraryStamp;

    QProgressBar* m_progress = nullptr;
    QLabel* m_caption = nullptr;
    QPushButton* m_stop = nullptr;

    // The summary text shown at the end ("" when there is nothing to tell).
    QString SummaryText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnSyncDone();

    Source m_repository, m_library;
    int m_school;
    QString m_libraryStamp;
    QThread* m_thread = nullptr;
    std::atomic<bool>* m_stopFlag = nullptr;
    bool m_started = false;
    bool m_finished = false;
};
