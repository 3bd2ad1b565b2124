/*
 * Shows the heading initialisation while CDatabaseInitJob does it on a worker thread. StartWork
 * checks what the caller has set, reads the list of descriptions and starts the job; OnProgress
 * moves the bar and OnEnd lets the user close the window. The dialog owns the job and must outlast
 * its thread.
 */
#include "CDatabaseInitDlg.h"

#include "CDatabaseInitJob.h"
#include "db/CSQLConnection.h"
#include "db/UnattendedRun.h"
#include "db/VeyMessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CDatabaseInitDlg::CDatabaseInitDlg(QWidget* parent)
    : CMaintenanceDlg(parent)
{
    setWindowTitle(QStringLiteral("Inicjalizacja bazy"));
    m_text = new QLabel(QStringLiteral("Inicjalizacja bazy"), this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!IsRunning())
            accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    resize(380, sizeHint().height());
}

CDatabaseInitDlg::~CDatabaseInitDlg()
{
    // The worker has to be finished before the job is destroyed. The base class is then made to
    // forget the job, because m_job is gone before the base part of the dialog is destroyed.
    if (m_job) {
        m_job->Cancel();
        m_job->Wait();
    }
    SetJob(nullptr);
}

bool CDatabaseInitDlg::StartWork()
{
    if (!m_connection) {
        VeyMessageBox(QStringLiteral("Brak połączenia z bazą danych"));
        return false;
    }
    if (m_expected != 100) {
        VeyMessageBox(QStringLiteral("Brak określenia wersji bazy danych"));
        return false;
    }
    // Disabled only after the two refusals above, so that a refused dialog can still be closed
    // with OK.
    m_ok->setEnabled(false);
    m_job = std::make_unique<CDatabaseInitJob>(m_connection);
    if (!m_job->ReadDescriptions()) {
        EndWithout(-1);
        return false;
    }
    // The maximum is at least 1, because a QProgressBar with the range 0 to 0 shows a busy
    // indicator instead of a value.
    m_progress->setRange(0, qMax(m_job->Count(), 1));
    m_progress->setValue(0);
    if (!StartJob(*m_job)) {
        EndWithout(-1);
        return false;
    }
    return true;
}

void CDatabaseInitDlg::OnProgress(int done)
{
    m_progress->setValue(qMin(done, m_progress->maximum()));
    m_text->setText(QStringLiteral("Inicjalizacja bazy: %1 / %2").arg(QString::number(done), QString::number(m_job->Count())));
}

void CDatabaseInitDlg::OnEnd(int outcome)
{
    if (outcome == 0)
        VeyMessageBox(QStringLiteral("Inicjalizacja bazy została przerwana. Pozostałe opisy zostaną przekształcone przy "
                                     "następnym uruchomieniu."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    // Nobody is there to close it in an unattended run (the update job, or a start-up's work under the
    // library's upgrade lock): it closes itself.
    if (Vey::IsUnattended()) {
        accept();
        return;
    }
    // OK becomes available one second after the end. With the dialog as the timer's context,
    // nothing is called if it has been destroyed by then.
    QTimer::singleShot(1000, this, [this] { m_ok->setEnabled(true); });
}

QString CDatabaseInitDlg::BusyText() const
{
    return QStringLiteral("Inicjalizacja musi być dokończona");
}

void CDatabaseInitDlg::keyPressEvent(QKeyEvent* e)
{
    // QDialog would close the window on Escape, so the key is taken here and not passed on.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    CMaintenanceDlg::keyPressEvent(e);
}
