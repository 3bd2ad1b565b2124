/*
 * Carries out what the buttons of the setup wizard's pages ask for and answers with the page to
 * show next. ServerNext checks the input, writes a temporary data source and connects; when the
 * login is refused, LoginNext repeats the attempt with a typed account. Both continue in
 * CreateSequence, which leads to NewUserNext, or in ConnectSequence, and either road ends in
 * FinishingSequence, where the permanent data sources and INI entries are written. The steps share
 * one connection, the page values in m_handed and the two database tasks, so ServerNext has to
 * come first. A failed step on the main database ends the run or returns to a page, while most
 * failures on the bank database only add a line to the report.
 */
#include "SetupWizardFlow.h"

#include "OdbcSetup.h"
#include "ReviverSettings.h"
#include "SetupConnection.h"
#include "db/OdbcCalls.h"
#include "db/VeyMessageBox.h"

namespace {

void Stop(const QString& text, const QString& caption = QString())
{
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONSTOP, caption);
}

// Names go into the connection texts of the data sources as they stand: one the driver cannot read there
// is refused before anything is made with it. True when refused (the message has been shown).
bool RefusedName(const QString& name)
{
    if (Odbc::FitsConnectionString(name))
        return false;
    Stop(QStringLiteral("Nazwa '") + name +
         QStringLiteral("' zawiera znaki, których nie przeniesie połączenie ODBC (średnik, nawias klamrowy na początku "
                        "albo spacje na początku lub na końcu)! \nProszę wprowadzić inną nazwę"));
    return true;
}

// The server keeps names of databases and logins to 63 bytes and would cut a longer one silently (a
// Polish letter takes two). True when refused (the message has been shown).
bool RefusedLength(const QString& name)
{
    // Counts UTF-8 bytes, not characters: 31 letters "ż" take 62 bytes and pass, 32 take 64 and
    // are refused.
    if (name.toUtf8().size() <= 63)
        return false;
    Stop(QStringLiteral("Nazwa '") + name +
         QStringLiteral("' jest za długa: serwer przyjmuje nazwy baz i użytkowników do 63 bajtów (polska litera zajmuje "
                        "dwa bajty)! \nProszę wprowadzić krótszą nazwę"));
    return true;
}

} // namespace

SetupWizardFlow::SetupWizardFlow(const ProductDefaults& defaults, SetupConnection* connection)
    : m_defaults(defaults), m_connection(connection)
{
}

// Creating databases needs an administrator, so that road proposes the configured one; connecting
// proposes the program's own login.
QString SetupWizardFlow::DefaultLogin(bool createRoad) const
{
    return createRoad ? ReviverSettings::AdminLogin() : m_defaults.m_programLogin;
}

void SetupWizardFlow::Status(const QString& text)
{
    // Without a callback the text is dropped.
    if (m_status)
        m_status(text);
}

// Ends the run on the final page with line as its reason. It neither disconnects nor removes the
// temporary data source; a caller that needs either does it itself.
WizardTarget SetupWizardFlow::Fail(const QString& line)
{
    Line(line);
    m_success = false;
    return WizardTarget::Final;
}

// The run reaches the server through a data source of its own name: the main data source of a working
// set-up is written only by a run that ends well, so a run that is killed, cancelled or fails leaves it
// as it was.
QString SetupWizardFlow::TemporaryDsn() const
{
    return m_defaults.m_mainDsn + QStringLiteral("_SETUP");
}

void SetupWizardFlow::RemoveTemporary()
{
    m_dataSources.Remove(TemporaryDsn());
}

// Copies the current m_defaults and m_handed into the two tasks and the logins. The copies do not
// follow later changes, so this is called again before each stage that uses the tasks, and
// m_handed must be filled by then.
void SetupWizardFlow::SetupTasks()
{
    m_logins.m_defaults = m_defaults;
    // The logins' own test connections go where the run's connection goes.
    m_logins.m_defaults.m_mainDsn = TemporaryDsn();
    m_logins.SetConnection(m_connection);
    // The tasks keep the permanent data source names; only the copy in m_logins is redirected to
    // the temporary one. Both tasks share m_logins, which is why NewUserNext can read its note
    // afterwards.
    for (DatabaseTask* task : {&m_mainTask, &m_bankTask}) {
        task->m_defaults = m_defaults;
        task->SetConnection(m_connection);
        task->SetLogins(&m_logins);
    }
    m_mainTask.SetDatabase(m_handed.database);
    m_mainTask.SetFolder(m_handed.databaseFolder);
    m_bankTask.SetDatabase(m_handed.bank);
    m_bankTask.SetFolder(m_handed.bankFolder);
}

// An administrator is never tried with an empty password: that counts as a refused login.
int SetupWizardFlow::ConnectAdmin(const QString& login, const QString& password)
{
    // Answering with the refusal code, without asking the server, makes ServerNext open the login
    // page when no administrator password is configured.
    if (password.isEmpty())
        return SetupSqlObject::CodeLoginRefused;
    return m_connection->Connect(TemporaryDsn(), login, password);
}

// Checks the names and the port before anything is written, so a wrong entry leaves no data source
// behind. After that it connects with the configured account, and only an outcome the user can
// correct keeps the wizard on a page; other failures end the run.
WizardTarget SetupWizardFlow::ServerNext(const ServerPageValues& values)
{
    m_connection->m_appName = m_defaults.m_appName;
    Status(QStringLiteral(" "));
    if (values.server.isEmpty()) {
        Status(QString());
        Stop(QStringLiteral("Nazwa serwera nie może być pusta! \nProszę o poprawne wprowadzenie nazwy serwera"));
        return WizardTarget::Stay;
    }
    for (const QString& name : {values.server, values.database, values.bank}) {
        if (RefusedName(name) || (name != values.server && RefusedLength(name))) {
            Status(QString());
            return WizardTarget::Stay;
        }
    }
    bool number = false;
    const int port = values.port.toInt(&number);
    // An empty port is allowed. Comparing the number's own text with the input refuses other
    // spellings of a valid port: "05432" and "+5432" both parse to 5432 but differ from "5432". 0
    // and 65536 fall outside the range.
    if (!values.port.isEmpty() && (!number || port < 1 || port > 65535 || values.port != QString::number(port))) {
        Status(QString());
        Stop(QStringLiteral("Numer portu musi być liczbą od 1 do 65535! \nProszę o poprawne wprowadzenie numeru portu"));
        return WizardTarget::Stay;
    }
    m_defaults.m_serverName = values.server;
    // The temporary data source opens the maintenance database, because the database the user
    // named may not exist yet. The tasks switch to the named one later.
    const QString dsn = TemporaryDsn();
    if (m_dataSources.Add(m_defaults.m_appName, dsn, values.server, SetupConnection::MaintenanceDatabase(), values.port,
                          QStringLiteral("8.00")) < 0)
        return Fail(QStringLiteral("Systemowy błąd tworzenia tymczasowego klucza ODBC '") + dsn +
                    QStringLiteral("'! \r\n"));

    Status(m_createNew ? QStringLiteral("Proszę czekać trwa tworzenie bazy...")
                       : QStringLiteral("Proszę czekać trwa podłączenie do bazy..."));
    // The create road uses the configured administrator. The connect road tries the program login
    // without a password first and turns to the configured password only when that is refused.
    int result = m_createNew ? ConnectAdmin(ReviverSettings::AdminLogin(), ReviverSettings::AdminPassword())
                             : m_connection->Connect(dsn, m_defaults.m_programLogin, QString());
    // These two codes are let through because they have answers of their own further down: a
    // message on this page, or the login page.
    if (result != 0 && result != SetupSqlObject::CodeUnreachable && result != SetupSqlObject::CodeLoginRefused) {
        RemoveTemporary();
        return Fail(QStringLiteral("Wystąpił systemowy błąd przy podłączeniu do serwera!\r\n"));
    }
    // The result is replaced, so the tests below judge the second attempt. It may end in any code,
    // which is why the general failure is tested once more after them.
    if (!m_createNew && result == SetupSqlObject::CodeLoginRefused)
        result = m_connection->Connect(dsn, m_defaults.m_programLogin, m_defaults.m_programPassword);

    // Stored before the branches below, since the login page needs it too: LoginNext has no server
    // values of its own and SetupTasks reads them from here.
    m_handed = values;
    if (result == SetupSqlObject::CodeUnreachable) {
        // A server has no named instances to try here: the address is the server's name and port.
        RemoveTemporary();
        // The page stays open without its temporary data source; the next ServerNext writes it
        // again, possibly with another address.
        Status(QString());
        Stop(QStringLiteral("Nie można odnaleźć podanego serwera SQL lub serwer odrzuca połączenie! \nProszę o "
                            "sprawdzenie nazwy serwera i portu (standardowo 5432), jak również sprawdzić czy jest dostępny "
                            "w sieci. \nSerwer musi przyjmować połączenia z tego komputera: wpisy „listen_addresses” "
                            "w postgresql.conf i „host” w pg_hba.conf serwera (podręcznik programu, rozdział 10)."));
        return WizardTarget::Stay;
    }
    // The temporary data source is kept here, because LoginNext connects through it.
    if (result == SetupSqlObject::CodeLoginRefused) {
        Status(QString());
        return WizardTarget::Login;
    }
    if (result != 0) {
        RemoveTemporary();
        return Fail(QStringLiteral("Wystąpił systemowy błąd przy podłączeniu do serwera!\r\n"));
    }

    SetupTasks();
    if (values.database.isEmpty() || values.bank.isEmpty()) {
        RemoveTemporary();
        Status(QString());
        Stop(QStringLiteral("Nazwy baz nie mogą być puste! \nProszę o poprawne wprowadzenie nazw baz"));
        return WizardTarget::Stay;
    }
    // The login is left empty because both sequences read it only when they are called from the
    // login page.
    return m_createNew ? CreateSequence(false, QString()) : ConnectSequence(false, QString());
}

WizardTarget SetupWizardFlow::ServerBack()
{
    // Emptied so that the next attempt does not start with the lines of the abandoned one.
    m_details.clear();
    m_connection->Disconnect();
    Status(QString());
    return WizardTarget::Choice;
}

void SetupWizardFlow::ServerCancel()
{
    // A data source left pointing at the server's maintenance database would mislead the program.
    m_connection->Disconnect();
    RemoveTemporary();
}

// Makes or attaches the main database and then the bank, reporting each outcome as a line. The
// main database has to succeed and pass its version check, otherwise the run ends. It expects an
// open administrator connection and tasks filled by SetupTasks.
WizardTarget SetupWizardFlow::CreateSequence(bool fromLoginPage, const QString& login)
{
    const QString product = m_defaults.m_appName;
    const QString name = m_mainTask.Database();
    const QString bank = m_bankTask.Database();

    int rc = m_mainTask.CreateOrAttachDatabase(m_defaults.m_mainDatabase);
    if (rc != 0) {
        // Only the login page lets the user name another administrator, so only there does the
        // missing right keep the wizard on the page. From the server page the same code ends the
        // run below.
        if (fromLoginPage && rc == SetupSqlObject::CodeNoCreateDb) {
            Status(QString());
            Stop(QStringLiteral("Użytkownik '") + login +
                 QStringLiteral("' musi posiadać uprawnienia do tworzenia bazy! \nProszę wprowadzić użytkownika "
                                "posiadającego takie uprawnienia."));
            // The connection of the unsuitable account is closed, but the temporary data source
            // stays for the next LoginNext.
            m_connection->Disconnect();
            return WizardTarget::Stay;
        }
        m_connection->Disconnect();
        RemoveTemporary();
        // What stood in the way, when the creation knows it (a tablespace left by a killed run).
        if (!m_mainTask.Note().isEmpty())
            Line(m_mainTask.Note() + QStringLiteral("\r\n"));
        return Fail(QStringLiteral("Wystąpił błąd przy tworzeniu bazy '") + name + QStringLiteral("'!\r\n"));
    }
    if (!m_mainTask.Note().isEmpty())
        Line(m_mainTask.Note() + QStringLiteral("\r\n"));
    // The state is meaningful only now that the creation has returned 0; it tells whether the
    // database was found, made or attached from existing files.
    switch (m_mainTask.State()) {
    case DatabaseTask::StateExisted:
        Line(QStringLiteral("Baza '") + name + QStringLiteral("' już istnieje. Program został podłączony do tej bazy !\r\n"));
        break;
    case DatabaseTask::StateCreated:
        Line(QStringLiteral("Baza '") + name + QStringLiteral("' została pomyślnie utworzona !\r\n"));
        break;
    case DatabaseTask::StateAttached:
        Line(QStringLiteral("Pliki bazy '") + name +
             QStringLiteral("' już istniały i zostały pomyślnie podłączone do Serwera SQL.  ! Program został podłączony do "
                            "tej bazy ! \r\n"));
        break;
    }
    // A database that already existed may belong to something else, so it is checked before any
    // login gets rights on it. The argument is false for the main database and true for the bank.
    if (m_mainTask.CheckVersion(false) != 0) {
        RemoveTemporary();
        m_connection->Disconnect();
        return Fail(QStringLiteral("Wystąpił błąd podczas sprawdzenia bazy '") + name +
                    QStringLiteral("'! Prawdopodobnie nie jest to baza programu ") + product +
                    QStringLiteral(" albo baza jest uszkodzona. \r\n"));
    }
    Line(QStringLiteral("Wersja bazy '") + name + QStringLiteral("' - '") + m_mainTask.Version() + QStringLiteral("'.\r\n"));

    // A bank that cannot be made does not stop the run: the error becomes a line, its version
    // check is skipped and the wizard still goes on to the new user page.
    rc = m_bankTask.CreateOrAttachDatabase(m_defaults.m_bankDatabase);
    if (rc != 0) {
        Line((fromLoginPage ? QStringLiteral("Wystąpił błąd przy tworzeniu bazy banku '")
                            : QStringLiteral("Wystąpił błąd przy tworzeniu bazy banku: '")) +
             bank + QStringLiteral("'!\r\n"));
    } else {
        if (!m_bankTask.Note().isEmpty())
            Line(m_bankTask.Note() + QStringLiteral("\r\n"));
        switch (m_bankTask.State()) {
        case DatabaseTask::StateExisted:
            Line(QStringLiteral("Baza banku '") + bank +
                 QStringLiteral("' już istnieje. Program został podłączony do tej bazy !\r\n"));
            break;
        case DatabaseTask::StateCreated:
            Line(QStringLiteral("Baza banku '") + bank +
                 (fromLoginPage ? QStringLiteral("' została pomyślnie stworzona !\r\n")
                                : QStringLiteral("' została pomyślnie utworzona !\r\n")));
            break;
        case DatabaseTask::StateAttached:
            Line(QStringLiteral("Pliki bazy banku '") + bank +
                 QStringLiteral("' już istniały i zostały pomyślnie podłączone do Serwera SQL.  ! Program został "
                                "podłączony do tej bazy ! \r\n"));
            break;
        }
        if (m_bankTask.CheckVersion(true) != 0)
            Line(QStringLiteral("Wystąpił błąd podczas sprawdzenia bazy banku '") + bank +
                 QStringLiteral("'! Prawdopodobnie nie jest to baza banku programu ") + product +
                 QStringLiteral(" albo baza jest uszkodzona. \r\n"));
        else
            Line(QStringLiteral("Wersja bazy banku '") + bank + QStringLiteral("' - '") + m_bankTask.Version() +
                 QStringLiteral("'.\r\n"));
    }
    Status(QString());
    // The connection and the temporary data source both stay. NewUserNext creates the login over
    // this connection, and SetupLogins tests an existing login's password through the temporary
    // data source.
    return WizardTarget::NewUser;
}

// Switches to the main database, checks it, does the same with the bank and goes straight to the
// finish, as no login is created on this road. A wrong database name or an account without access
// leads to the page where it can be corrected; for the main database, other errors end the run.
WizardTarget SetupWizardFlow::ConnectSequence(bool fromLoginPage, const QString& login)
{
    const QString product = m_defaults.m_appName;
    const QString name = m_mainTask.Database();
    const QString bank = m_bankTask.Database();

    int rc = m_mainTask.UseDatabase();
    // The database exists but this account may not use it. From the server page that means asking
    // for another account; on the login page the user is told and may type a different one. The
    // temporary data source is kept for that attempt.
    if (rc == SetupSqlObject::CodeNotUser) {
        Status(QString());
        if (!fromLoginPage)
            return WizardTarget::Login;
        VeyMessageBox(QStringLiteral("Ten użytkownik nie posiada prawa dostępu do bazy ") + name +
                          QStringLiteral("\r\nProszę o wprowadzenie innego użytkownika!"),
                      Vey::MB_OK | Vey::MB_ICONSTOP, QStringLiteral("UWAGA!"));
        return WizardTarget::Stay;
    }
    // The database name can be changed only on the server page, so the server page stays open and
    // the login page leads back to it.
    if (rc == SetupSqlObject::CodeNoDatabase) {
        Status(QString());
        if (!fromLoginPage) {
            Stop(QStringLiteral("Logowanie do bazy nie powiodło się! \nProszę o poprawne wprowadzenie nazwy bazy"));
            m_details.clear();
            m_connection->Disconnect();
            return WizardTarget::Stay;
        }
        Stop(QStringLiteral("Logowanie do bazy nie powiodło się! \nProszę wprowadzić poprawną nazwę bazy"));
        m_connection->Disconnect();
        // Can go at this point, because ServerNext writes it again before connecting.
        RemoveTemporary();
        return WizardTarget::Server;
    }
    if (rc != 0) {
        RemoveTemporary();
        m_connection->Disconnect();
        return Fail(QStringLiteral("Wystąpił błąd przy podłączeniu do bazy '") + name + QStringLiteral("'!\r\n"));
    }
    Line(QStringLiteral("Program został pomyślnie podłączony do bazy '") + name + QStringLiteral("'!\r\n"));

    if (m_mainTask.CheckVersion(false) != 0) {
        RemoveTemporary();
        m_connection->Disconnect();
        return Fail(QStringLiteral("Wystąpił błąd podczas sprawdzenia bazy '") + name +
                    QStringLiteral("'! Prawdopodobnie nie jest to baza programu ") + product +
                    QStringLiteral(" albo baza jest uszkodzona. \r\n"));
    }
    Line(QStringLiteral("Wersja bazy '") + name + QStringLiteral("' - '") + m_mainTask.Version() + QStringLiteral("'.\r\n"));

    rc = m_bankTask.UseDatabase();
    // A missing bank is treated as a mistyped name and stops the road, unlike the other bank
    // errors below, which are only reported.
    if (rc == SetupSqlObject::CodeNoDatabase) {
        Status(QString());
        if (!fromLoginPage) {
            Stop(QStringLiteral("Logowanie do bazy banku nie powiodło się! \nProszę o poprawne wprowadzenie nazwy bazy "
                                "banku"));
            // The lines about the main database have already been written; without this the next
            // attempt would show them twice.
            m_details.clear();
            m_connection->Disconnect();
            return WizardTarget::Stay;
        }
        Stop(QStringLiteral("Logowanie do bazy banku nie powiodło się! \nProszę wprowadzić poprawną nazwę bazy banku"));
        m_connection->Disconnect();
        RemoveTemporary();
        return WizardTarget::Server;
    }
    // No access to the bank does not end the run: the lines are added and the finishing sequence
    // still writes both data sources.
    if (rc == SetupSqlObject::CodeNotUser) {
        Line(QStringLiteral("Wystąpił błąd przy podłączeniu do bazy banku '") + bank + QStringLiteral("'! \r\n"));
        Line(fromLoginPage ? QStringLiteral("Użytkownik '") + login + QStringLiteral("' nie posiada prawa dostępu do bazy banku '") +
                                 bank + QStringLiteral("'! \r\n")
                           : QStringLiteral("Użytkownik 'vey' nie posiada prawa dostępu do bazy banku '") + bank +
                                 QStringLiteral("'! \r\n"));
    } else if (rc != 0) {
        Line(QStringLiteral("Wystąpił błąd przy podłączeniu do bazy banku '") + bank + QStringLiteral("'!\r\n"));
    } else {
        Line(QStringLiteral("Program został pomyślnie podłączony do bazy banku '") + bank + QStringLiteral("'!\r\n"));
        // The bank's version is read only from the bank: after a failed switch the connection still
        // stands on the main database, whose PARAM 1 is no version.
        if (m_bankTask.CheckVersion(true) != 0)
            Line(QStringLiteral("Wystąpił błąd podczas sprawdzenia bazy banku '") + bank +
                 QStringLiteral("'! Prawdopodobnie nie jest to baza banku programu ") + product +
                 QStringLiteral(" albo baza jest uszkodzona. \r\n"));
        else
            Line(QStringLiteral("Wersja bazy banku '") + bank + QStringLiteral("' - '") + m_bankTask.Version() +
                 QStringLiteral("'.\r\n"));
    }

    // The account that worked is the one stored in the INI file: the typed login here, the
    // configured program login below. The empty last argument makes FinishingSequence ask the
    // server for its version.
    if (fromLoginPage)
        return FinishingSequence(login,
                                 QStringLiteral("Systemowy błąd definicji wersji SQL Serwera. Ustawiono domyślny "
                                                "sterownik dla klucza ODBC - 'SQL Server'\r\n"),
                                 QString());
    return FinishingSequence(m_defaults.m_programLogin,
                             QStringLiteral("Systemowy błąd definicji wersji Serwera SQL. Ustawiono domyślny sterownik "
                                            "dla klucza ODBC - 'SQL Server'\r\n"),
                             QString());
}

// Writes what the program will start with: the main and bank data sources, then the user name and
// server location in the INI file. When knownVersion is empty the connection must still be open,
// because the version is asked over it; versionLine is reported only if that question fails.
WizardTarget SetupWizardFlow::FinishingSequence(const QString& iniUser, const QString& versionLine,
                                                const QString& knownVersion)
{
    const QString product = m_defaults.m_appName;
    QString version = knownVersion;
    if (version.isEmpty()) {
        // Has to come before Disconnect. The text "-1" marks a failed question, and "8.00" then
        // takes its place, the same value ServerNext gives the temporary data source.
        version = m_mainTask.GetServerProductVersion();
        if (version == QLatin1String("-1")) {
            Line(versionLine);
            version = QStringLiteral("8.00");
        }
    }
    m_connection->Disconnect();
    RemoveTemporary();

    const QString mainDsn = m_defaults.m_mainDsn;
    const QString bankDsn = m_defaults.m_bankDsn;
    // A set-up that worked before the run is put back as it was when the run cannot finish; on a fresh
    // machine that means no data source is left.
    const StoredDataSource mainBefore = ReadStoredDataSource(mainDsn);
    // Both old entries are read before the first Add, which would overwrite what has to be
    // remembered.
    const StoredDataSource bankBefore = ReadStoredDataSource(bankDsn);
    // Meant for failures after both data sources have been written; the earlier failure restores
    // just the main one.
    const auto putBack = [&] {
        PutBackDataSource(mainBefore);
        PutBackDataSource(bankBefore);
    };
    if (m_dataSources.Add(product, mainDsn, m_handed.server, m_handed.database, m_handed.port, version) < 0) {
        // The bank's data source has not been touched yet, so only the main one is put back.
        PutBackDataSource(mainBefore);
        Status(QString());
        return Fail(QStringLiteral("Systemowy błąd tworzenia klucza ODBC '") + mainDsn + QStringLiteral("'!\r\n"));
    }
    Line(QStringLiteral("Pomyślnie utworzono klucz '") + mainDsn + QStringLiteral("'!\r\n"));
    // A failure here is only reported, and the run can still end as a success with the main data
    // source alone.
    if (m_dataSources.Add(product, bankDsn, m_handed.server, m_handed.bank, m_handed.port, version) < 0)
        Line(QStringLiteral("Systemowy błąd tworzenia klucza ODBC '") + bankDsn + QStringLiteral("'!\r\n"));
    else
        Line(QStringLiteral("Pomyślnie utworzono klucz '") + bankDsn + QStringLiteral("'!\r\n"));

    Status(QString());
    if (!ReviverSettings::WriteIniString(product, QStringLiteral("MSSQL"), QStringLiteral("UserName"), iniUser)) {
        // Without the user name the run counts as failed, so both data sources return to what they
        // were before it.
        putBack();
        return Fail(QStringLiteral("Systemowy błąd zapisu nazwy użytkownika do pliku INI aplikacji ") + product +
                    QStringLiteral("\r\n"));
    }
    Line(QStringLiteral("Pomyślnie wpisano nazwę użytkownika do pliku INI programu!\r\n"));
    // A result of 0 is written as "remote"; every other result is written as "local".
    const QString location =
        IsLocalServer(product, m_handed.server) == 0 ? QStringLiteral("remote") : QStringLiteral("local");
    if (!ReviverSettings::WriteIniString(product, QStringLiteral("MSSQL"), QStringLiteral("SQLServerLocalization"),
                                         location)) {
        putBack();
        return Fail(QStringLiteral("Systemowy błąd zapisu lokalizacji SQL Serwera do pliku INI aplikacji ") + product +
                    QStringLiteral("\r\n"));
    }
    Line(QStringLiteral("Pomyślnie wpisano lokalizację Serwera SQL do pliku INI programu!\r\n"));
    // Set last, once every step that can fail the run is behind.
    m_success = true;
    return WizardTarget::Final;
}

// Repeats the connection with an account typed by the user: an administrator on the create road, a
// program user on the connect road. It relies on ServerNext having written the temporary data
// source and filled m_handed, and then continues with the same sequences as ServerNext, telling
// them that they were called from the login page.
WizardTarget SetupWizardFlow::LoginNext(const QString& login, const QString& typedPassword, bool emptyPassword)
{
    m_connection->m_appName = m_defaults.m_appName;
    Status(QStringLiteral("Proszę czekać trwa sprawdzanie użytkowników..."));
    const bool create = m_createNew;
    // Catches an empty name and one above 128 characters. A name of 100 plain letters passes here
    // and is refused by RefusedLength just below, with its own message.
    if (login.size() < 1 || login.size() > 128) {
        Status(QString());
        Stop(create ? QStringLiteral("Nazwa administratora musi mieć długość od 1 do 128 symboli! \nProszę wprowadzić "
                                     "poprawną nazwę administratora")
                    : QStringLiteral("Nazwa użytkownika musi mieć długość od 1 do 128 symboli! \nProszę wprowadzić "
                                     "poprawną nazwę użytkownika"));
        return WizardTarget::Stay;
    }
    if (RefusedName(login) || RefusedLength(login)) {
        Status(QString());
        return WizardTarget::Stay;
    }
    // The empty choice wins over whatever was typed. On the create road ConnectAdmin then answers
    // with a refusal, which also counts towards the limit below.
    const QString password = emptyPassword ? QString() : typedPassword;
    if (password.size() > 128) {
        Status(QString());
        Stop(create ? QStringLiteral("Hasło administratora nie może być dłuższe niż 128 symboli! \nProszę wprowadzić "
                                     "poprawne hasło administratora")
                    : QStringLiteral("Hasło użytkownika nie może być dłuższe niż 128 symboli! \nProszę wprowadzić "
                                     "poprawne hasło użytkownika"));
        return WizardTarget::Stay;
    }

    const int rc = create ? ConnectAdmin(login, password) : m_connection->Connect(TemporaryDsn(), login, password);
    if (rc == SetupSqlObject::CodeLoginRefused) {
        // Counting from 0, three refusals are answered with a message and the fourth ends the run.
        // LoginBack does not reset the counter, so refusals add up over several visits to the
        // page.
        if (m_refusedLogins >= 3) {
            RemoveTemporary();
            return Fail(QStringLiteral("Logowanie do serwera nie powiodło się!\r\n"));
        }
        Status(QString());
        ++m_refusedLogins;
        Stop(create ? QStringLiteral("Logowanie do serwera nie powiodło się! \nProszę wprowadzić poprawną nazwę oraz hasło "
                                     "administratora")
                    : QStringLiteral("Logowanie do serwera nie powiodło się! \nProszę wprowadzić poprawną nazwę oraz hasło "
                                     "użytkownika"));
        return WizardTarget::Stay;
    }
    // An unreachable server ends the run here as well, although ServerNext lets the user correct
    // the address.
    if (rc != 0) {
        RemoveTemporary();
        return Fail(QStringLiteral("Wystąpił systemowy błąd przy podłączeniu do serwera!\r\n"));
    }

    // Done only after a successful connection and before the first use of a task, since the tasks
    // take their database names and connection from it.
    SetupTasks();
    if (create) {
        Status(QStringLiteral("Proszę czekać trwa tworzenie bazy..."));
        // The configured administrator needs no check of the server role.
        if (login.compare(ReviverSettings::AdminLogin(), Qt::CaseInsensitive) != 0) {
            // A result below 0 means that the check itself failed and ends the run; 1 means that
            // the account lacks the role and the user may type another. Other results go on to the
            // creation.
            const int sysadmin = m_mainTask.CheckSysadmin(login);
            if (sysadmin < 0) {
                m_connection->Disconnect();
                RemoveTemporary();
                return Fail(QStringLiteral("Wystąpił błąd przy sprawdzaniu administratora !\r\n"));
            }
            if (sysadmin == 1) {
                Status(QString());
                // Only the connection is closed; the next attempt on this page needs the temporary
                // data source.
                m_connection->Disconnect();
                Stop(QStringLiteral("Użytkownik '") + login +
                     QStringLiteral("' nie posiada uprawnień administratora (sysadmin)! \nProszę wprowadzić użytkownika "
                                    "posiadającego takie uprawnienia."));
                return WizardTarget::Stay;
            }
        }
        return CreateSequence(true, login);
    }
    Status(QStringLiteral("Proszę czekać trwa podłączenie do bazy..."));
    return ConnectSequence(true, login);
}

// Undoes the attempt up to the server page: the report lines, the connection and the temporary
// data source go. ServerNext builds all of it again from the values on its page.
WizardTarget SetupWizardFlow::LoginBack()
{
    m_details.clear();
    m_connection->Disconnect();
    RemoveTemporary();
    Status(QString());
    return WizardTarget::Server;
}

// The permanent data sources need no care here, because only FinishingSequence writes them.
void SetupWizardFlow::LoginCancel()
{
    m_connection->Disconnect();
    RemoveTemporary();
}

// Creates the program's login on the create road, gives it rights on both databases and finishes
// the run. It works over the administrator connection that CreateSequence left open, so each
// answer that keeps the page also leaves that connection alone, and the user can simply try again.
WizardTarget SetupWizardFlow::NewUserNext(const QString& login, const QString& typedPassword, const QString& typedConfirm,
                                          bool emptyPassword)
{
    Status(QStringLiteral("Proszę czekać trwa Tworzenie użytkowników..."));
    if (login.size() < 1 || login.size() > 128) {
        Status(QString());
        Stop(QStringLiteral("Nazwa użytkownika musi mieć długość od 1 do 128 symboli! \nProszę wprowadzić poprawną nazwę "
                            "użytkownika"));
        return WizardTarget::Stay;
    }
    if (RefusedName(login) || RefusedLength(login)) {
        Status(QString());
        return WizardTarget::Stay;
    }
    const QString password = emptyPassword ? QString() : typedPassword;
    const QString confirm = emptyPassword ? QString() : typedConfirm;
    // With the empty choice nothing typed is looked at, so leftover text in either password field
    // cannot block the page.
    if (!emptyPassword) {
        if (password.size() > 128) {
            Status(QString());
            Stop(QStringLiteral("Hasło użytkownika nie może być dłuższe niż 128 symboli! \nProszę wprowadzić poprawne "
                                "hasło użytkownika"));
            return WizardTarget::Stay;
        }
        if (confirm != password) {
            Status(QString());
            Stop(QStringLiteral("Potwierdzenie hasła nie powiodło się!\nProszę ponownie wprowadzić hasło i wpisać takie "
                                "samo przy potwierdzaniu go."));
            return WizardTarget::Stay;
        }
    }

    // Refreshes the copies held by the tasks and by m_logins, including the redirection to the
    // temporary data source on which the password test of an existing login depends.
    SetupTasks();
    const QString database = m_handed.database;
    const QString bank = m_handed.bank;
    // Asked while the connection is open. The value serves both the creation of the login and
    // FinishingSequence, which disconnects.
    QString version = m_mainTask.GetServerProductVersion();
    if (version == QLatin1String("-1")) {
        Line(QStringLiteral("Systemowy błąd definicji wersji SQL Serwera. Ustawiono domyślny sterownik dla klucza ODBC - "
                            "'SQL Server'\r\n"));
        version = QStringLiteral("8.00");
    }

    // The server keeps no empty passwords (a login with one cannot log in): the empty choice stands for
    // the configured program password, made and stored when none is configured yet.
    QString effective = password;
    if (effective.isEmpty()) {
        // The password is also stored in m_defaults, so the rest of this run works with the one
        // actually used. When none can be obtained, the reason is reported and effective stays
        // empty.
        effective = ReviverSettings::EnsureProgramPassword(m_defaults.m_appName);
        if (!effective.isEmpty())
            m_defaults.m_programPassword = effective;
        else
            Line(ReviverSettings::LastProtectedError() + QStringLiteral("\r\n"));
    }
    // Without a password nothing is sent to the server: -1 matches none of the special codes below
    // and ends the run as a general failure.
    int rc = effective.isEmpty() ? -1 : m_mainTask.CreateLoginAndUser(database, login, effective, version);
    if (rc == -2 && login.toLower() == m_defaults.m_programLogin && password.isEmpty() &&
        !m_defaults.m_programPassword.isEmpty() && m_defaults.m_programPassword != effective)
        rc = m_mainTask.CreateLoginAndUser(database, login, m_defaults.m_programPassword, version);
    // The login exists but the given password does not fit it. An existing login's password is not
    // changed, so the user has to type the right one or choose another name.
    if (rc == -2) {
        Status(QString());
        Stop(QStringLiteral("Taki użytkownik już istnieje! \nProszę wprowadzić inną nazwę użytkownika, albo wprowadzić "
                            "prawidłowe hasło dla podanego użytkownika"));
        return WizardTarget::Stay;
    }
    if (rc == SetupSqlObject::CodeOtherAccount) {
        Status(QString());
        Stop(QStringLiteral("Taki użytkownik już jest zajęty! \nProszę wprowadzić inną nazwę użytkownika"));
        return WizardTarget::Stay;
    }
    // The administrator may create databases but not logins, so another administrator is needed.
    // The login page opens with the temporary data source still in place.
    if (rc == SetupSqlObject::CodeNoCreateLogin) {
        Status(QString());
        Stop(QStringLiteral("To konto 'administratora' nie posiada uprawnień do tworzenia użytkowników! \nProszę wprowadzić "
                            "inną nazwę użytkownika z uprawnieniami administratora"));
        // LoginNext will run CreateSequence again, which reports both databases anew; the old
        // lines would otherwise stand beside the new ones.
        m_details.clear();
        m_connection->Disconnect();
        return WizardTarget::Login;
    }
    // Any remaining code ends the run. The databases made earlier stay on the server; only the
    // connection and the temporary data source are cleared away.
    if (rc != 0) {
        m_connection->Disconnect();
        RemoveTemporary();
        Status(QString());
        return Fail(QStringLiteral("Błąd utworzenia użytkownika w bazie '") + database + QStringLiteral("'!\r\n"));
    }
    Line(QStringLiteral("Użytkownicy zostali pomyślnie utworzeni w bazie '") + database + QStringLiteral("'!\r\n"));
    // Filled by SetupLogins while it prepares the web-catalogue login; empty when no such login is
    // configured. A failure concerning that login can appear here too, as it does not by itself
    // stop the program login from being created.
    if (!m_logins.OpacNote().isEmpty())
        Line(m_logins.OpacNote() + QStringLiteral("\r\n"));

    // Tried even when CreateSequence could not make the bank; a failure adds a line and the run
    // still goes on to the finish.
    if (m_bankTask.GrantDatabaseAccess(bank, login) != 0)
        Line(QStringLiteral("Błąd utworzenia użytkownika w bazie banku '") + bank + QStringLiteral("'!\r\n"));
    else
        Line(QStringLiteral("Użytkownik został pomyślnie utworzony w bazie bank '") + bank + QStringLiteral("'!\r\n"));

    // The version is already known, so FinishingSequence does not ask again and has no use for the
    // version line, which is passed empty.
    return FinishingSequence(login, QString(), version);
}

// CreateSequence has already made or attached the databases by the time this page shows, and
// cancelling leaves them on the server. Only the connection and the temporary data source are
// given up.
void SetupWizardFlow::NewUserCancel()
{
    m_connection->Disconnect();
    RemoveTemporary();
}
