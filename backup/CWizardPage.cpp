/*
 * Gives a wizard page its window, its log, folder pickers and one worker thread at a time.
 * RunWorker starts the work; what the work reports through Notify and NotifySqlError waits in a
 * mutex-guarded queue. When the work ends, the window's thread shows the queue and then calls the
 * completion callback. WaitWorker has to come before Destroy, because the work and its messages
 * may still need the window.
 */
#include "CWizardPage.h"

#include "CArchiveDatabase.h"
#include "CSqlAdminLoginDlg.h"
#include "CSqlErrorDlg.h"
#include "CWizardDlg.h"

#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

std::function<QString(QWidget*, const QString&, const QString&)> CWizardPage::s_folderPicker =
    [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };

CWizardPage::CWizardPage() = default;

CWizardPage::~CWizardPage()
{
    // The derived part is already gone here, so work that uses a derived page's members must have
    // been waited for earlier, as DestroyPage does.
    WaitWorker();
    Destroy();
}

void CWizardPage::OnPageDestroy() { m_log.reset(); }

void CWizardPage::OnPageShown()
{
    if (m_owner)
        m_owner->m_params = m_params;
}

bool CWizardPage::Create(QWidget* parent)
{
    m_window = new QWidget(parent);
    // A child widget does not fill its own background unless told to, so the white palette would
    // not show.
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    m_window->setPalette(palette);
    m_layout = new QVBoxLayout(m_window);
    OnInitDialog();
    return true;
}

void CWizardPage::Destroy()
{
    // The layout and the title are children of the window and go with it. A second call does no
    // harm, since deleting null does nothing.
    delete m_window;
    m_window = nullptr;
    m_layout = nullptr;
    m_title = nullptr;
    m_created = false;
}

void CWizardPage::OnInitDialog()
{
    // m_params.appName must be set before the page is created. An override that skips this call
    // leaves m_log null, which ConfirmQuit allows for.
    m_log = std::make_unique<Logger>(m_params.appName, QStringLiteral("vey.log"));
}

QLabel* CWizardPage::AddTitle(const QString& text)
{
    m_title = new QLabel(text, m_window);
    QFont font = m_title->font();
    font.setBold(true);
    font.setPixelSize(16);
    m_title->setFont(font);
    m_layout->addWidget(m_title);
    return m_title;
}

bool CWizardPage::ConfirmQuit(const QString& logLine)
{
    if (VeyMessageBox(QStringLiteral("Czy jesteś pewien, że chcesz zakończyć?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return false;
    CleanTempFiles();
    if (m_log)
        m_log->WriteLine(logLine);
    return true;
}

bool CWizardPage::CleanTempFiles()
{
    CArchiveDatabase run(m_params);
    // The temporary run has its own engine, so it is pointed at the wizard's work folder if one is
    // set.
    if (m_owner && !m_owner->m_engine.WorkFolder().isEmpty())
        run.m_engine.SetWorkFolder(m_owner->m_engine.WorkFolder());
    run.CleanTempFiles();
    return true;
}

int CWizardPage::DeleteFiles(const QString& folder, const QString& pattern)
{
    return CArchiveDatabase::DeleteFiles(folder, pattern);
}

bool CWizardPage::HoldsVolumes(const QString& folder) const
{
    // Without QDir::CaseSensitive the pattern also matches upper-case names such as V1.VEY.
    const QString pattern = m_params.appName == QLatin1String("VEYLumetra") ? QStringLiteral("v*.vey") : QStringLiteral("c*.vey");
    return !QDir(folder).entryList({pattern}, QDir::Files).isEmpty();
}

QString CWizardPage::BrowseForFolder(QWidget* owner, const QString& title)
{
    const QString chosen = s_folderPicker(owner, title, m_params.fastPath);
    if (chosen.isEmpty())
        return QString();
    if (!QFileInfo(chosen).isDir()) {
        VeyMessageBox(QStringLiteral("Błąd przy pobieraniu nazwy katalogu!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return QString();
    }
    return chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
}

QString CWizardPage::BrowseForVolumeFolder(QWidget* owner, const QString& title)
{
    // The picker stays until a folder with volume files is chosen or it is cancelled.
    QString start = m_params.localPath;
    for (;;) {
        const QString chosen = s_folderPicker(owner, title, start);
        if (chosen.isEmpty())
            return QString();
        if (!QFileInfo(chosen).isDir()) {
            VeyMessageBox(QStringLiteral("Błąd przy pobieraniu nazwy katalogu!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return QString();
        }
        if (HoldsVolumes(chosen))
            return chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/');
        // A folder without volumes reopens the picker at that same folder, with no message.
        start = chosen;
    }
}

std::unique_ptr<CArchiveDatabase> CWizardPage::MakeDatabaseRun()
{
    auto run = std::make_unique<CArchiveDatabase>(m_params);
    if (m_owner && !m_owner->m_engine.WorkFolder().isEmpty())
        run->m_engine.SetWorkFolder(m_owner->m_engine.WorkFolder());
    run->m_notify = [this](const QString& text, unsigned flags) { return Notify(text, flags); };
    // The callbacks hold raw pointers to the page and to the run, so the run must not outlive the
    // page.
    run->m_showSqlError = [this, r = run.get()](const QString& text) { NotifySqlError(text, r->m_refused); };
    QWidget* window = m_window;
    run->m_askLogin = [window](QString& user, QString& password) {
        bool ok = false;
        if (QThread::currentThread() == window->thread())
            return CSqlAdminLoginDlg::Ask(window, user, password);
        // Dialogs belong to the window's thread. The worker blocks until the answer is there, so
        // the captured references stay valid; a blocking call queued from the window's own thread
        // would deadlock, hence the test above.
        QMetaObject::invokeMethod(window, [&] { ok = CSqlAdminLoginDlg::Ask(window, user, password); },
                                  Qt::BlockingQueuedConnection);
        return ok;
    };
    return run;
}

int CWizardPage::Notify(const QString& text, unsigned flags)
{
    if (m_window && QThread::currentThread() == m_window->thread())
        return VeyMessageBox(text, flags);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({text, flags, false});
    // The work goes on at once with the default answer; what the user later presses in
    // FlushMessages is ignored.
    return Vey::DefaultAnswer(flags);
}

void CWizardPage::NotifySqlError(const QString& text, bool refused)
{
    const CSqlErrorDlg::Kind kind = refused ? CSqlErrorDlg::RestoreRefused : CSqlErrorDlg::ServerError;
    if (m_window && QThread::currentThread() == m_window->thread()) {
        CSqlErrorDlg::Show(text, m_window, kind);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back({text, 0, true, refused});
}

void CWizardPage::FlushMessages()
{
    std::vector<Message> messages;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The messages are taken out under the lock but shown without it: a box stays open until
        // the user answers, and a worker's Notify must not wait for that.
        messages.swap(m_messages);
    }
    for (const Message& m : messages) {
        if (m.sqlError)
            CSqlErrorDlg::Show(m.text, m_window, m.refused ? CSqlErrorDlg::RestoreRefused : CSqlErrorDlg::ServerError);
        else
            VeyMessageBox(m.text, m.flags);
    }
}

void CWizardPage::RunWorker(std::function<void()> work, std::function<void()> done)
{
    WaitWorker();
    m_running = true;
    m_thread = QThread::create(std::move(work));
    // With m_window as context the callback runs on the window's thread, and not at all once the
    // window is deleted.
    QObject::connect(m_thread, &QThread::finished, m_window, [this, done = std::move(done)] {
        // WaitWorker got there first; done is not called then.
        if (!m_thread)
            return;
        // The finished signal comes just before the thread really ends, and deleting a QThread
        // that still runs aborts the program.
        m_thread->wait();
        m_thread->deleteLater();
        m_thread = nullptr;
        m_running = false;
        FlushMessages();
        if (done)
            done();
    });
    m_thread->start();
}

void CWizardPage::WaitWorker()
{
    if (!m_thread)
        return;
    // Blocks the calling thread until the work ends. Queued messages are still shown below, but
    // the done callback is not run from here.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
    FlushMessages();
}
