/*
 * Builds a library's three databases and gives its program login access to them, reporting each
 * step as a line of text. Run opens one administrator session, over which a single DatabaseTask
 * makes or attaches the main, bank and repository databases in turn. The login comes after them,
 * because its users belong to databases that must exist by then. The first failure ends the run
 * with 1, without undoing the earlier steps.
 */
#include "LibraryCreation.h"

#include "DatabaseTask.h"
#include "SetupConnection.h"
#include "SetupLogins.h"

namespace {

// scriptBase names the base scripts to load, and bank chooses the row CheckVersion reads: PARAM 1
// for the bank, PARAM 11 otherwise, so the repository is checked like the main database.
struct Part {
    QString database;
    QString scriptBase;
    bool bank;
};

} // namespace

LibraryCreation::LibraryCreation(const ProductDefaults& defaults) : m_defaults(defaults) {}

int LibraryCreation::Run(const LibraryCreationRequest& request)
{
    m_details.clear();
    const QString product = m_defaults.m_appName;
    if (!request.opacLogin.isEmpty())
        m_defaults.m_opacLogin = request.opacLogin;
    // These values go into m_defaults before it is copied to logins and task below; a change made
    // after the copies would not reach them.
    m_defaults.m_mainDsn = request.dataSource;
    m_defaults.m_programLogin = request.login;
    if (request.password.isEmpty()) {
        // The server keeps no empty passwords: a login with one could not log in.
        Line(QStringLiteral("Brak hasła użytkownika '") + request.login + QStringLiteral("'!"));
        return 1;
    }

    // Declared before the task, which keeps plain pointers to the connection and the logins, so
    // both outlive it.
    SetupConnection connection;
    connection.m_appName = product;
    if (connection.ConnectTo(request.dataSource, SetupConnection::MaintenanceDatabase(), request.adminLogin, request.adminPassword) != 0) {
        Line(QStringLiteral("Logowanie do serwera nie powiodło się!"));
        return 1;
    }
    SetupLogins logins;
    logins.m_defaults = m_defaults;
    // A login that exists already has its password tried where any login may connect.
    logins.m_testDatabase = SetupConnection::MaintenanceDatabase();
    DatabaseTask::SetScriptFolder(request.scriptFolder);
    // The script folder is shared by every DatabaseTask, so this resets it on each way out of Run,
    // the early returns included.
    struct ScriptFolderBack {
        ~ScriptFolderBack() { DatabaseTask::SetScriptFolder(QString()); }
    } scriptFolderBack;

    // For the name "lib" these are "lib", "lib_bank" and "lib_repo", while the scripts follow the
    // product's own database names. The main one must stay first: the loop of grants starts at
    // index 1.
    const QList<Part> parts = {
        {request.database, m_defaults.m_mainDatabase, false},
        {request.database + QStringLiteral("_bank"), m_defaults.m_bankDatabase, true},
        {request.database + QStringLiteral("_repo"), m_defaults.m_mainDatabase + QStringLiteral("_repo"), false},
    };
    DatabaseTask task;
    task.m_defaults = m_defaults;
    task.SetConnection(&connection);
    task.SetLogins(&logins);
    for (const Part& part : parts) {
        const QString& name = part.database;
        task.SetDatabase(name);
        const int rc = task.CreateOrAttachDatabase(part.scriptBase);
        if (!task.Note().isEmpty())
            Line(task.Note());
        if (rc != 0) {
            Line(QStringLiteral("Wystąpił błąd przy tworzeniu bazy '") + name + QStringLiteral("'!"));
            return 1;
        }
        Line(task.State() == DatabaseTask::StateCreated
                 ? QStringLiteral("Baza '") + name + QStringLiteral("' została pomyślnie utworzona !")
                 : QStringLiteral("Baza '") + name + QStringLiteral("' już istnieje. Program został podłączony do tej bazy !"));
        // An existing database that has no version row ends the run here, before the login is
        // made.
        if (task.CheckVersion(part.bank) != 0) {
            Line(QStringLiteral("Wystąpił błąd podczas sprawdzenia bazy '") + name +
                 QStringLiteral("'! Prawdopodobnie nie jest to baza programu ") + product +
                 QStringLiteral(" albo baza jest uszkodzona."));
            return 1;
        }
        Line(QStringLiteral("Wersja bazy '") + name + QStringLiteral("' - '") + task.Version() + QStringLiteral("'."));
        // Back where the next database is made from.
        if (task.Statement().UseDatabase(SetupConnection::MaintenanceDatabase()) != 0) {
            Line(QStringLiteral("Wystąpił systemowy błąd przy podłączeniu do serwera!"));
            return 1;
        }
    }

    const QString version = task.GetServerProductVersion();
    // The loop left the task on the repository's name.
    task.SetDatabase(request.database);
    const int rc = task.CreateLoginAndUser(request.database, request.login, request.password, version);
    if (rc == -2) {
        Line(QStringLiteral("Taki użytkownik już istnieje! \nProszę wprowadzić inną nazwę użytkownika, albo wprowadzić "
                            "prawidłowe hasło dla podanego użytkownika"));
        return 1;
    }
    if (rc != 0) {
        Line(QStringLiteral("Błąd utworzenia użytkownika w bazie '") + request.database + QStringLiteral("'!"));
        return 1;
    }
    Line(QStringLiteral("Użytkownicy zostali pomyślnie utworzeni w bazie '") + request.database + QStringLiteral("'!"));
    if (!logins.OpacNote().isEmpty())
        Line(logins.OpacNote());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (task.GrantDatabaseAccess(parts[i].database, request.login) != 0) {
            Line(QStringLiteral("Błąd utworzenia użytkownika w bazie '") + parts[i].database + QStringLiteral("'!"));
            return 1;
        }
        Line(QStringLiteral("Użytkownik został pomyślnie utworzony w bazie '") + parts[i].database + QStringLiteral("'!"));
    }
    connection.Disconnect();
    return 0;
}
