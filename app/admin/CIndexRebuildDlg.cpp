/*
 * Shows the index update while it runs and tells how it ended. StartWork counts the descriptions,
 * sizes the bar and starts the job; OnProgress then moves the bar and counter, and OnEnd gives the
 * message for the outcome and unlocks the close button. The window owns the job, while the base
 * class holds a plain pointer to it.
 */
#include "CIndexRebuildDlg.h"

#include "db/AppContext.h"
#include "CIndexRebuildJob.h"
#include "db/UnattendedRun.h"
#include "DescriptionLinks.h"
#include "backup/UpgradeWorkLeft.h"
#include "db/VeyMessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Without a connection from the caller the job works from the application's main one.
CIndexRebuildDlg::CIndexRebuildDlg(CSQLConnection* connection, QWidget* parent)
    : CMaintenanceDlg(parent),
      m_job(std::make_unique<CIndexRebuildJob>(connection ? connection : &VeyApp().m_mainConnection))
{
    SetJob(m_job.get());
    setWindowTitle(QStringLiteral("Aktualizacja indeksów"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_counter = new QLabel(QStringLiteral("0 / 0"), this);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_close->setEnabled(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_progress);
    layout->addWidget(m_counter);
    layout->addLayout(buttons);
    resize(380, sizeHint().height());
}

CIndexRebuildDlg::~CIndexRebuildDlg()
{
    // The job goes with this window, before the frame's end would reach it.
    m_job->Cancel();
    m_job->Wait();
    // m_job is destroyed before the base class part, which must not be left with a pointer to it.
    SetJob(nullptr);
}

bool CIndexRebuildDlg::StartWork()
{
    // The count comes before the start because OnProgress and OnEnd show it through Count().
    const int n = m_job->CountDescriptions();
    if (n < 0) {
        EndWithout(-1);
        return false;
    }
    // With no descriptions the range would be 0 to 0, which Qt draws as an endless busy bar.
    m_progress->setRange(0, qMax(n, 1));
    m_progress->setValue(0);
    if (!StartJob(*m_job)) {
        EndWithout(-1);
        return false;
    }
    return true;
}

void CIndexRebuildDlg::OnProgress(int done)
{
    // QProgressBar ignores values beyond its maximum. If descriptions were added after the count,
    // say 101 done of 100, the bar stays full while the label shows "101 / 100".
    m_progress->setValue(qMin(done, m_progress->maximum()));
    m_counter->setText(QStringLiteral("%1 / %2").arg(QString::number(done), QString::number(m_job->Count())));
}

void CIndexRebuildDlg::OnEnd(int outcome)
{
    if (outcome == 1) {
        m_counter->setText(QStringLiteral("%1 / %2").arg(QString::number(m_job->Count()), QString::number(m_job->Count())));
        // Single descriptions that failed do not change the outcome, so they are reported here
        // under success.
        if (!m_job->FailedIds().isEmpty()) {
            VeyMessageBox(UpgradeWorkLeft::NotSavedText(m_job->FailedIds()), Vey::MB_OK | Vey::MB_ICONWARNING);
        }
    } else if (outcome == 0) {
        VeyMessageBox(QStringLiteral("Aktualizacja indeksów została przerwana. Indeksy pozostały bez zmian."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    } else {
        const QString why = m_job->Error();
        VeyMessageBox(QStringLiteral("Aktualizacja indeksów nie powiodła się. Indeksy pozostały bez zmian.") +
                          (why.isEmpty() ? QString() : QStringLiteral("\n") + why),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    }
    // Unlocked only after the messages, whichever way the work ended.
    m_close->setEnabled(true);
    // Nobody is there to close it in an unattended run.
    if (Vey::IsUnattended())
        accept();
}

QString CIndexRebuildDlg::BusyText() const
{
    return QStringLiteral("Aktualizacja indeksów musi zostać wykonana w całości.");
}
