#pragma once
// Dialog 345 "Aktualizacja indeksów": the index update (CIndexRebuildJob) with its progress bar and
// counter "%d / %d"; "Zamknij" is enabled when the work has ended.

#include "CMaintenanceDlg.h"

#include <memory>

class CIndexRebuildJob;
class CSQLConnection;
class QLabel;
class QProgressBar;

class CIndexRebuildDlg : public CMaintenanceDlg {
    Q_OBJECT
public:
    explicit CIndexRebuildDlg(CSQLConnection* connection = nullptr, QWidget* parent = nullptr);
    ~CIndexRebuildDlg() override;

    CIndexRebuildJob& Job() { return *m_job; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* Counter() const { return m_counter; }
    QPushButton* CloseButton() const { return m_close; }

protected:
    bool StartWork() override;
    void OnProgress(int done) override;
    void OnEnd(int outcome) override;
    QString BusyText() const override;

private:
    std::unique_ptr<CIndexRebuildJob> m_job;
    QProgressBar* m_progress = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_close = nullptr;
};
