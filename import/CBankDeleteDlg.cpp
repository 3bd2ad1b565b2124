/*
 * Lets the user pick one statement of the description bank, count its descriptions and have a
 * worker thread delete them. Control runs in a fixed order: FillList offers the statements,
 * OnCheck stores the chosen id and count and unlocks the delete button, and OnDelete hands that id
 * to the worker. The worker's notices come back as events that event() unpacks for OnProgress,
 * which also handles the end of the run and fills the list again. While the thread is active,
 * closing or cancelling becomes a request to abort.
 */
#include "CBankDeleteDlg.h"

#include "CBankDeleteWorker.h"

#include "browse/StatementRefresh.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

// The static makes the registration happen once, so the number OnDelete gives the worker is the
// one event() compares with.
int CBankDeleteDlg::ProgressEventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

// The worker is built from m_bank, so m_bank must stay declared before m_worker in the class.
CBankDeleteDlg::CBankDeleteDlg(QWidget* parent, CSQLConnection* bank)
    : QDialog(parent)
    , m_bank(bank ? bank : &VeyApp().m_bankConnection)
    , m_worker(std::make_unique<CBankDeleteWorker>(m_bank))
{
    setWindowTitle(QStringLiteral("Usuwanie opisów z banku"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Zestawienie do usunięcia"), this);
    auto* inner = new QHBoxLayout(group);
    m_list = new QListWidget(group);
    m_check = new QPushButton(QStringLiteral("&Sprawdź"), group);
    inner->addWidget(m_list, 1);
    inner->addWidget(m_check, 0, Qt::AlignTop);
    layout->addWidget(group);
    auto* counts = new QGridLayout;
    m_countCaption = new QLabel(QStringLiteral("Ilość opisów do usunięcia"), this);
    m_deletedCaption = new QLabel(QStringLiteral("Ilość opisów usuniętych"), this);
    m_countText = new QLabel(this);
    m_deletedText = new QLabel(this);
    counts->addWidget(m_countCaption, 0, 0);
    counts->addWidget(m_countText, 0, 1);
    counts->addWidget(m_deletedCaption, 1, 0);
    counts->addWidget(m_deletedText, 1, 1);
    layout->addLayout(counts);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_delete = new QPushButton(QStringLiteral("&Usuń"), this);
    m_cancel = new QPushButton(QStringLiteral("&Zamknij"), this);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    m_list->setEnabled(false);
    m_check->setEnabled(false);
    m_delete->setEnabled(false);
    m_deletedCaption->hide();

    connect(m_check, &QPushButton::clicked, this, &CBankDeleteDlg::OnCheck);
    connect(m_delete, &QPushButton::clicked, this, &CBankDeleteDlg::OnDelete);
    connect(m_cancel, &QPushButton::clicked, this, &CBankDeleteDlg::OnCancel);
    // A count holds for the checked row only. Moving to another row withdraws it and locks
    // deletion until the next check.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int) {
        m_countText->setText(QStringLiteral("---"));
        m_delete->setEnabled(false);
    });
    m_worker->askAbort = [this] { return AskAbort(); };

    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // Comes after the font call and the connections: FitListToItems measures the entries, and
    // selecting the first row has to reach the handler above.
    FillList();
}

CBankDeleteDlg::~CBankDeleteDlg()
{
    // The worker asks nothing any more: it ends at its next description.
    m_worker->askAbort = nullptr;
    m_worker->Cancel();
    m_worker->Wait();
}

QString CBankDeleteDlg::CountText() const
{
    return m_countText->text();
}

QString CBankDeleteDlg::DeletedText() const
{
    return m_deletedText->text();
}

bool CBankDeleteDlg::IsRunning() const
{
    return m_worker->IsThreadActive();
}

void CBankDeleteDlg::FillList()
{
    m_list->clear();
    m_countText->clear();
    m_deletedText->clear();
    QList<QPair<int, QString>> statements;
    int rows = 0;
    m_worker->ListStatements(statements, &rows);
    if (statements.isEmpty()) {
        // This entry carries no UserRole id, which is how OnCheck tells it from a statement.
        m_list->addItem(QStringLiteral("Brak zestawień do usunięcia"));
        m_list->setEnabled(false);
        m_check->setEnabled(false);
        m_delete->setEnabled(false);
        FitListToItems();
        return;
    }
    // Names need not be unique: each entry keeps its statement's id.
    for (const auto& s : statements) {
        auto* item = new QListWidgetItem(s.second, m_list);
        item->setData(Qt::UserRole, s.first);
    }
    m_list->setEnabled(true);
    m_check->setEnabled(true);
    m_delete->setEnabled(false);
    m_list->setCurrentRow(0);
    FitListToItems();
}

// The list is wide enough for its entries, up to half the screen: a longer name scrolls.
void CBankDeleteDlg::FitListToItems()
{
    // Adds the widest entry, both frame edges, room for a scroll bar and 4 pixels: 300 + 2 * 1 +
    // 16 + 4 gives 322. On a screen 1920 wide the limit below is 960.
    int need = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() +
               m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list) + 4;
    if (QScreen* screen = this->screen())
        need = qMin(need, screen->availableGeometry().width() / 2);
    m_list->setMinimumWidth(need);
}

void CBankDeleteDlg::OnCheck()
{
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    // The id is fixed here and not read from the list at deletion, so what gets deleted is the
    // statement that was counted.
    m_statementId = item->data(Qt::UserRole).toInt();
    m_count = m_worker->CountDescriptions(m_statementId);
    m_countCaption->show();
    m_deletedCaption->hide();
    m_progress->setValue(0);
    m_deletedText->clear();
    if (m_count < 1) {
        m_countText->setText(QStringLiteral("0"));
        m_delete->setEnabled(false);
        VeyMessageBox(QStringLiteral("Brak opisów w zestawieniu."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    m_countText->setText(QString::number(m_count));
    m_delete->setEnabled(true);
}

void CBankDeleteDlg::OnDelete()
{
    // An id of -1 means nothing has been checked since the window opened or since the last run
    // ended.
    if (m_worker->IsThreadActive() || m_statementId < 0)
        return;
    m_list->setEnabled(false);
    m_check->setEnabled(false);
    m_delete->setEnabled(false);
    m_deletedCaption->show();
    m_cancel->setText(QStringLiteral("&Przerwij"));
    m_cancel->setEnabled(true);
    // The maximum is at least 1, because a range of 0 to 0 turns a QProgressBar into a busy
    // indicator.
    m_progress->setRange(0, qMax(1, m_count));
    m_progress->setValue(0);
    m_deletedText->setText(QStringLiteral("0"));
    // Cleared before the start, or an abort requested in an earlier run would carry over into this
    // one.
    m_worker->abortRequested = false;
    m_worker->SetStatement(m_statementId);
    // A failed start takes the same path as a failed run, which brings the buttons and the list
    // back.
    if (!m_worker->Start(this, unsigned(ProgressEventType())))
        OnProgress(-1, CBankDeleteWorker::Failed);
}

bool CBankDeleteDlg::AskAbort()
{
    // The question is shown by the window's thread; a worker thread waits for the answer.
    const auto ask = [this] {
        const bool yes =
            VeyMessageBox(QStringLiteral("Czy przerwać usuwanie opisów?       "), Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
        // After a Yes the button stays off until OnProgress handles the end, so the abort can't be
        // requested twice.
        if (yes)
            m_cancel->setEnabled(false);
        return yes;
    };
    // A blocking queued call to the thread it is made from would deadlock, so here the question is
    // asked directly.
    if (QThread::currentThread() == thread())
        return ask();
    // Starts as true so that the worker stops if the call can't be delivered.
    bool stop = true;
    QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection, &stop);
    return stop;
}

// A positive done is a running count with value as the total: (3, 12) shows "3" and sets the bar
// to 3 of 12. With any other done the run has ended and value is its result code.
void CBankDeleteDlg::OnProgress(int done, int value)
{
    if (done > 0) {
        m_deletedText->setText(QString::number(done));
        m_progress->setRange(0, qMax(1, value));
        // QProgressBar ignores a value above its maximum, so the count is capped.
        m_progress->setValue(qMin(done, m_progress->maximum()));
        return;
    }
    // The thread must have ended before its final tallies are read and a new run is allowed.
    m_worker->Wait();
    m_deletedText->setText(QString::number(m_worker->Done()));
    m_cancel->setText(QStringLiteral("&Zamknij"));
    m_cancel->setEnabled(true);
    if (value == CBankDeleteWorker::Incomplete || value == CBankDeleteWorker::Failed || m_worker->FailedCount() > 0)
        VeyMessageBox(QStringLiteral("Nie wszystkie opisy zostały usunięte z banku (%1). Zestawienie pozostało w banku.\n"
                                     "Szczegóły zapisano w pliku vey.log.")
                          .arg(m_worker->FailedCount()),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
    // The list is read again: a deleted statement disappears.
    m_statementId = -1;
    m_count = -1;
    // FillList empties this text, so the result is kept and put back for the user to read.
    const QString deleted = m_deletedText->text();
    FillList();
    m_deletedText->setText(deleted);
    StatementRefresh& refresh = StatementRefresh::Instance();
    // Sent after an aborted or failed run too, since some descriptions may already be gone.
    emit refresh.refreshBankStatements(-1, -1);
    emit refresh.refreshBankCatalogue(-1, -1);
}

void CBankDeleteDlg::OnCancel()
{
    if (m_worker->IsThreadActive()) {
        // The worker asks the question before its next description.
        m_worker->abortRequested = true;
        return;
    }
    // Calls the base class directly, because this class's reject() leads back here.
    QDialog::reject();
}

bool CBankDeleteDlg::event(QEvent* e)
{
    if (e->type() == QEvent::Type(ProgressEventType())) {
        // The cast relies on the type number alone, so nothing but a CThreadJobEvent may be posted
        // with it.
        auto* p = static_cast<CThreadJobEvent*>(e);
        OnProgress(int(p->wParam()), int(p->lParam()));
        return true;
    }
    return QDialog::event(e);
}

void CBankDeleteDlg::closeEvent(QCloseEvent* e)
{
    if (m_worker->IsThreadActive()) {
        // The window stays open during a run, and the close request turns into the abort question.
        e->ignore();
        OnCancel();
        return;
    }
    QDialog::closeEvent(e);
}

// Escape arrives here in a QDialog, so it too can't close the window during a run.
void CBankDeleteDlg::reject()
{
    OnCancel();
}
