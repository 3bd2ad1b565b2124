/*
 * Asks whether to take over the waiting descriptions, runs the job and shows how it goes. exec()
 * counts first and opens the dialog only if something waits; OnTakeOver then fills the job's id
 * list and starts its thread. From there the job reports through posted events, which event()
 * passes to OnProgress on the dialog's thread. The button, Esc and the window's close box all lead
 * to OnCancelOrClose, which cancels a running job or closes an idle dialog.
 */
#include "CCardTakeoverDlg.h"

#include "CCardTakeoverJob.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/StatementHolders.h"
#include "browse/StatementRefresh.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

QString CardTakeoverText::Question(int count, bool wholeBank)
{
    // 2 to 4: "są ... opisy"; otherwise "jest ... opis" (1) or "jest ... opisów".
    const bool few = count >= 2 && count <= 4;
    const QString verb = few ? QStringLiteral("są") : QStringLiteral("jest");
    const QString ending = few ? QStringLiteral("y") : (count == 1 ? QString() : QStringLiteral("ów"));
    const QString form = wholeBank ? QStringLiteral("Czy na pewno chcesz przejąć wszystkie opisy BZCZ z banku opisów?\n\n W banku %1 "
                                                    "w tej chwili %2 opis%3 do przejęcia.\n")
                                   : QStringLiteral("Czy na pewno chcesz przejąć wszystkie opisy BZCZ z danego zestawienia?\n\n W "
                                                    "zestawieniu %1 w tej chwili %2 opis%3 do przejęcia.\n");
    // A count of 3 in the whole bank gives "W banku są w tej chwili 3 opisy do przejęcia"; 1 gives
    // "jest" and "opis", 5 gives "jest" and "opisów".
    return form.arg(verb, QString::number(count), ending);
}

// The type is registered on the first call and kept, so the number given to Start is the one
// event() compares with.
int CCardTakeoverDlg::ProgressEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

// The job keeps a reference to the holder, not a copy, so a holder passed in must outlive the
// dialog.
CCardTakeoverDlg::CCardTakeoverDlg(QWidget* parent, CSelectedBankStatement* bank)
    : QDialog(parent), m_job(std::make_unique<CCardTakeoverJob>(bank ? *bank : BankStatement()))
{
    setWindowTitle(QStringLiteral("Przejęcie opisów kartotekowych"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Opisy BZCZ"), this);
    auto* inner = new QVBoxLayout(group);
    m_text = new QLabel(group);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(380);
    inner->addWidget(m_text);
    m_caption = new QLabel(QStringLiteral("Opis:"), group);
    inner->addWidget(m_caption);
    m_progress = new QProgressBar(group);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    inner->addWidget(m_progress);
    layout->addWidget(group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_takeOver = new QPushButton(QStringLiteral("&Przejmij"), this);
    m_cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    m_takeOver->setDefault(true);
    buttons->addWidget(m_takeOver);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_takeOver, &QPushButton::clicked, this, &CCardTakeoverDlg::OnTakeOver);
    connect(m_cancel, &QPushButton::clicked, this, &CCardTakeoverDlg::OnCancelOrClose);
}

CCardTakeoverDlg::~CCardTakeoverDlg()
{
    // Closing is refused while the job runs, so this serves an owner that destroys the dialog
    // directly.
    if (m_job->IsThreadActive()) {
        VeyMessageBox(QStringLiteral("Trwa przejmowanie ostatniego opisu... Cierpliwości."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        m_job->Cancel();
        m_job->Wait();
    }
}

bool CCardTakeoverDlg::Prepare()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    const bool wholeBank = m_mode == 1;
    // Here -1 asks for the whole bank. A count that cannot be read comes back as -1 too, is stored
    // as 0 and ends like an empty bank, without the dialog.
    const int count = m_job->CountWaiting(wholeBank ? -1 : m_statementId);
    m_job->SetCount(qMax(count, 0));
    if (count <= 0) {
        VeyMessageBox(QStringLiteral("W banku opisów nie ma opisów kartotekowych do przejęcia!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    m_text->setText(CardTakeoverText::Question(count, wholeBank));
    return true;
}

int CCardTakeoverDlg::exec()
{
    if (!Prepare()) {
        // Set by hand because the base exec(), which would set it, is not reached; result() then
        // agrees with the returned value.
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

bool CCardTakeoverDlg::IsJobRunning() const
{
    return m_job->IsThreadActive();
}

QString CCardTakeoverDlg::Text() const
{
    return m_text->text();
}

void CCardTakeoverDlg::OnTakeOver()
{
    if (m_job->IsThreadActive())
        return;
    m_takeOver->setEnabled(false);
    m_cancel->setText(QStringLiteral("&Anuluj"));
    m_cancel->setEnabled(true);
    m_text->setText(QStringLiteral("Trwa przygotowanie do przejmowania opisów kartotekowych..."));
    // A provisional maximum from the earlier count; the list read below may be longer or shorter
    // and sets it again. It is at least 1, since a range of 0 to 0 would show as busy.
    m_progress->setRange(0, qMax(1, m_job->Count()));
    m_progress->setValue(0);
    // The list is read afresh for every run.
    const bool filled = m_mode == 1 ? m_job->FillFromBank() : m_job->FillFromStatement(m_statementId);
    if (filled)
        m_progress->setRange(0, qMax(1, m_job->Count()));
    // The list must be complete before Start, because Run() takes ids from it on the other thread.
    // If either step fails, no closing notice comes to reset the text and buttons, so that is done
    // here.
    if (!filled || !m_job->Start(this, unsigned(ProgressEventType()))) {
        m_text->setText(QStringLiteral("Przerwane! Przejęto %1 z %2 opisów.").arg(QString::number(0), QString::number(m_job->Count())));
        m_cancel->setText(QStringLiteral("&Zamknij"));
        m_takeOver->setEnabled(true);
    }
}

void CCardTakeoverDlg::OnCancelOrClose()
{
    if (m_job->IsThreadActive()) {
        if (m_finishing)
            return;
        if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz przerwać operację przejmowania opisów kartotekowych?"),
                          Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
            return;
        // The description under way is finished first; the job then reports that it was cancelled.
        m_finishing = true;
        m_job->Cancel();
        m_cancel->setText(QStringLiteral("&Zamknij"));
        m_cancel->setEnabled(false);
        return;
    }
    // The base version by name: this class's reject() calls this method and would recurse without
    // end.
    QDialog::reject();
}

void CCardTakeoverDlg::OnProgress(int step, int value)
{
    if (step > 0) {
        m_text->setText(QStringLiteral("Przejmowanie opisu %1 z %2.").arg(QString::number(step), QString::number(value)));
        m_progress->setValue(qMin(step, m_progress->maximum()));
        return;
    }
    // The run ended: the thread is leaving Run(); the bank windows reload their lists now that nothing
    // else uses the connections.
    m_job->Wait();
    m_finishing = false;
    // Only the descriptions that reached the catalogue count as taken over; those that failed stay
    // waiting in the bank and are named apart.
    const int failed = m_job->Failed();
    // The job counts failures as processed: cancelled after 6 of 10 with 2 failed, value is 6 and
    // the text says 4 of 10.
    const int taken = qMax(0, value - failed);
    if (step == 0)
        m_text->setText(QStringLiteral("Zakończone. Przejęto %1 opisów kartotekowych.").arg(taken));
    else
        m_text->setText(QStringLiteral("Przerwane! Przejęto %1 z %2 opisów.").arg(QString::number(taken), QString::number(m_job->Count())));
    if (failed > 0)
        m_text->setText(m_text->text() + QStringLiteral("\nNie przejęto opisów: %1 (szczegóły w pliku vey.log).").arg(failed));
    m_cancel->setText(QStringLiteral("&Zamknij"));
    m_cancel->setEnabled(true);
    // After a cancelled run the rest can be taken over with a new run; after a finished one the
    // button stays disabled.
    if (step < 0)
        m_takeOver->setEnabled(true);
    StatementRefresh& refresh = StatementRefresh::Instance();
    emit refresh.refreshBankStatements(-1, -1);
    emit refresh.refreshBankCatalogue(-1, -1);
}

bool CCardTakeoverDlg::event(QEvent* e)
{
    // The type is checked before the cast, because other events are not CThreadJobEvent objects.
    if (e->type() == QEvent::Type(ProgressEventType())) {
        auto* p = static_cast<CThreadJobEvent*>(e);
        OnProgress(int(p->wParam()), int(p->lParam()));
        return true;
    }
    return QDialog::event(e);
}

void CCardTakeoverDlg::closeEvent(QCloseEvent* e)
{
    // The job lives in the dialog: the dialog stays until the job has ended.
    if (m_job->IsThreadActive()) {
        e->ignore();
        OnCancelOrClose();
        return;
    }
    // With no job running the base handler calls reject(), which closes the dialog through
    // OnCancelOrClose.
    QDialog::closeEvent(e);
}

// Esc arrives here, so it gets the same question as the button.
void CCardTakeoverDlg::reject()
{
    OnCancelOrClose();
}
