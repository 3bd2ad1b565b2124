#pragma once
// Dialog 423 "Aktualizacja bazy": the one-time rewrite of all descriptions (CDatabaseUpdateJob) in mode 0
// (titles) or 1 (series); the window closes itself when the work has ended, and at once for another mode.

#include "CMaintenanceDlg.h"

#include <memory>

class CDatabaseUpdateJob;
class CSQLConnection;
class QLabel;
class QProgressBar;

class CDatabaseUpdateDlg : public CMaintenanceDlg {
    Q_OBJECT
public:
    explicit CDatabaseUpdateDlg(CSQLConnection* connection = nullptr, QWidget* parent = nullptr);
    ~CDatabaseUpdateDlg() override;

    // The mode, set by the caller before exec(): 0 titles, 1 series; -1 when built.
    int m_mode = -1;
    int exec() override;

    CDatabaseUpdateJob* Job() const { return m_job.get(); }
    QLabel* Counter() const { return m_counter; }

protected:
    bool StartWork() override;
    void OnProgress(int done) override;
    void OnEnd(int outcome) override;
    QString BusyText() const override;

private:
    CSQLConnection* m_connection;
    std::unique_ptr<CDatabaseUpdateJob> m_job;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_counter = nullptr;
};
