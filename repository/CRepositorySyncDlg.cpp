/*
 * Runs one synchronisation on a worker thread while the window keeps handling events. Showing the
 * window arms a timer that calls Start(); the worker then builds its connections and a
 * CRepositorySync, sends progress and questions back through invokeMethod, hands over the results
 * and finally posts OnSyncDone(). The worker touches the widgets, m_stopFlag and the result fields
 * only through calls that run on the window's thread, so they need no lock. Closing is refused
 * from the start until OnSyncDone(), which shows the summary and accepts the dialog.
 */
#include "CRepositorySyncDlg.h"

#include "db/CSQLConnection.h"
#include "db/VeyMessageBox.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

CRepositorySyncDlg::CRepositorySyncDlg(QWidget* parent, const Source& repository, const Source& library, int school,
                                       const QString& libraryStamp)
    : QDialog(parent), m_repository(repository), m_library(library), m_school(school), m_libraryStamp(libraryStamp)
{
    setWindowTitle(QStringLiteral("Synchronizacja danych"));
    m_caption = new QLabel(QStringLiteral("Uprzejmie proszę poczekać! Trwa synchronizacja bazy!"), this);
    QFont f = m_caption->font();
    f.setBold(true);
    m_caption->setFont(f);
    m_progress = new QProgressBar(this);
    m_progress->setRange(1, 1);
    m_stop = new QPushButton(QStringLiteral("&Przerwij"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_progress);
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    connect(m_stop, &QPushButton::clicked, this, &CRepositorySyncDlg::RequestStop);
    resize(420, 120);
}

CRepositorySyncDlg::~CRepositorySyncDlg()
{
    if (m_thread) {
        RequestStop();
        m_thread->wait();
        delete m_thread;
    }
}

void CRepositorySyncDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window appears before the work starts.
    if (!m_started)
        QTimer::singleShot(1000, this, &CRepositorySyncDlg::Start);
}

void CRepositorySyncDlg::RequestStop()
{
    if (m_stopFlag)
        *m_stopFlag = true;
    m_stop->setEnabled(false);
    m_caption->setText(QStringLiteral("Przerywanie synchronizacji..."));
}

void CRepositorySyncDlg::Start()
{
    // Each show before the start arms another timer, so a later call must not create a second
    // worker.
    if (m_started)
        return;
    m_started = true;
    // The lambda reads the sources, the school and the stamp straight from the dialog; they are
    // set in the constructor and not changed here afterwards.
    m_thread = QThread::create([this] {
        CSQLConnection repo, lib;
        repo.SetDSN(m_repository.dsn);
        if (!m_repository.user.isEmpty())
            repo.SetLogin(m_repository.user, m_repository.password);
        lib.SetDSN(m_library.dsn);
        if (!m_library.user.isEmpty())
            lib.SetLogin(m_library.user, m_library.password);
        CRepositorySync sync(&repo, &lib, m_school, m_libraryStamp);
        // Blocking, so that the window holds the address of the stop flag before the run begins.
        // sync lives on the worker's stack, and the pointer is valid only as long as it does.
        QMetaObject::invokeMethod(this, [this, &sync] { m_stopFlag = &sync.m_stop; }, Qt::BlockingQueuedConnection);
        // Progress calls are queued, so the run does not wait for painting; n is captured by value
        // because the lambda runs later. For n = 40 the range is 1 to 40, for n = 0 it is 1 to 1.
        sync.m_progressRange = [this](int n) {
            QMetaObject::invokeMethod(this, [this, n] { m_progress->setRange(1, qMax(1, n)); m_progress->setValue(1); },
                                      Qt::QueuedConnection);
        };
        sync.m_progressPos = [this](int p) {
            QMetaObject::invokeMethod(this, [this, p] { m_progress->setValue(p); }, Qt::QueuedConnection);
        };
        // The worker waits until the box is answered, which is why the inner lambda may use text,
        // flags and answer by reference.
        sync.m_ask = [this](const QString& text, unsigned flags) {
            int answer = Vey::DefaultAnswer(flags);
            QMetaObject::invokeMethod(this, [&] { answer = VeyMessageBox(text, flags); }, Qt::BlockingQueuedConnection);
            return answer;
        };
        const bool lib_ok = lib.Open();
        bool reached = false;
        // A failed open skips Run(): reached stays false, and the error takes the same way to the
        // summary as those of a run.
        if (!lib_ok)
            sync.m_errors << QStringLiteral("Brak połączenia z bazą biblioteki.");
        else
            reached = sync.Run();
        const bool stopped = sync.m_stop;
        // Blocking again: m_stopFlag has to be cleared before sync is destroyed, or a late click
        // on the stop button would write through a dangling pointer.
        QMetaObject::invokeMethod(
            this,
            [this, reached, stopped, errors = sync.m_errors, notes = sync.m_notes, pushed = sync.m_pushed,
             pulled = sync.m_pulled, changed = sync.m_libraryStampChanged, stamp = sync.m_newLibraryStamp] {
                m_stopFlag = nullptr;
                m_reached = reached;
                m_stopped = stopped;
                m_errors = errors;
                m_notes = notes;
                m_pushed = pushed;
                m_pulled = pulled;
                m_libraryStampChanged = changed;
                m_newLibraryStamp = stamp;
            },
            Qt::BlockingQueuedConnection);
        repo.Close();
        lib.Close();
        // Queued, not blocking: OnSyncDone() waits for this thread to end, so a blocking call here
        // would leave both threads waiting for each other.
        QMetaObject::invokeMethod(this, [this] { OnSyncDone(); }, Qt::QueuedConnection);
    });
    m_thread->start();
}

QString CRepositorySyncDlg::SummaryText() const
{
    QStringList lines;
    if (m_stopped)
        lines << QStringLiteral("Synchronizacja została przerwana; zostanie dokończona przy następnej synchronizacji.");
    if (!m_errors.isEmpty()) {
        lines << QStringLiteral("Synchronizacja zakończona z błędami (%1):").arg(m_errors.size());
        // With 30 errors the heading says 30, the first 25 are listed and the closing line counts
        // the other 5.
        const int shown = qMin<int>(int(m_errors.size()), 25);
        for (int i = 0; i < shown; ++i)
            lines << QStringLiteral(" - ") + m_errors[i];
        if (m_errors.size() > shown)
            lines << QStringLiteral(" ... oraz %1 innych.").arg(m_errors.size() - shown);
    }
    for (const QString& n : m_notes)
        lines << n;
    return lines.join(QLatin1Char('\n'));
}

void CRepositorySyncDlg::OnSyncDone()
{
    if (m_thread) {
        // The worker may still be returning from its lambda, and a QThread must have ended before
        // it is deleted.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    // Set before accept(), so that closeEvent() and reject() no longer refuse to close.
    m_finished = true;
    const QString summary = SummaryText();
    if (!summary.isEmpty())
        VeyMessageBox(summary, Vey::MB_OK | (m_errors.isEmpty() ? Vey::MB_ICONINFORMATION : Vey::MB_ICONWARNING));
    accept();
}

void CRepositorySyncDlg::closeEvent(QCloseEvent* event)
{
    if (!m_finished && m_started) {
        VeyMessageBox(QStringLiteral("Synchronizacja bazy musi zostać wykonana w całości."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() without a close event, so the same refusal is needed
// here as in closeEvent().
void CRepositorySyncDlg::reject()
{
    if (!m_finished && m_started) {
        VeyMessageBox(QStringLiteral("Synchronizacja bazy musi zostać wykonana w całości."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    QDialog::reject();
}
