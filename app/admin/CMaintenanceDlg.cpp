/*
 * A single timer shot calls StartWork, which may pass a job to StartJob; the job's events return
 * through event() to OnProgress or, at the end, to EndWithout. m_running holds from a successful
 * start until that end, and closing is refused meanwhile.
 */
#include "CMaintenanceDlg.h"

#include "db/CThreadJob.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>

CMaintenanceDlg::CMaintenanceDlg(QWidget* parent)
    : QDialog(parent)
{
    m_eventType = QEvent::registerEventType();
    m_cancelButton = new QPushButton(QStringLiteral("Przerwij"), this);
    m_cancelButton->setEnabled(false);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_cancelButton->setEnabled(false);
        if (m_job)
            m_job->Cancel();
    });
    QTimer::singleShot(1000, this, &CMaintenanceDlg::OnTimer);
}

CMaintenanceDlg::~CMaintenanceDlg()
{
    // The job was started with this window as its event target, so it is cancelled and waited for
    // before the window goes.
    if (m_job) {
        m_job->Cancel();
        m_job->Wait();
    }
}

void CMaintenanceDlg::OnTimer()
{
    if (m_running || m_done)
        return;
    StartWork();
}

bool CMaintenanceDlg::StartJob(CThreadJob& job)
{
    m_job = &job;
    if (!job.Start(this, unsigned(m_eventType)))
        return false;
    m_running = true;
    m_cancelButton->setEnabled(true);
    return true;
}

void CMaintenanceDlg::EndWithout(int outcome)
{
    // The state is settled before OnEnd, so an override can close the window; reject() refuses
    // while m_running is set.
    m_running = false;
    m_done = true;
    m_outcome = outcome;
    m_cancelButton->setEnabled(false);
    OnEnd(outcome);
}

bool CMaintenanceDlg::event(QEvent* e)
{
    if (m_eventType && e->type() == QEvent::Type(m_eventType)) {
        auto* p = static_cast<CThreadJobEvent*>(e);
        // A negative wParam marks the end, with the outcome in lParam; otherwise lParam is
        // progress: wParam 0 with lParam 40 calls OnProgress(40).
        if (p->wParam() < 0) {
            if (m_job)
                m_job->Wait();
            EndWithout(int(p->lParam()));
        } else {
            OnProgress(int(p->lParam()));
        }
        return true;
    }
    return QDialog::event(e);
}

void CMaintenanceDlg::closeEvent(QCloseEvent* e)
{
    if (m_running) {
        VeyMessageBox(BusyText(), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CMaintenanceDlg::reject()
{
    if (m_running) {
        VeyMessageBox(BusyText(), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    QDialog::reject();
}
