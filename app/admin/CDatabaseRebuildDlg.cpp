/*
 * Shows a modal window over the rebuild job and turns the job's events into bars, labels and
 * closing messages. The constructor sets a timer that leads to OnTimer(), which counts the rows
 * and starts the worker. The worker's events come back through event(), which passes them to
 * OnProgress() or, at the end, to OnFinished(). m_outcome has to be set before OnFinished() is
 * called, because that method picks its message from it, sets m_done and closes the window.
 */
#include "CDatabaseRebuildDlg.h"

#include "db/AppContext.h"
#include "CDatabaseRebuildJob.h"
#include "DescriptionLinks.h"
#include "backup/UpgradeWorkLeft.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
// Pass labels in the order of the passes: subject headings, personal headings, descriptions, copies.
const char* const kPassLabels[] = {"Hasła przedmiotowe", "Hasła formalne", "Opisy", "Zasoby czasopism"};
// Indexed by pass number like kPassLabels; OnProgress() puts the rows done in %1 and the count
// taken before the start in %2.
const char* const kCounterTexts[] = {"Hasła przedmiotowe: %1 / %2", "Hasła formalne: %1 / %2", "Opisy: %1 / %2",
                                     "Zasoby czasopism: %1 / %2"};
} // namespace

CDatabaseRebuildDlg::CDatabaseRebuildDlg(CSQLConnection* connection, bool subjectHeadings, bool personalHeadings,
                                         bool descriptions, bool periodicalCopies, QWidget* parent)
    : QDialog(parent),
      m_job(std::make_unique<CDatabaseRebuildJob>(connection, subjectHeadings, personalHeadings, descriptions, periodicalCopies))
{
    setWindowTitle(QStringLiteral("Przebudowa bazy"));
    // A type registered at run time cannot clash with Qt's own events, and event() relies on it
    // before it casts.
    m_notifyType = QEvent::registerEventType();
    auto* grid = new QGridLayout(this);
    // The labels in the window's order: descriptions first, as the original window lists them.
    const int rows[4] = {1, 2, 0, 3};
    // p is the pass and rows[p] its grid row, so pass 2 lands in row 0 while passes 0 and 1 move
    // down to rows 1 and 2.
    for (int p = 0; p < 4; ++p) {
        m_labels[p] = new QLabel(QString::fromUtf8(kPassLabels[p]), this);
        grid->addWidget(m_labels[p], rows[p], 0);
    }
    m_passBar = new QProgressBar(this);
    m_overallBar = new QProgressBar(this);
    m_counter = new QLabel(this);
    m_cancel = new QPushButton(QStringLiteral("Przerwij"), this);
    grid->addWidget(m_passBar, 4, 0, 1, 2);
    grid->addWidget(m_counter, 5, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Całość:"), this), 6, 0);
    grid->addWidget(m_overallBar, 7, 0, 1, 2);
    grid->addWidget(m_cancel, 8, 1, Qt::AlignRight);
    // A range of 0 to 0 would make QProgressBar show a busy animation, so both bars wait at 0 of
    // 1.
    m_passBar->setRange(0, 1);
    m_overallBar->setRange(0, 1);
    m_passBar->setValue(0);
    m_overallBar->setValue(0);
    // Cancelling is a request: the job looks at it between rows, so the window stays open until
    // the end event brings the outcome.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        m_job->Cancel();
    });
    resize(420, sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // Placed above the middle: with a screen 1080 high and a window 240 high, top is 540 - 240
        // - 50 = 250. On a screen 400 high it would be -90, which the move turns into 0.
        const int top = s.height() / 2 - height() - 50;
        move(s.left() + (s.width() - width()) / 2, s.top() + (top > 0 ? top : 0));
    }
    QTimer::singleShot(1000, this, &CDatabaseRebuildDlg::OnTimer);
}

CDatabaseRebuildDlg::~CDatabaseRebuildDlg()
{
    // The worker posts to this window and uses the job, so it has to end before either is
    // destroyed. Cancelling first keeps the wait from lasting for the rest of the run.
    m_job->Cancel();
    m_job->Wait();
}

// Bold marks the running pass and grey a finished one; nothing here enables a label again, so a
// pass cannot be shown as running twice.
void CDatabaseRebuildDlg::SetPassLabel(int pass, bool running)
{
    if (pass < 0 || pass > 3)
        return;
    QFont f = m_labels[pass]->font();
    f.setBold(running);
    m_labels[pass]->setFont(f);
    if (!running)
        m_labels[pass]->setEnabled(false);
}

void CDatabaseRebuildDlg::OnTimer()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_job->CountRows()) {
        m_outcome = CDatabaseRebuildJob::Failed;
        OnFinished();
        return;
    }
    // An empty database gives a total of 0, which is raised to 1 to keep the bar out of its busy
    // state.
    m_overallBar->setRange(0, qMax(1, m_job->Total()));
    m_overallBar->setValue(0);
    m_currentPass = -1;
    // A start that fails is ended here directly, on the same path as a run that reported a
    // failure.
    if (!m_job->Start(this, unsigned(m_notifyType))) {
        m_outcome = CDatabaseRebuildJob::Failed;
        OnFinished();
    }
}

void CDatabaseRebuildDlg::OnProgress(int pass, int done)
{
    // The first event of a new pass closes the ones before it. A pass that is switched off or has
    // no rows sends no event, so going from pass 0 to pass 2 greys both 0 and 1.
    if (pass != m_currentPass) {
        for (int p = qMax(m_currentPass, 0); p < pass; ++p)
            SetPassLabel(p, false);
        m_currentPass = pass;
        SetPassLabel(pass, true);
        m_passBar->setRange(0, qMax(1, m_job->RowCount(pass)));
    }
    // The count was taken before the run and may be exceeded; QProgressBar ignores a value above
    // its maximum, hence the cap.
    m_passBar->setValue(qMin(done, m_passBar->maximum()));
    m_overallBar->setValue(qMin(m_overallBar->value() + 1, m_overallBar->maximum()));
    m_counter->setText(QString::fromUtf8(kCounterTexts[pass]).arg(QString::number(done), QString::number(m_job->RowCount(pass))));
}

void CDatabaseRebuildDlg::OnFinished()
{
    // The end event is posted from inside Run(), so the thread may still be finishing. The job's
    // results are read after it has stopped.
    if (m_job->IsThreadActive())
        m_job->Wait();
    for (int p = 0; p < 4; ++p)
        SetPassLabel(p, false);
    // Set ahead of the message boxes and accept(), because closeEvent() and reject() refuse while
    // it is false.
    m_done = true;
    if (m_outcome == CDatabaseRebuildJob::Done) {
        if (m_job->DuplicateNumbers())
            VeyMessageBox(QStringLiteral("Program wykrył niespójność w bazie danych.\rPrzynajmniej jedna z ksiąg ma powtórzone "
                                         "numery inwentarzowe.\rSkontaktuj się z serwisem oprogramowania."),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
        if (m_job->CheckFailed())
            VeyMessageBox(QStringLiteral("Nie udało się sprawdzić numerów inwentarzowych.\nSzczegóły zapisano w pliku vey.log."),
                          Vey::MB_OK | Vey::MB_ICONWARNING);
        if (!m_job->FailedIds().isEmpty()) {
            VeyMessageBox(UpgradeWorkLeft::NotSavedText(m_job->FailedIds()), Vey::MB_OK | Vey::MB_ICONWARNING);
        }
    } else if (m_outcome == CDatabaseRebuildJob::Cancelled) {
        VeyMessageBox(QStringLiteral("Przebudowa bazy została przerwana. Baza pozostała bez zmian."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    } else {
        VeyMessageBox(QStringLiteral("Przebudowa bazy nie powiodła się. Baza pozostała bez zmian.\n") + m_job->Error(),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    }
    // Every outcome ends in accept(), so the result of exec() says nothing about success; callers
    // read Outcome().
    accept();
}

bool CDatabaseRebuildDlg::event(QEvent* e)
{
    if (e->type() == QEvent::Type(m_notifyType)) {
        auto* p = static_cast<CThreadJobEvent*>(e);
        if (p->wParam() < 0) {
            m_outcome = int(p->lParam());
            OnFinished();
        } else {
            OnProgress(int(p->wParam()), int(p->lParam()));
        }
        return true;
    }
    return QDialog::event(e);
}

void CDatabaseRebuildDlg::closeEvent(QCloseEvent* e)
{
    if (!m_done) {
        VeyMessageBox(QStringLiteral("Przebudowa bazy musi zostać wykonana w całości."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape arrives here without a close event, so the guard of closeEvent() is needed in this place
// too.
void CDatabaseRebuildDlg::reject()
{
    if (!m_done) {
        VeyMessageBox(QStringLiteral("Przebudowa bazy musi zostać wykonana w całości."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    QDialog::reject();
}

int RunDatabaseRebuildDialog(bool subjectHeadings, bool personalHeadings, bool descriptions, bool periodicalCopies,
                             QWidget* parent)
{
    CDatabaseRebuildDlg dlg(&VeyApp().m_mainConnection, subjectHeadings, personalHeadings, descriptions, periodicalCopies,
                            parent);
    dlg.exec();
    return dlg.Outcome() == CDatabaseRebuildJob::Done ? 1 : 0;
}
