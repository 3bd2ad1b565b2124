/*
 * Puts a message, a bar and a counter around the database update job and leaves the running of it
 * to the CMaintenanceDlg frame. exec() creates the job for m_mode and hands it to the frame,
 * StartWork() counts and starts, and OnProgress() and OnEnd() show how it went. The job is owned
 * here while the frame is given a plain pointer, so the pointer has to be set after the job is
 * made and cleared before it is destroyed.
 */
#include "CDatabaseUpdateDlg.h"

#include "db/AppContext.h"
#include "CDatabaseUpdateJob.h"
#include "db/VeyMessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

CDatabaseUpdateDlg::CDatabaseUpdateDlg(CSQLConnection* connection, QWidget* parent)
    : CMaintenanceDlg(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Aktualizacja bazy"));
    m_message = new QLabel(QStringLiteral("Uprzejmie proszę poczekać! Trwa aktualizacja bazy!"), this);
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_counter = new QLabel(QStringLiteral("0 / 0"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_message, 0, 0, 1, 2);
    grid->addWidget(m_progress, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Liczba zaktualizowanych rekordów - "), this), 2, 0);
    grid->addWidget(m_counter, 2, 1);
    grid->addWidget(m_cancelButton, 3, 1, Qt::AlignRight);
    resize(420, sizeHint().height());
}

CDatabaseUpdateDlg::~CDatabaseUpdateDlg()
{
    // The job goes before the frame's destructor could wait for it.
    if (m_job) {
        m_job->Cancel();
        m_job->Wait();
    }
    // The members of this class are destroyed before the base destructor runs, so the frame must
    // no longer point at the job by then.
    SetJob(nullptr);
}

int CDatabaseUpdateDlg::exec()
{
    // Returns without showing the window or making a job, which leaves m_job null; the destructor
    // allows for that.
    if (m_mode != 0 && m_mode != 1)
        return QDialog::Accepted; // nothing to do for another mode
    m_job = std::make_unique<CDatabaseUpdateJob>(m_connection, m_mode);
    SetJob(m_job.get());
    return CMaintenanceDlg::exec();
}

bool CDatabaseUpdateDlg::StartWork()
{
    const int n = m_job->CountRows();
    // CountRows() gives a negative number when it fails; the range is kept at 1 or more for that
    // case and for an empty table.
    m_progress->setRange(0, qMax(n, 1));
    m_progress->setValue(0);
    if (n < 0 || !StartJob(*m_job)) {
        EndWithout(-1);
        return false;
    }
    return true;
}

void CDatabaseUpdateDlg::OnProgress(int done)
{
    m_progress->setValue(qMin(done, m_progress->maximum()));
    m_counter->setText(QStringLiteral("%1 / %2").arg(QString::number(done), QString::number(m_job->Count())));
}

void CDatabaseUpdateDlg::OnEnd(int outcome)
{
    // Failures of the query and of single series are reported whatever the outcome. Only outcome
    // 0, a cancelled run, adds a message of its own.
    if (m_job && m_job->QueryFailed())
        VeyMessageBox(QStringLiteral("Błąd aktualizacji serii!"), Vey::MB_OK | Vey::MB_ICONERROR);
    if (m_job)
        for (const QString& text : m_job->FailedSeries())
            VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
    if (outcome == 0)
        VeyMessageBox(QStringLiteral("Aktualizacja bazy została przerwana. Baza pozostała bez zmian."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    accept();
}

QString CDatabaseUpdateDlg::BusyText() const
{
    return QStringLiteral("Aktualizacja bazy musi zostać wykonana w całości.");
}
