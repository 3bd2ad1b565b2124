#pragma once
// Dialog 249 "Inicjalizacja bazy": the heading initialisation after a conversion (CDatabaseInitJob). The
// caller sets the connection and the expected value 100 before exec(); "&OK" closes the window after the
// work (or after a refusal); Escape never closes it.

#include "CMaintenanceDlg.h"

#include <memory>

class CDatabaseInitJob;
class CSQLConnection;
class QLabel;
class QProgressBar;

class CDatabaseInitDlg : public CMaintenanceDlg {
    Q_OBJECT
public:
    explicit CDatabaseInitDlg(QWidget* parent = nullptr);
    ~CDatabaseInitDlg() override;

    CSQLConnection* m_connection = nullptr;
    int m_expected = 0;

    CDatabaseInitJob* Job() const { return m_job.get(); }
    QLabel* Text() const { return m_text; }
    QPushButton* OkButton() const { return m_ok; }

protected:
    bool StartWork() override;
    void OnProgress(int done) override;
    void OnEnd(int outcome) override;
    QString BusyText() const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::unique_ptr<CDatabaseInitJob> m_job;
    QLabel* m_text = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
};
