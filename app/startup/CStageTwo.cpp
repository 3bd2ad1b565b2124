/*
 * Brings up the main window and its surroundings once the application object exists, and takes
 * them down again in a fixed order. InitInstance() builds the frame, then the templates and
 * services that need it, and starts the notice threads last but for the survey invitation.
 * ExitInstance() drops whatever uses the database before closing the connections, then ends the
 * threads and deletes the frame. The frame and the adopted threads are held through QPointer, so
 * either may be deleted elsewhere without leaving a dangling pointer here.
 */
#include "CStageTwo.h"

#include "db/AppContext.h"
#include "app/frame/CAboutDlg.h"
#include "app/notices/CSurveyInvitation.h"
#include "app/admin/CDatabaseRebuildDlg.h"
#include "app/frame/CMainFrame.h"
#include "circulation/CUDS.h"
#include "CStartupChecks.h"
#include "CVEY2000App.h"
#include "CWaitDlg.h"
#include "app/frame/MainFrameServices.h"
#include "app/notices/NoticeThreads.h"
#include "app/frame/SubsystemViews.h"

#include <QThread>

QString ProgramVersionText()
{
    // The precision pads each number to two digits: 0 and 8 give "0008", and 16 and 0 in front of
    // it give "16.00.0008".
    const QString build = QString::asprintf("%.2d%.2d", 0, 8);
    return QString::asprintf("%d.%.2d.%s", 16, 0, build.toLatin1().constData());
}

CStageTwo::CStageTwo(CVEY2000App* app)
    : QObject(app)
    , m_app(app)
{
    setObjectName(QStringLiteral("CStageTwo"));
    m_runRebuild = [](bool subjectHeadings, bool personalHeadings, bool descriptions, bool copyNumbering) {
        return RunDatabaseRebuildDialog(subjectHeadings, personalHeadings, descriptions, copyNumbering) == 1;
    };
    m_clock = [] { return QDateTime::currentDateTime(); };
    m_surveyInvitation = [](QWidget* parent) { RunSurveyInvitation(parent); };
}

CStageTwo::~CStageTwo()
{
    // The templates must go before the frame; left to the member destructors, they would be
    // destroyed after it. When ExitInstance() has already run, the list is empty and the pointer
    // null, so both lines do nothing.
    m_templates.clear();
    delete m_frame.data();
}

CStageTwo* CStageTwo::Of(const CVEY2000App* app)
{
    // The cast gives null both when no stage is stored and when the stored object is of another
    // class.
    return app ? qobject_cast<CStageTwo*>(app->m_stageTwo) : nullptr;
}

CStageTwo& CStageTwo::Make(CVEY2000App& app)
{
    if (CStageTwo* stage = Of(&app))
        return *stage;
    auto* stage = new CStageTwo(&app);
    app.m_stageTwo = stage;
    return *stage;
}

bool CStageTwo::InitInstance()
{
    CVEY2000App& app = *m_app;
    // 1. networking is always usable here: the lending desk's peer functions may run
    app.m_settings.m_bSockets = 1;

    // 2.
    app.SetStatus(QStringLiteral("Inicjowanie aplikacji, proszę czekać..."));

    // 3. the main frame
    auto* frame = new CMainFrame(app);
    // Nothing refers to the frame until Create() succeeds, so on failure it can simply be deleted.
    if (!frame->Create()) {
        delete frame;
        return false;
    }
    m_frame = frame;
    // The frame may be destroyed before the exit, so both application pointers are cleared then,
    // each only if it still points at this frame. The captured pointer is compared, never
    // dereferenced.
    connect(frame, &QObject::destroyed, this, [this, frame] {
        if (m_app->m_mainWindow == frame)
            m_app->m_mainWindow = nullptr;
        if (VeyApp().m_mainWindow == frame)
            VeyApp().m_mainWindow = nullptr;
    });

    // 4. the main window, the application font
    app.m_mainWindow = frame;
    VeyApp().m_mainWindow = frame;
    app.m_settings.CreateAppFont();

    // 5. the templates of the windows of daily work
    m_templates = CreateDocTemplates();
    InstallSubsystemViews(m_templates);
    InstallSubsystemServices(*frame);

    // 6. shown maximised; the status window goes
    frame->showMaximized();
    frame->repaint();
    app.ShowStatus(false);

    // 7. the notice threads, on working days from 7:00 to 17:59
    NoticeThreads::Start(m_clock ? m_clock() : QDateTime::currentDateTime());

    // 8. the survey invitation
    if (m_surveyInvitation)
        m_surveyInvitation(frame);
    return true;
}

int CStageTwo::ExitInstance()
{
    // 1. the templates, with any window still open, and the lending desk with its lists: their
    //    grids hold statements of the connections closed next
    m_templates.clear();
    // The frame itself lives on until step 6; only its lending desk is taken away here.
    if (m_frame)
        m_frame->SetCirculation(nullptr);

    // 2. the connections
    VeyApp().m_mainConnection.Close();
    VeyApp().m_bankConnection.Close();
    if (VeyApp().m_repositoryConnection.IsConnected())
        VeyApp().m_repositoryConnection.Close();

    // 3. the single-instance lock
    if (auto* checks = qobject_cast<CStartupChecks*>(m_app->m_checks))
        checks->m_lock.Release();

    // 4, 5. the threads of the run: the notice threads, and any other the run started
    NoticeThreads::Stop();
    for (const QPointer<QThread>& t : m_threads) {
        if (!t)
            continue;
        // Both requests are needed: quit() ends a thread's event loop, while a run() without one
        // can only notice the interruption flag. The wait is limited to 5 seconds for each thread,
        // so two threads that do not stop delay the exit by up to 10 seconds.
        t->requestInterruption();
        t->quit();
        t->wait(5000);
    }
    m_threads.clear();

    // 6. the main window
    if (m_frame) {
        // Deleting the frame fires the destroyed handler from InitInstance(), which clears the
        // main window pointers.
        delete m_frame.data();
        m_frame = nullptr;
    }
    m_app->m_mainWindow = nullptr;
    return 0;
}

CDocTemplate* CStageTwo::Template(DocKind kind) const
{
    // The kind is the index into the list, so the range check also covers the empty list before
    // InitInstance() and after ExitInstance().
    if (kind < 0 || size_t(kind) >= m_templates.size())
        return nullptr;
    return m_templates[size_t(kind)].get();
}

int CStageTwo::RunDialog(QDialog& dialog)
{
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

bool CStageTwo::OnAppCommand(int command)
{
    // True means the command is known, not that something happened: a service that is not
    // installed, or a missing frame, is passed over silently.
    MainFrameServices& s = FrameServices();
    switch (command) {
    case CMD_APP_ABOUT: {
        CAboutDlg dlg(*m_app, m_frame.data());
        RunDialog(dlg);
        return true;
    }
    case CMD_WITHDRAWALS:
        if (m_frame)
            m_frame->OpenOnce(DOC_WITHDRAWALS, QStringLiteral("Księga inwentarzowa - ubytki"));
        return true;
    case CMD_BARCODES:
        if (s.openBarcodeLabels)
            s.openBarcodeLabels();
        return true;
    case CMD_DESCRIPTION_COUNT:
        if (s.descriptionCount)
            s.descriptionCount();
        return true;
    case CMD_COLLECTION_STRUCTURE:
        if (s.collectionStructure)
            s.collectionStructure();
        return true;
    case CMD_EXPORT:
        if (s.exportDescriptions)
            s.exportDescriptions();
        return true;
    default: return false;
    }
}

void CStageTwo::AdoptThread(QThread* thread)
{
    // Only a guarded pointer is kept; the exit stops the thread but does not delete it, so that
    // stays with its owner.
    if (thread)
        m_threads.append(thread);
}

QList<QThread*> CStageTwo::Threads() const
{
    QList<QThread*> list;
    for (const QPointer<QThread>& t : m_threads)
        if (t)
            list.append(t.data());
    return list;
}
