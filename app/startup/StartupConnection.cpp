// The connection of the start-up: the login kept in the INI file, the setup program for a missing data
// source, the configured fallback password and the login dialog for a refused login, the warnings about
// weak passwords, the write-back of the login, and the connections to the bank and the repository.
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "CSqlLoginDlg.h"
#include "CVEY2000App.h"
#include "CWaitDlg.h"
#include "db/Logger.h"
#include "ReviverRunner.h"
#include "db/VeyMessageBox.h"
#include "db/VeySecret.h"
#include "db/WorkstationLock.h"

#include <QSettings>

#include <odbcinst.h>

namespace SqlLoginIni {

QString ReadUser()
{
    return VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
}

// Gives the clear text of the stored password, or an empty string when it cannot be decoded. An
// empty result therefore has two meanings, and ConnectMainDatabase tells them apart by looking at
// VeySecret::LastError and at the raw INI value. Through wasClear the caller learns that the value
// was stored unprotected.
QString ReadPassword(bool* wasClear)
{
    QString clear;
    if (!VeySecret::Unprotect(VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("Passwd")), clear,
                              wasClear))
        return QString();
    return clear;
}

bool WriteUser(const QString& user)
{
    return VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), user);
}

// Stores the password in its protected form and reports whether that worked; the clear text is not
// written as a substitute.
bool WritePassword(const QString& password)
{
    const QString stored = VeySecret::Protect(password);
    // An empty result for a password that is not empty means the protection failed. Returning here
    // leaves the value already in the INI file untouched instead of overwriting it with nothing.
    if (stored.isEmpty() && !password.isEmpty())
        return false;
    return VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("Passwd"), stored);
}

void RemovePassword()
{
    VeyApp().Profile().remove(QStringLiteral("MSSQL/Passwd"));
    // The removal is written out at once, so that a program reading the same file next does not
    // find the old password.
    VeyApp().Profile().sync();
}

// The name of the server's administrator account. A value made of blanks counts as missing after
// trimming and gives "postgres". The command line parser receives this name, and
// IsAdministratorLogin compares with it to decide whether a login may be kept in the INI file.
QString AdminLogin()
{
    const QString login = VeyApp().GetProfileString(QStringLiteral("Reviver"), QStringLiteral("AdminLogin")).trimmed();
    return login.isEmpty() ? QStringLiteral("postgres") : login;
}

// Turns the two configured passwords into their protected form in place. Values already protected
// are skipped, so running it at each start changes nothing further. The user's own Passwd is not
// in the list: ConnectMainDatabase writes that one back itself once a login has succeeded.
void ProtectClearPasswords()
{
    for (const QString& key : {QStringLiteral("RepoPasswd"), QStringLiteral("FallbackPasswd")}) {
        const QString stored = VeyApp().GetProfileString(QStringLiteral("MSSQL"), key);
        if (stored.isEmpty() || VeySecret::IsProtected(stored))
            continue;
        // A value that cannot be protected (no key) stays as it is rather than being lost.
        const QString protectedValue = VeySecret::Protect(stored);
        // The order matters: when the protection fails, the write is not attempted and the stored
        // value survives. Both failures end in the same log line, and the start-up goes on.
        if (protectedValue.isEmpty() ||
            !VeyApp().WriteProfileString(QStringLiteral("MSSQL"), key, protectedValue))
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("[Init] Uwaga! Błąd zapisu ") + key + QStringLiteral(" do ini."));
    }
}

} // namespace SqlLoginIni

// The result of Unprotect is not passed on, so callers judge by the text alone; for the fallback
// password, empty means that none is configured.
static QString ProtectedSetting(const QString& key)
{
    QString clear;
    VeySecret::Unprotect(VeyApp().GetProfileString(QStringLiteral("MSSQL"), key), clear);
    return clear;
}

QString CVEY2000App::FallbackPassword() const
{
    return ProtectedSetting(QStringLiteral("FallbackPasswd"));
}

QString CVEY2000App::RepositoryPassword() const
{
    return ProtectedSetting(QStringLiteral("RepoPasswd"));
}

static QString IniLocalization()
{
    return VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("SQLServerLocalization"));
}

// Sets m_bServerMachine from the INI file. The setup program is run first when the caller forces
// it or when the value is neither "local" nor "remote". False means that program ended with a code
// other than 0, and the flag then keeps its former value.
bool CVEY2000App::CheckServerLocation(bool force)
{
    QString value = IniLocalization();
    if (force || (value != QLatin1String("local") && value != QLatin1String("remote"))) {
        if (RunReviver(QStringLiteral("-UPDATEDESTVEYSRV")) != 0)
            return false;
        // The setup program is a separate process writing the same INI file; without the sync the
        // settings held in memory could still show the old value.
        VeyApp().Profile().sync();
        value = IniLocalization();
    }
    // After a run of the setup program the value is not tested again: whatever is not exactly
    // "local" counts as a client machine.
    m_settings.m_bServerMachine = value == QLatin1String("local") ? 1 : 0;
    return true;
}

// Makes one attempt on the main connection. It shows no message; on failure the caller reads the
// connection's m_lastState to choose the next step, so nothing else may use that connection in
// between.
bool CVEY2000App::TryConnect(const QString& user, const QString& password)
{
    CSQLConnection& c = VeyApp().m_mainConnection;
    c.SetDSN(QStringLiteral("VEY2000"));
    c.SetLogin(user, password);
    return c.Open();
}

// The data source's database, as the ODBC settings name it.
static QString DataSourceDatabase()
{
    char buf[256] = {};
    // A missing entry gives the empty default, and ConnectMainDatabase then skips the login
    // library's Init. The buffer holds at most 255 characters and the closing zero.
    SQLGetPrivateProfileString("VEY2000", "Database", "", buf, sizeof buf, "odbc.ini");
    return QString::fromLocal8Bit(buf);
}

// Opens the main connection by steps, each chosen by the ODBC state the previous attempt left:
// IM002 (no such data source) leads to the setup program, 28000 (login refused) to the fallback
// password and then to the dialog, and any other state to the final error message. On success
// m_sqlUser and m_sqlPassword hold the login that worked, which ConnectBank uses later. False
// means the program is to end.
bool CVEY2000App::ConnectMainDatabase()
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    CSQLConnection& c = VeyApp().m_mainConnection;

    // 1, 2. the login kept in the INI file
    SetStatus(QStringLiteral("Łączenie z serwerem SQL, proszę czekać..."));
    c.SetDSN(QStringLiteral("VEY2000"));
    m_sqlUser = SqlLoginIni::ReadUser();
    bool passwordWasClear = false;
    m_sqlPassword = SqlLoginIni::ReadPassword(&passwordWasClear);
    if (m_sqlPassword.isEmpty() && !VeySecret::LastError().isEmpty() &&
        !VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("Passwd")).isEmpty()) {
        // The stored password cannot be read (its key is missing or wrong): say so before the
        // fallback and the login dialog take over; the stored value is kept for the right key.
        VeyMessageBox(VeySecret::LastError(), Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    if (m_sqlUser.isEmpty()) {
        m_sqlUser = QStringLiteral("vey");
        if (!SqlLoginIni::WriteUser(m_sqlUser))
            log.WriteLine(QStringLiteral("[Init] Uwaga! Błąd zapisu UserName do ini."));
    }
    const QString iniUser = m_sqlUser;
    // With a clear value "abc" in the file, iniPassword becomes empty while m_sqlPassword is
    // "abc". The two then differ, so step 9 examines the password and step 10 stores it protected,
    // though the user changed nothing.
    const QString iniPassword = passwordWasClear ? QString() : m_sqlPassword; // a clear value is written back protected
    SqlLoginIni::ProtectClearPasswords();

    // 3. the login library's Init when the data source names a database
    if (!DataSourceDatabase().isEmpty()) {
        // This runs before the first attempt to connect, so a library that fails to load or
        // refuses ends the start-up without contacting the server.
        auto init = reinterpret_cast<AtveyInitFn>(m_login.Symbol("Init"));
        if (!init) {
            VeyMessageBox(QStringLiteral("Bład podczas ładowania biblioteki \"atvey.dll\"!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
        if (!init(227)) {
            VeyMessageBox(QStringLiteral("Błąd autoryzacji!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
    }

    // 4. first attempt
    ShowStatus(true);
    bool connected = TryConnect(m_sqlUser, m_sqlPassword);
    if (!connected) {
        // 5. a missing data source: the setup program makes it
        ShowStatus(false);
        if (c.m_lastState == QLatin1String("IM002")) {
            if (RunReviver(QStringLiteral("-SERVERVEY")) != 0)
                return false;
            VeyApp().Profile().sync();
            m_settings.m_bServerMachine = IniLocalization() == QLatin1String("local") ? 1 : 0;
            m_sqlUser = SqlLoginIni::ReadUser();
            // The password read earlier is dropped and the retry goes out with an empty one. If
            // the server refuses it, the state becomes 28000 and the fallback and dialog steps
            // below take over.
            m_sqlPassword.clear();
            ShowStatus(true);
            connected = TryConnect(m_sqlUser, m_sqlPassword);
            ShowStatus(false);
        }
    }
    // The state belongs to the latest attempt, which may be the retry after the setup program. A
    // server that is down gives another state and goes past both password steps, since a different
    // password would not help.
    if (!connected && c.m_lastState == QLatin1String("28000")) {
        // 6. a refused login: the configured fallback password
        ShowStatus(false);
        const QString fallback = FallbackPassword();
        if (!fallback.isEmpty() && TryConnect(m_sqlUser, fallback)) {
            connected = true;
            m_sqlPassword = fallback;
            // The refused password is removed and the fallback is not stored in its place (step 10
            // leaves it out). The next start finds no password and comes to the fallback again if
            // the server refuses the empty one.
            SqlLoginIni::RemovePassword();
        }
    }
    if (!connected && c.m_lastState == QLatin1String("28000")) {
        // 7. the login dialog, three tries
        CSqlLoginDlg dlg;
        dlg.SetMode(CSqlLoginDlg::Login);
        dlg.m_login = m_sqlUser;
        int tries = 3;
        for (;;) {
            // When m_runLoginDialog is set it stands in for the dialog: it has to fill in m_login
            // and m_password of dlg and return a dialog code. Anything but Accepted ends the
            // start-up without a message.
            const int answer = m_runLoginDialog ? m_runLoginDialog(dlg) : dlg.exec();
            if (answer != QDialog::Accepted)
                return false;
            m_sqlUser = dlg.m_login;
            m_sqlPassword = dlg.m_password;
            // Leaving the loop here does not set the local variable connected, which is why step 8
            // tests the connection's own m_connected.
            if (TryConnect(m_sqlUser, m_sqlPassword))
                break;
            if (c.m_lastState != QLatin1String("28000")) {
                VeyMessageBox(QStringLiteral("Brak połączenia z bazą.\n\nProgram zakończy działanie."),
                              Vey::MB_OK | Vey::MB_ICONERROR);
                return false;
            }
            // With tries starting at 3, the first and second refusals bring it to 2 and 1 and ask
            // again; the third brings it to 0 and ends the program.
            if (--tries == 0) {
                VeyMessageBox(QStringLiteral("Błędne hasło dostępu do bazy danych.\n\nProgram zakończy działanie."),
                              Vey::MB_OK | Vey::MB_ICONERROR);
                return false;
            }
            VeyMessageBox(QStringLiteral("Błędne hasło dostępu do bazy danych. Spróbuj ponownie."),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
        }
    }

    // 8.
    ShowStatus(true);
    if (!c.m_connected) {
        ShowStatus(false);
        VeyMessageBox(QStringLiteral("Błąd połączenia z bazą danych.\n\nUpewnij się, że usługa serwera SQL jest "
                                     "uruchomiona.\nJeśli serwer SQL jest na innym komputerze, to skontaktuj się z "
                                     "administratorem sieci.\nAdministrator powinien sprawdzić połączenie z serwerem i ew. "
                                     "poprawić połączenie w ODBC.\nWięcej informacji w podręczniku programu (VEYLumetra.pdf, rozdział "
                                     "10).\n\nProgram "
                                     "zakończy działanie."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }

    // A workstation on the database from now on, unless a rebuild of its indexes has it alone.
    if (WorkstationLock::Join(&c) == WorkstationLock::KeptOut) {
        ShowStatus(false);
        VeyMessageBox(WorkstationLock::KeptOutMessage(), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        // The connection was already open at this point, so it is closed before giving up and
        // leaves no session beside the rebuild.
        c.Close();
        return false;
    }

    // 9. warnings about weak passwords
    ShowStatus(false);
    // A password that came protected from the INI file and worked is not questioned again. One
    // that is empty, typed in, stored clear or taken from the fallback is. True from the check
    // means the user chose to leave.
    if ((m_sqlPassword != iniPassword || m_sqlPassword.isEmpty()) && CheckSqlPasswordWarnings(m_sqlPassword))
        return false;

    // 10. write the login back, the password only in the protected form; never the server's administrator
    // or another superuser, or every later start would run with all rights on the server
    if (!IsAdministratorLogin(m_sqlUser)) {
        if (m_sqlUser != iniUser && !SqlLoginIni::WriteUser(m_sqlUser))
            log.WriteLine(QStringLiteral("[Init] Uwaga! Błąd zapisu UserName do ini."));
        // Three passwords are left out: the one already stored, the configured fallback, which has
        // its own key, and an empty one. A failed write is reported but does not stop the
        // start-up, as the connection itself works.
        if (m_sqlPassword != iniPassword && m_sqlPassword != FallbackPassword() && !m_sqlPassword.isEmpty()) {
            if (!SqlLoginIni::WritePassword(m_sqlPassword)) {
                log.WriteLine(QStringLiteral("[Init] Uwaga! Błąd zapisu Passwd do ini."));
                VeyMessageBox(QStringLiteral("Błąd zapisu hasła do pliku ini (") + VeyApp().Profile().fileName() +
                                  QStringLiteral(").\n\nPopraw uprawnienia do tego pliku.\nW "
                                                 "przeciwnym wypadku program będzie pytał o hasło SQL za każdym razem."),
                              Vey::MB_OK | Vey::MB_ICONWARNING);
            }
        }
    }
    return true;
}

// True for the configured administrator name in any letter case, or when the session's role is a
// superuser. The query asks about current_user on the main connection, not about the parameter, so
// that connection must be open under the same login.
bool CVEY2000App::IsAdministratorLogin(const QString& user)
{
    if (user.compare(SqlLoginIni::AdminLogin(), Qt::CaseInsensitive) == 0)
        return true;
    CSQLQuery q;
    q.SetConnection(&VeyApp().m_mainConnection);
    int superuser = 1;
    // A failed query, like the starting value 1, counts as administrator: when in doubt the login
    // is not written to the INI file.
    if (!q.ExecScalarInt(superuser, QStringLiteral("SELECT CASE WHEN rolsuper THEN 1 ELSE 0 END FROM pg_roles "
                                                   "WHERE rolname = current_user")))
        return true;
    return superuser != 0;
}

bool CVEY2000App::ReadServerVersion()
{
    CSQLQuery q;
    q.SetConnection(&VeyApp().m_mainConnection);
    const bool ok = q.GetServerVersion(m_serverVersion);
    if (!ok) {
        m_serverVersion = QStringLiteral("7.00");
        VeyMessageBox(QStringLiteral("Błąd podczas sprawdzania wersji serwera SQL!"));
    }
    m_serverMajorVersion = m_serverVersion.section(QLatin1Char('.'), 0, 0).toInt();
    return ok;
}

QString CVEY2000App::QueryDatabaseName(CSQLConnection& connection)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    QString name;
    if (!q.ExecScalarString(name, QStringLiteral("SELECT current_database()")))
        return QString();
    return name;
}

// Returns the text to show, or an empty string when there is nothing to warn about. An empty
// password is reported on every machine; the fallback password is reported unless the INI file
// says the server is local.
QString CVEY2000App::GetSqlPasswordWarning(const QString& password) const
{
    if (password.isEmpty())
        return QStringLiteral("Uwaga! Używasz niebezpiecznego, bo pustego hasła do serwera bazy danych.\n\nTo umożliwia "
                              "włamanie do bazy danych, a nawet do innych danych na komputerze.\n\nPoproś swojego "
                              "administratora serwera o ustawienie bezpiecznego hasła\n(najłatwiej poleceniem \\password "
                              "programu psql).\n\nNaciśnij Anuluj, żeby wyjść z programu.");
    const QString fallback = FallbackPassword();
    if (!fallback.isEmpty() && password == fallback && IniLocalization() != QLatin1String("local"))
        return QStringLiteral("Uwaga! Używasz niebezpiecznego, domyślnego hasła do serwera bazy danych, a łączysz się "
                              "zdalnie.\n\nPoproś swojego administratora serwera o ustawienie bezpiecznego hasła\n"
                              "(najłatwiej poleceniem \\password programu psql).\n\nNaciśnij Anuluj, żeby wyjść z "
                              "programu.");
    return QString();
}

// Returns true when the user pressed Cancel, which the caller takes as the wish to leave the
// program. All other outcomes, including no warning at all, return false.
bool CVEY2000App::CheckSqlPasswordWarnings(const QString& password)
{
    const int count = VeyApp().GetProfileInt(QStringLiteral("MSSQL"), QStringLiteral("PasswordWarnings"), 0);
    if (count >= 3)
        return false;
    const QString warning = GetSqlPasswordWarning(password);
    if (warning.isEmpty())
        return false;
    const int answer = VeyMessageBox(warning, Vey::MB_OKCANCEL | Vey::MB_ICONWARNING);
    // Either answer counts as a warning shown. With the counter at 0, 1 or 2 the box appears; once
    // 3 is stored, the check above ends before any text is made. If the write fails, the counter
    // stays and the box comes again at a later start.
    if (!VeyApp().WriteProfileInt(QStringLiteral("MSSQL"), QStringLiteral("PasswordWarnings"), count + 1)) {
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("[Init] Uwaga! Błąd zapisu PasswordWarnings do ini."));
        VeyMessageBox(QStringLiteral("Błąd zapisu danych do pliku ini (") + VeyApp().Profile().fileName() +
                          QStringLiteral(").\n\nPopraw uprawnienia do tego pliku.\n\nW przeciwnym "
                                         "wypadku nie uda się zapisać danych logowania."),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    return answer == Vey::IDCANCEL;
}

namespace {

// False when the server has ended the connection's session: one plain statement, with no message
// (the session is opened again by the caller, nothing is lost to the user).
bool SessionAnswers(CSQLConnection& connection)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SqlSucceeded(Odbc::AllocStmt(connection.m_hdbc, &statement)))
        return false;
    const SQLRETURN rc = Odbc::ExecDirect(statement, QStringLiteral("SELECT 1"));
    // The diagnostics belong to the statement handle, so they are read before it is freed. An
    // error that is not a lost link still proves that the server answered; a handle that could not
    // be allocated is treated as a lost session.
    const bool lost = rc == SQL_ERROR && Odbc::AnyLinkLost(Odbc::ReadDiag(SQL_HANDLE_STMT, statement));
    Odbc::FreeStmt(statement, SQL_DROP);
    return !lost;
}

} // namespace

// Makes the bank connection usable, reusing an open one when its session still answers. It logs in
// with m_sqlUser and m_sqlPassword, so ConnectMainDatabase has to come first. Each way out goes
// through linkHolder, so m_selectedBankStatement has the connection after success and null after
// failure.
bool CVEY2000App::ConnectBank()
{
    CSQLConnection& bank = VeyApp().m_bankConnection;
    const auto linkHolder = [this, &bank](bool connected) {
        m_selectedBankStatement.SetConnection(connected ? &bank : nullptr);
        m_selectedBankStatement.SetBankLink(connected ? &VeyApp().m_mainConnection : nullptr);
    };
    if (bank.m_connected) {
        // A session the server has ended (a restart of the server, a cut link) still reads as connected
        // until a statement meets it: one plain statement finds out, and such a session is opened again.
        if (!bank.m_linkLost && !SessionAnswers(bank))
            bank.MarkLinkLost();
        if (!bank.m_linkLost) {
            linkHolder(true);
            return true;
        }
        bank.Close();
    }
    // Two attempts with one repair between them: a first failure runs the setup program and, if
    // that ends with 0, the loop tries again. A second failure stops before the repair, which
    // would have no attempt after it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bank.SetDSN(QStringLiteral("VEY2000_BANK"));
        bank.SetLogin(m_sqlUser, m_sqlPassword);
        if (bank.Open()) {
            // The data source names the bank's database: there is nothing to switch to.
            m_bankDbName = QueryDatabaseName(bank);
            bank.SetDatabase(m_bankDbName);
            linkHolder(true);
            return true;
        }
        if (attempt == 1)
            break;
        const int rc = RunReviver(QStringLiteral("-RESTOREODBC"));
        if (rc != 0) {
            VeyMessageBox(QStringLiteral("Błąd podczas naprawy ODBC nr %1").arg(rc));
            break;
        }
    }
    linkHolder(false);
    return false;
}

// The repository has a fixed user name and its own password from the INI file, independent of the
// login used for the main database.
bool CVEY2000App::ConnectRepository()
{
    CSQLConnection& repo = VeyApp().m_repositoryConnection;
    repo.SetDSN(QStringLiteral("VEY2000_REPO"));
    repo.SetLogin(QStringLiteral("vey"), RepositoryPassword());
    return repo.Open();
}

int CVEY2000App::DisconnectRepository()
{
    VeyApp().m_repositoryConnection.Close();
    return 1;
}

// Tells whether a usable repository exists, probing over a connection of its own so that
// m_repositoryConnection is left alone. m_repositoryKnown keeps the answer: 0 not yet known, 1
// present, -1 could not be reached.
bool CVEY2000App::HasRepositoryDatabase()
{
    if (m_settings.m_nSchoolType != 1)
        return false;
    if (m_repositoryKnown != 0)
        return m_repositoryKnown > 0;
    CSQLConnection c;
    c.SetDSN(QStringLiteral("VEY2000_REPO"));
    c.SetLogin(QStringLiteral("vey"), RepositoryPassword());
    if (!c.Open()) {
        // A failed connection is remembered, so later calls do not wait for it again. The failed
        // checks further down leave the value at 0, and the next call probes anew.
        m_repositoryKnown = -1;
        return false;
    }
    CSQLQuery q;
    q.SetConnection(&c);
    int count = 0;
    // The data source names the repository's own database; it must be that one.
    if (!q.ExecScalarInt(count, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = current_database()")) ||
        count != 1)
        return false;
    int version = 0;
    // The schema must be exactly 227; an older or a newer repository is turned down alike.
    if (!q.ExecScalarInt(version, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")) || version != 227)
        return false;
    int school = 0;
    // Both values go into one arg call, which fills the two places in a single pass: a school name
    // containing "%1" is not taken for a place to fill. If no row matches both id and name, the
    // stored id is reset to 0, but the repository still counts as present.
    if (!q.ExecScalarInt(school, QStringLiteral("SELECT count(*) FROM uSzkola WHERE id = %1 AND nazwa='%2'")
                                     .arg(QString::number(m_settings.m_nRepoSchoolId),
                                          QuoteSQL(m_settings.m_strRepoSchoolName, true))) ||
        school < 1)
        m_settings.m_nRepoSchoolId = 0;
    m_repositoryKnown = 1;
    return true;
}
