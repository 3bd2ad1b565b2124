// The backup age at start-up, the database state an interrupted archiving may leave (read only, or
// closed to all connections but one), and the program's backup through the archive wizard, which the
// start-up, the version check and the backup command share.
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "CBackupAge.h"
#include "db/CSQLQuery.h"
#include "CStartupChecks.h"
#include "CVEY2000App.h"
#include "IStartupServices.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The database's archiving states: read only when its own default makes transactions read-only, closed
// when it takes at most one connection (the archiving's single-user state).
const char* const kStateSql =
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_db_role_setting s, unnest(s.setconfig) c "
    "WHERE s.setdatabase = d.oid AND s.setrole = 0 AND lower(split_part(c, '=', 1)) = 'default_transaction_read_only' "
    "AND lower(split_part(c, '=', 2)) IN ('on', 'true', 'yes', '1')) THEN 1 ELSE 0 END, "
    "CASE WHEN d.datconnlimit BETWEEN 0 AND 1 THEN 1 ELSE 0 END "
    "FROM pg_database d WHERE d.datname = current_database()";

} // namespace

// Reads the archive history over the main connection, which must be open, and classifies it
// against the time given by the start-up checks' Now().
int CVEY2000App::GetBackupAge(bool todayMode)
{
    const CBackupAge::History history = CBackupAge::Read(VeyApp().m_mainConnection);
    return CBackupAge::Classify(history, CStartupChecks::Of(*this).Now(), todayMode);
}

// Returns 0 when the start-up may go on and -1 when the program has to end. A recent backup passes
// silently, a reminder class shows the reminder and passes, and an unreadable history gives a
// message but does not block the start.
int CVEY2000App::CheckBackupAge()
{
    const int age = GetBackupAge(false);
    switch (age) {
    case CBackupAge::Recent: return 0;
    case CBackupAge::Reminder:
    case CBackupAge::ReminderNoBackup: StartupServices().RunArchiveReminder(); return 0;
    case CBackupAge::Unreadable: VeyMessageBox(QStringLiteral("Błąd podczas weryfikacji daty archiwizacji bazy!")); return 0;
    default: break;
    }
    // Only overdue and never-made backups are left here. The server machine may make the backup at
    // once and go on; any other machine can only tell the user and end the program.
    if (m_settings.m_bServerMachine) {
        VeyMessageBox(age == CBackupAge::Overdue
                          ? QStringLiteral("UWAGA! Ostatnią archiwizację wykonano ponad dwa tygodnie temu!\r\nUruchomi się "
                                           "kreator składowania bazy!")
                          : QStringLiteral("UWAGA! Archiwizację bazy jeszcze nie była przeprowadzana!\r\nUruchomi się "
                                           "kreator skladowania bazy!"));
        // Quiet mode leaves out the question about open windows and their closing. The wizard has
        // to finish and the main connection has to reopen for this to be true.
        if (RunBackupWizard(true))
            return 0;
        VeyMessageBox(QStringLiteral("Tworzenie archiwizacji danych nie powiodło się!\r\nProszę przeprowadzić archiwizację "
                                     "bazy przed lub w trakcie następnego uruchomienia programu.\r\nProgram zakończy "
                                     "działanie!"));
        return -1;
    }
    VeyMessageBox(age == CBackupAge::Overdue
                      ? QStringLiteral("UWAGA! Ostatnią archiwizację wykonano ponad dwa tygodnie temu!\r\nProszę "
                                       "przeprowadzić archiwizację bazy na serwerze!\r\nProgram zakończy działanie!")
                      : QStringLiteral("UWAGA! Archiwizacja tej bazy nie została jeszcze przeprowadzona!\r\nProszę "
                                       "przeprowadzić archiwizację bazy!\r\nProgram zakończy działanie!"));
    return -1;
}

// Detects and undoes what an interrupted archiving left on the database. Returns 0 to go on, -1
// when the state cannot be read, and -4 when the state is wrong but this is not the server
// machine.
int CVEY2000App::CheckDatabaseState()
{
    CSQLConnection& main = VeyApp().m_mainConnection;
    CSQLQuery q;
    q.SetConnection(&main);
    QString database;
    bool readOnly = false, singleUser = false;
    // The name is fetched first because the option changes below need it; && skips the state query
    // when that already failed.
    const bool ok = q.ExecScalarString(database, QStringLiteral("SELECT current_database()")) &&
                    q.Execute(QString::fromLatin1(kStateSql));
    if (!ok) {
        q.Close();
        AppLog().WriteLine(QStringLiteral("Błąd dostępu do bazy przy odczycie statusu."));
        VeyMessageBox(QStringLiteral("Błąd dostępu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    const Fetched state = q.ToFirst();
    // The first column is the read-only state, the second the connection limit. A limit of 0 or 1
    // counts as single-user, while PostgreSQL's default of -1, no limit, does not. Without a row
    // both flags stay false and the database passes as normal.
    if (state == Fetched::Row) {
        readOnly = q.GetInt(0) != 0;
        singleUser = q.GetInt(1) != 0;
    }
    q.Close();
    // A failed fetch must not pass as an empty result, which would be taken for a normal state.
    if (state == Fetched::Failed) {
        AppLog().WriteLine(QStringLiteral("Błąd dostępu do bazy przy odczycie statusu."));
        VeyMessageBox(QStringLiteral("Błąd dostępu do bazy!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    if (!readOnly && !singleUser)
        return 0;

    // Only the server machine changes the database; a client leaves it as it is and sends the user
    // to the server.
    if (!m_settings.m_bServerMachine) {
        VeyMessageBox(QStringLiteral("Baza nie została prawidłowo zamknięta podczas operacji archiwizacji\n\nUruchom program "
                                     "'VEY Lumetra' na serwerze w celu prawidłowego zamknięcia bazy."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        AppLog().WriteLine(QStringLiteral("Client::Baza nie została prawidłowo zamknięta po archiwizacji."));
        return -4;
    }
    VeyMessageBox(QStringLiteral("Baza nie została prawidłowo zamknięta podczas ostatniej operacji archiwizacji.\n\nKopia "
                                 "zapasowa wykonywana podczas ostatniej operacji archiwizacji może być niespójna.\nWykonaj "
                                 "operację archiwizacji bazy danych ponownie\n\n"),
                  Vey::MB_OK | Vey::MB_ICONWARNING);
    // The two states are independent and may both be set, so each is undone by its own step. A
    // step that fails is logged and does not stop the other one.
    if (readOnly) {
        // This session began read-only too: it must be able to write before it can change the database.
        // A session that stays read-only makes the change below fail, which is logged.
        if (!q.Execute(QStringLiteral("SET default_transaction_read_only = off")))
            AppLog().WriteLine(QStringLiteral("[VEYserver]startup: ") + q.GetErrorText());
        q.Close();
        if (q.SetDatabaseOption(database, 1, false))
            AppLog().WriteLine(QStringLiteral("[VEYserver]startup: przełączono bazę w tryb 'ReadWrite'."));
        else
            AppLog().WriteLine(QStringLiteral("[VEYserver]startup: Błąd usuwania trybu readonly."));
        q.Close();
    }
    // Option 0 is the single-user state and option 1 above the read-only state; false switches the
    // option off.
    if (singleUser) {
        if (q.SetDatabaseOption(database, 0, false))
            AppLog().WriteLine(QStringLiteral("[VEYserver]startup: przełączono bazę w tryb 'MultiUser'."));
        else
            AppLog().WriteLine(QStringLiteral("[VEYserver]startup: Błąd usuwania trybu single-user."));
        q.Close();
    }
    return 0;
}

// Runs the archive wizard with the main connection closed and opens it again afterwards, whether
// or not the wizard finished. False means the user declined, the wizard was not finished or the
// reconnection failed, so false does not prove that no archive was made.
bool CVEY2000App::RunBackupWizard(bool quiet)
{
    if (!quiet && !CloseAllChildWindows(QStringLiteral("Uwaga! Przed operacją składowania bazy danych wszystkie okna "
                                                       "zostaną zamknięte.\n\nCzy kontynuować ?")))
        return false;
    CSQLConnection& main = VeyApp().m_mainConnection;
    // Closed before the wizard starts, so nothing may use the main connection until Open below has
    // succeeded.
    main.Close();

    // Kept for comparison, because the wizard may change the copy in params; the setting is
    // written only when the two differ and the wizard was finished.
    const QString fastPath = m_settings.GetFastPath();
    CArchiveParams params;
    params.fastPath = fastPath;
    params.localPath = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("LocalPath"));
    params.databaseName = m_mainDbName;
    params.schemaVersion = m_dbVersionBeforeUpgrade;
    params.sqlUser = m_sqlUser;
    params.sqlPassword = m_sqlPassword;
    params.tempFolder = (m_workingFolder.isEmpty() ? VeyPaths::WorkingFolder() : m_workingFolder) + QStringLiteral("/TEMP/");

    bool result = false;
    if (StartupServices().RunBackup(params, m_mainWindow)) {
        // The folder chosen in the wizard becomes the fast path.
        if (params.fastPath != fastPath)
            m_settings.SetFastPath(params.fastPath);
        result = true;
    }

    // The login of the run is set again before opening, so the connection comes back under the
    // same user.
    main.SetLogin(m_sqlUser, m_sqlPassword);
    if (!main.Open()) {
        VeyMessageBox(QStringLiteral("Nie udało się ponownie połączyć z bazą danych."), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    // The data source names the database: there is no database to switch to after the state check.
    CheckDatabaseState();
    // The result is the wizard's alone; what the state check returned does not change it.
    return result;
}

// Returns false only when the user answers no. With no MDI area or no active child window it
// returns true without asking, and an empty question closes the windows without asking.
bool CVEY2000App::CloseAllChildWindows(const QString& question)
{
    QMdiArea* area = nullptr;
    if (auto* frame = qobject_cast<QMainWindow*>(m_mainWindow))
        area = qobject_cast<QMdiArea*>(frame->centralWidget());
    // Used when the area is not the central widget itself but lies deeper in the main window.
    if (!area && m_mainWindow)
        area = m_mainWindow->findChild<QMdiArea*>();
    if (!area || !area->activeSubWindow())
        return true;
    if (!question.isEmpty() &&
        VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONWARNING) == Vey::IDNO)
        return false;
    // The history runs from the earliest activated window to the latest, so walking it backwards
    // closes the most recently used one first. WA_DeleteOnClose makes closing destroy a window
    // instead of only hiding it.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        (*it)->setAttribute(Qt::WA_DeleteOnClose);
        (*it)->close();
    }
    return true;
}
