#include "CVEY2000App.h"

#include "browse/StatementHolders.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
#include "ui/CSplashWnd.h"
#include "CStartupChecks.h"
#include "CWaitDlg.h"
#include "db/Logger.h"
#include "collection/StocktakingState.h"
#include "circulation/CVEYRFIDThread.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <dlfcn.h>

CVEY2000App* CVEY2000App::s_instance = nullptr;

namespace {
const char* const kLoadError = "Bład podczas ładowania biblioteki \"atvey.dll\"!";
}

CVEY2000App::CVEY2000App()
{
    s_instance = this;
    CAppContext& ctx = VeyApp();
    ctx.m_settings = &m_settings;
    ctx.m_restart = [this] { Restart(); };
    CSplashWnd::s_virtualLibraryMode = [this] { return m_settings.m_nVirtualLibrary != 0; };
    SetStatementHolders(&m_selectedStatement, &m_selectedBankStatement);
}

CVEY2000App::~CVEY2000App()
{
    CAppContext& ctx = VeyApp();
    if (ctx.m_settings == &m_settings)
        ctx.m_settings = nullptr;
    ctx.m_restart = nullptr;
    CSplashWnd::s_virtualLibraryMode = nullptr;
    if (&LibraryStatement() == &m_selectedStatement)
        SetStatementHolders(nullptr, nullptr);
    if (s_instance == this)
        s_instance = nullptr;
}

CVEY2000App* CVEY2000App::Instance()
{
    return s_instance;
}

QMainWindow* CVEY2000App::MainWindow()
{
    return s_instance ? s_instance->m_mainWindow : nullptr;
}

void CVEY2000App::SetStatus(const QString& text)
{
    m_lastPhase = text;
    if (m_waitDlg)
        m_waitDlg->SetText(text);
}

void CVEY2000App::ShowStatus(bool show)
{
    if (!m_waitDlg)
        return;
    m_waitDlg->setVisible(show);
    if (show)
        QCoreApplication::processEvents();
}

// The program writes and reads every date itself in the form year-month-day, and its date editors show
// that form whatever the desktop's regional settings say, so the desktop's short date cannot disturb
// it: there is nothing to check or to tell the user.
bool CVEY2000App::CheckShortDateFormat()
{
    return true;
}

bool CVEY2000App::CreateWorkingFolders()
{
    const QString korfin = VeyPaths::CommonAppDataFolder() + QStringLiteral("/Korfin");
    m_oldDataFolder = korfin + QStringLiteral("/VEY2000");
    m_workingFolder = korfin + QStringLiteral("/VEY Lumetra");
    VeyApp().m_workingFolder = m_workingFolder;
    for (const QString& folder :
         {korfin, m_workingFolder, m_workingFolder + QStringLiteral("/FTP"), m_workingFolder + QStringLiteral("/LOG"),
          m_workingFolder + QStringLiteral("/ARCH"), m_workingFolder + QStringLiteral("/TEMP")}) {
        if (!VeyPaths::MakeFolder(folder))
            VeyMessageBox(QStringLiteral("Błąd utworzenia folderu nr.: %1\n\rFolder: %2").arg(QString::number(errno), folder));
    }
    return true;
}

bool CVEY2000App::MoveOldDataFolders()
{
    for (const char* sub : {"FTP", "LOG", "ARCH"}) {
        QDir old(m_oldDataFolder + QLatin1Char('/') + QLatin1String(sub));
        if (!old.exists())
            continue;
        const QString target = m_workingFolder + QLatin1Char('/') + QLatin1String(sub);
        for (const QString& name : old.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QFile::rename(old.filePath(name), target + QLatin1Char('/') + name); // an entry that cannot move stays
    }
    return true;
}

// The module runs inside the program and receives the SQL login and password: it is taken from the
// program's own folder only, never from the folder the program happens to be started in.
QString CVEY2000App::OrderingModulePath()
{
    return QDir(qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder())).filePath(QStringLiteral("modules/veyzam.so"));
}

void CVEY2000App::LoadOrderingModule()
{
    const QString path = OrderingModulePath();
    m_orderingModule = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_orderingModule) {
        VeyMessageBox(QStringLiteral("Nie można załadować Biblioteki dll!"));
        return;
    }
    using ShowError = void (*)(char*, int);
    using Initialise = int (*)(unsigned long, void*, int, const char*, const char*, const char*);
    auto pokazBlad = reinterpret_cast<ShowError>(dlsym(m_orderingModule, "PokazBlad"));
    if (!pokazBlad) {
        VeyMessageBox(QStringLiteral("Bład podczas ładowania f-cji pb!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    auto init = reinterpret_cast<Initialise>(dlsym(m_orderingModule, "Inicjalizacja"));
    if (!init) {
        VeyMessageBox(QStringLiteral("Bład podczas ładowania f-cji Inicjalizacja!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    const QByteArray user = m_sqlUser.toUtf8(), pass = m_sqlPassword.toUtf8();
    const int rc = init(static_cast<unsigned long>(reinterpret_cast<quintptr>(QThread::currentThreadId())),
                        m_orderingModule, 0, user.constData(), pass.constData(), "VEY2000");
    if ((rc & 0xFF) == 0) {
        char text[2048] = {};
        pokazBlad(text, int(sizeof text));
        VeyMessageBox(QString::fromUtf8(text), Vey::MB_OK | Vey::MB_ICONERROR);
    }
}

void CVEY2000App::StartOrderingModule()
{
    if (!QFileInfo::exists(OrderingModulePath()))
        return;
    ShowStatus(false);
    LoadOrderingModule();
    ShowStatus(true);
}

void CVEY2000App::Restart()
{
    if (m_waitDlg) {
        m_waitDlg->SetText(QStringLiteral("Trwa zamykanie programu..."));
        m_waitDlg->show();
    }
    QCoreApplication::processEvents();
    QThread::msleep(500);
    // The new copy waits for this one, named by its process id, and for no other copy of the program.
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("-apprestart"), QString::number(QCoreApplication::applicationPid())});
    QCoreApplication::exit(18);
}

bool CVEY2000App::InitApplication()
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    if (m_arguments.isEmpty())
        m_arguments = QCoreApplication::arguments();
    // A job of the scheduler has nobody to answer a box, from the first phase on: every box answers itself
    // and is told on standard error, so that the job always ends and says why.
    if (CStartupChecks::Of(*this).IsJob())
        CStartupChecks::Of(*this).AnswerBoxesForJob();

    // 1. short-date check; the start-up always goes on
    CheckShortDateFormat();

    // 2, 3. the login library and its marker
    if (!m_login.Load(CLoginLibrary::DefaultPath())) {
        VeyMessageBox(QString::fromUtf8(kLoadError), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (!m_login.MarkerMatches()) {
        VeyMessageBox(QStringLiteral("Wykryto niekompatybilną wersję \"atvey.dll\"!\n\nZaktualizuj program instalatorem "
                                     "lub upewnij się, że masz najnowsze pliki.\n\nProgram zakończy działanie."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }

    // 4. the status window, hidden for now
    m_waitDlg = std::make_unique<CWaitDlg>();
    SetStatus(QStringLiteral("Inicjowanie aplikacji, proszę czekać..."));

    // 5. where the database server runs
    CheckServerLocation(false);

    // 7. the first word: restart, or the administrator-password reset
    HandleFirstArgument();

    // 9. one instance at a time
    if (!AcquireSingleInstance())
        return false;

    // 10. working folders
    CreateWorkingFolders();

    // 11. the command line
    if (!ParseCommandLineSwitches())
        return false;

    // 12. backup before an update set up from the machine's settings
    if (BackupBeforeRegistryUpdate() < 0)
        return false;

    // 13. the user's groups
    if (!CheckGroupPermission()) {
        VeyMessageBox(QStringLiteral("Nie masz uprawnień do uruchomienia programu!\n\nSkontaktuj się ze swoim administratorem."));
        return false;
    }

    // 14.
    ShowStatus(true);

    // 15. command-line archiving, on the server machine only. Elsewhere the job ends with its reason: it
    // shows no window, and the program started in its place would wait for a user nobody is.
    if ((m_settings.m_bArchiveBackupMode || m_settings.m_bArchiveDeleteMode) && !m_settings.m_bServerMachine) {
        const QString text =
            (m_settings.m_bArchiveBackupMode
                 ? QStringLiteral("Archiwizacja z linii poleceń nie została wykonana: kopię bazy wykonuje się ")
                 : QStringLiteral("Usunięcie plików archiwizacyjnych z linii poleceń nie zostało wykonane: archiwa "
                                  "usuwa się ")) +
            QStringLiteral("na komputerze serwera bazy danych, a według pliku VEYLumetra.ini ([MSSQL] "
                           "SQLServerLocalization=%1) ten komputer nim nie jest.")
                .arg(VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("SQLServerLocalization")));
        log.WriteLine(QString());
        log.WriteLine(text);
        CStartupChecks::Of(*this).PrintLine(text);
        m_stageOneExitCode = 1;
        return false;
    }
    if (m_settings.m_bArchiveBackupMode || m_settings.m_bArchiveDeleteMode) {
        SetStatus(m_settings.m_bArchiveBackupMode
                      ? QStringLiteral("Tryb archiwizacji z linii poleceń,  proszę czekać...")
                      : QStringLiteral("Tryb usunięcia usunięcia plików archiwizacyjnych z linii poleceń,  proszę czekać..."));
        log.WriteLine(QString());
        log.WriteLine(QStringLiteral("Archiwizacja z linii poleceń"));
        m_stageOneExitCode = RunCommandLineArchive();
        return false;
    }

    // 16. command-line update: ends the run
    if (m_commandLineUpdate) {
        if (m_silent)
            ShowStatus(false);
        else
            SetStatus(QStringLiteral("Tryb aktualizacji z linii poleceń,  proszę czekać..."));
        log.WriteLine(QString());
        log.WriteLine(QStringLiteral("Aktualizacja z linii poleceń (ODBC: ") + m_updateDsn + QLatin1Char(')'));
        m_stageOneExitCode = RunCommandLineUpdate();
        return false;
    }

    // 17. update set up from the machine's settings: the run goes on afterwards
    if (m_registryUpdate) {
        if (m_silent)
            ShowStatus(false);
        else
            SetStatus(QStringLiteral("Tryb aktualizacji z rejestru,  proszę czekać..."));
        log.WriteLine(QString());
        log.WriteLine(QStringLiteral("Aktualizacja z rejestru (ODBC: ") + m_updateDsn + QLatin1Char(')'));
        RunCommandLineUpdate();
    }

    // 18. folders of the run
    m_programFolder = qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder()) + QLatin1Char('/');

    // 19. the database server
    if (!ConnectMainDatabase())
        return false;

    // 20. the library's statement holder works on the main connection
    m_selectedStatement.SetConnection(&VeyApp().m_mainConnection);
    ShowStatus(true);
    CSplashWnd::SetEnabled(true);

    // 21, 22.
    ReadServerVersion();
    m_mainDbName = QueryDatabaseName(VeyApp().m_mainConnection);
    VeyApp().m_mainConnection.SetDatabase(m_mainDbName);

    // 23. database version and upgrade, then the settings
    SetStatus(QStringLiteral("Aktualizacja bazy, proszę czekać..."));
    const int version = CheckDatabaseVersion(0);
    // Settings that cannot be read (said in a box) leave the run without its loan periods and school
    // year: the start-up ends rather than run, or save, on values it does not know.
    const bool settingsRead = m_settings.Load();
    switch (version) {
    case -4:
    case -2:
        return false;
    case -3:
        VeyMessageBox(QStringLiteral("Konwersja danych z DOS'owej wersji programu VEY nie została ukończona.\rAby "
                                     "uruchomić program VEY Lumetra należy najpierw zakończyć konwersję."));
        return false;
    case -1: VeyMessageBox(QStringLiteral("Brak informacji o wersji bazy")); return false;
    case 0: VeyMessageBox(QStringLiteral("Błędna wersja bazy")); return false;
    default: break;
    }
    if (!settingsRead)
        return false;

    // 24-26.
    SetStatus(QStringLiteral("Sprawdzanie wersji oprogramowania, proszę czekać..."));
    SetStatus(QStringLiteral("Sprawdzanie bazy, proszę czekać..."));
    if (CheckDatabaseState() < 0)
        return false;
    if (CheckBackupAge() < 0)
        return false;

    // 27. the user's login through the login library
    ShowStatus(false);
    auto ld = reinterpret_cast<AtveyLDFn>(m_login.Symbol("LD"));
    if (!ld) {
        VeyMessageBox(QString::fromUtf8(kLoadError), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    const int user = ld(m_sqlUser.toUtf8().constData(), m_sqlPassword.toUtf8().constData());
    if (user == -1) {
        VeyMessageBox(QStringLiteral("Błąd autoryzacji!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (user == 0) {
        m_userId = 0;
        m_multiUser = 0;
        m_isAdmin = 0;
    } else {
        auto ia = reinterpret_cast<AtveyIAFn>(m_login.Symbol("IA"));
        if (!ia) {
            VeyMessageBox(QString::fromUtf8(kLoadError), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
        m_multiUser = 1;
        m_isAdmin = ia(user) ? 1 : 0;
        CSQLQuery q;
        q.SetConnection(&VeyApp().m_mainConnection);
        QString name;
        int noRow = 1;
        if (q.ExecScalarString(name, &noRow, QStringLiteral("select USER_NAME from USERS where USER_ID=%1").arg(user)) &&
            !noRow && !name.isEmpty())
            m_userName = name;
        m_userId = user;
    }

    // 28. stocktaking state; a failed read has shown its message
    {
        const int open = StocktakingState::GetParamInt(VeyApp().m_mainConnection);
        if (open < 0)
            return false;
        m_settings.m_bStocktakingOpen = open;
        if (m_settings.m_bStocktakingOpen)
            VeyMessageBox(QStringLiteral("Program jest w stanie skontrum."), Vey::MB_OK | Vey::MB_ICONWARNING);
        const int reports = StocktakingState::GetHoldingCheckCount(VeyApp().m_mainConnection);
        if (reports < 0)
            return false;
        m_settings.m_nStocktakingCount = reports;
    }

    // 29. the description bank
    if (!ConnectBank()) {
        VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }

    // 30. the bank's special statements
    if (EnsureDeletedDescriptionsStatement(&VeyApp().m_bankConnection) < 0)
        return false;

    // 31. the bank's version
    const int bank = UpgradeBankDatabase();
    if (bank == -2)
        return false;
    if (bank == -1) {
        VeyMessageBox(QStringLiteral("Brak informacji o wersji bazy banku"));
        return false;
    }
    if (m_dbVersionBeforeUpgrade < 110)
        MoveOldDataFolders();

    // 32. the card reader
    if (m_settings.m_nCardReader != 0)
        CVEYRFIDThread::StartOrResume(this);

    // 33. the ordering module, when present
    StartOrderingModule();

    // 34. the readers repository
    ShowStatus(true);
    if (HasRepositoryDatabase()) {
        m_repositoryFlag = 1;
        VeyApp().m_repositoryFlag = 1;
    }
    m_lastPhase = QStringLiteral("ready");
    return true;
}
