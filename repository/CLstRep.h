#pragma once
// "Centralne repozytorium": the list of the readers of the central repository with the commands that open,
// create and delete a reader, synchronise this library with the repository and show the statistics of all
// institutions.

#include <QPointer>
#include <QWidget>
#include <functional>

class CVEYGrid;
class CRepositoryReaderDlg;
class CSQLConnection;
class QPushButton;

class CLstRep : public QWidget {
    Q_OBJECT
public:
    // repository: the application's repository connection; connect opens it (false when unreachable).
    CLstRep(QWidget* parent, CSQLConnection* repository, CSQLConnection* main, std::function<bool()> connectRepository);
    ~CLstRep() override;

    void OnInitialUpdate();
    void SetupGrid();
    void OpenReader(int id);
    void DeleteReader();
    void StampInstitution();
    void OnNowy();
    void OnDane();
    void OnRowDblClk();
    void OnSynchronizuj();
    void OnStatystyka();

    // This library's institution (PAR_REPO_SCHOOL) and its stamp; read from the settings by default.
    std::function<int()> m_school;
    // Runs the synchronisation window; the default builds it over the application's connections.
    std::function<void()> m_runSync;
    // Runs a modal dialog (tests replace it).
    std::function<int(QDialog&)> m_exec;
    // The logged-in program user (set by the application).
    std::function<int()> m_userId;
    // Called by the destructor (the controller forgets its window).
    std::function<void()> m_onDestroyed;

    CVEYGrid* m_grid = nullptr;
    CRepositoryReaderDlg* m_dlg = nullptr;
    QPushButton *m_stats = nullptr, *m_close = nullptr, *m_new = nullptr, *m_data = nullptr, *m_sync = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Registered();
    void EnableData();
    void CloseWindow();

    CSQLConnection* m_repo;
    CSQLConnection* m_main;
    std::function<bool()> m_connect;
};
