#include "DatabaseTask.h"

#include "db/CDatabaseCheck.h"
#include "db/CRunLogin.h"
#include "db/DatabaseOwner.h"

#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "SetupConnection.h"
#include "SetupLogins.h"
#include "db/SqlScript.h"
#include "db/SqlStatement.h"

#include <QCryptographicHash>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void DatabaseTask::Prepare()
{
    m_statement.m_appName = m_defaults.m_appName;
    m_statement.SetConnection(m_connection);
}

int DatabaseTask::UseDatabase()
{
    Prepare();
    return m_statement.UseDatabase(m_database);
}

CRunLogin::AdminExec DatabaseTask::AdminExecutor()
{
    return [this](const QString& sql, QString*) {
        const qsizetype at = sql.indexOf(QLatin1String(" PASSWORD '"));
        return m_statement.Execute(sql, at < 0 ? QString() : sql.left(at) + QStringLiteral(" PASSWORD '***'")) == 0;
    };
}

CRunLogin::MarkSession DatabaseTask::MarkSession()
{
    return [this](const QString& sql, QString*) -> std::shared_ptr<void> {
        struct Session {
            SetupConnection connection;
            SetupStatement statement;
        };
        auto session = std::make_shared<Session>();
        session->connection.m_appName = m_defaults.m_appName;
        session->statement.m_appName = m_defaults.m_appName;
        session->statement.SetConnection(&session->connection);
        if (session->connection.ConnectTo(m_connection->DataSource(), SetupConnection::MaintenanceDatabase(), m_connection->Login(),
                                          m_connection->Password()) != 0 ||
            session->statement.Execute(sql) != 0)
            return nullptr;
        return session;
    };
}

int DatabaseTask::ReadVersion(SetupStatement& statement, bool bank)
{
    // Only from the table the scripts make: a plain table whose two columns read are plain integers, its
    // rows alone (no table inheriting from it). A view, a type or a cast of the database's owner in their
    // place would run its code in the reading. The lock keeps the table what it is until it has been read.
    int rc = statement.BeginTransaction();
    if (rc != 0)
        return rc;
    struct End {
        SetupStatement& statement;
        ~End() { (void)statement.EndTransaction(); }
    } end{statement};
    rc = statement.Execute(QStringLiteral("LOCK TABLE ONLY public.param IN ACCESS SHARE MODE"));
    if (rc != 0)
        return rc;
    rc = statement.Query(QStringLiteral(
        "SELECT pg_catalog.count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.oid "
        "WHERE c.oid OPERATOR(pg_catalog.=) 'public.param'::pg_catalog.regclass AND c.relkind OPERATOR(pg_catalog.=) 'r' "
        "AND a.attname OPERATOR(pg_catalog.=) ANY (ARRAY['par_id', 'par_int']::pg_catalog.name[]) AND NOT a.attisdropped "
        "AND a.atttypid OPERATOR(pg_catalog.=) 'pg_catalog.int4'::pg_catalog.regtype"));
    if (rc != 0)
        return rc;
    if (statement.ValueCount() == 0 || statement.GetValue(0) != QLatin1String("2"))
        return -1;
    rc = statement.Query(QStringLiteral("SELECT par_int FROM ONLY public.param WHERE par_id OPERATOR(pg_catalog.=) %1")
                             .arg(bank ? 1 : 11));
    if (rc != 0)
        return rc;
    if (statement.ValueCount() == 0)
        return -1;
    m_version = statement.GetValue(0);
    return 0;
}

int DatabaseTask::CheckVersion(bool bank)
{
    Prepare();
    // Who owns the database and whether the session's login has the server's rights, from the catalogue.
    if (m_statement.Query(QStringLiteral("SELECT pg_catalog.pg_get_userbyid(datdba) FROM pg_catalog.pg_database "
                                         "WHERE datname OPERATOR(pg_catalog.=) pg_catalog.current_database()")) != 0 ||
        m_statement.ValueCount() == 0)
        return -1;
    const QString owner = m_statement.GetValue(0);
    if (m_statement.Query(QStringLiteral("SELECT pg_catalog.current_database()")) != 0 || m_statement.ValueCount() == 0)
        return -1;
    const QString database = m_statement.GetValue(0);
    if (m_statement.Query(DatabaseOwner::PrivilegedSql(Sql::QuoteLiteral(owner))) != 0 || m_statement.ValueCount() == 0)
        return -1;
    const bool ownerPrivileged = m_statement.GetValue(0) != QLatin1String("0");
    if (m_statement.Query(DatabaseOwner::PrivilegedSql(QStringLiteral("session_user"))) != 0 || m_statement.ValueCount() == 0)
        return -1;
    const bool loginPrivileged = m_statement.GetValue(0) != QLatin1String("0");
    if (!loginPrivileged || ownerPrivileged)
        return ReadVersion(m_statement, bank);
    // An administrator reads nothing of a library on its own session: a login of this run, acting as the
    // owner, reads the version (whatever of the database's code runs then reaches the owner only).
    CRunLogin runLogin;
    runLogin.SetMarkSession(MarkSession());
    if (!runLogin.Create(AdminExecutor(), owner))
        return -1;
    SetupConnection runConnection;
    runConnection.m_appName = m_defaults.m_appName;
    if (runConnection.ConnectTo(m_connection->DataSource(), database, runLogin.User(), runLogin.Password()) != 0)
        return -1;
    SetupStatement runStatement;
    runStatement.m_appName = m_defaults.m_appName;
    runStatement.SetConnection(&runConnection);
    int rc = runStatement.Execute(QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(owner)));
    if (rc == 0)
        rc = ReadVersion(runStatement, bank);
    runConnection.Disconnect();
    return rc;
}

QString DatabaseTask::GetServerProductVersion()
{
    Prepare();
    if (m_statement.Query(QStringLiteral("SELECT current_setting('server_version')")) != 0 ||
        m_statement.ValueCount() == 0)
        return QStringLiteral("-1");
    return m_statement.GetValue(0);
}

namespace {

QString g_scriptFolder; // named on the command line; empty: the one beside the program

} // namespace

QString DatabaseTask::ScriptFolder()
{
    if (!g_scriptFolder.isEmpty())
        return g_scriptFolder;
    // Never the current folder: the scripts run under the administrator's login, and the folder the
    // program happens to be started from may hold anybody's files.
    return VeyPaths::ProgramFolder() + QStringLiteral("/sql");
}

void DatabaseTask::SetScriptFolder(const QString& folder)
{
    g_scriptFolder = folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

bool DatabaseTask::PrepareOwnerRole(const QString& owner, bool* created)
{
    const QString role = QuoteIdentifier(owner);
    *created = m_statement.Execute(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role)) == 0;
    // Only a role that cannot log in and has no server-wide power may own the database.
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1' AND NOT rolcanlogin "
                                         "AND NOT rolsuper")
                              .arg(QuoteSQL(owner, true))) != 0 ||
        m_statement.GetValue(0).toInt() != 1)
        return false;
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = current_user AND rolsuper")) != 0)
        return false;
    if (m_statement.GetValue(0).toInt() == 1)
        return true;
    // An administrator without superuser rights must belong to the role to hand it the database.
    return m_statement.Execute(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(role)) == 0;
}

int DatabaseTask::CreateFailure(int code)
{
    if (m_statement.m_sqlState != QLatin1String("37000"))
        return -1;
    for (const QString& native : m_statement.m_nativeErrors) {
        if (native == QLatin1String("262"))
            return SetupSqlObject::CodeNoCreateDb;
        // A server error saying that the database's files exist already would lead to attaching them;
        // this server keeps no database files of its own to attach, so it never says so.
    }
    return code;
}

bool DatabaseTask::RunBatches(SetupStatement& statement)
{
    for (const QString& batch : m_batches) {
        if (batch.trimmed().isEmpty())
            continue;
        if (statement.Execute(batch) != 0)
            return false;
    }
    return true;
}

QString DatabaseTask::BuildingName(const QString& database)
{
    // Derived from the name, so that the next run finds what a killed one left; short enough for any name.
    const QByteArray digest = QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("vey_tworzona_") + QString::fromLatin1(digest.left(20));
}

bool DatabaseTask::DropLeftTablespace(const QString& name)
{
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tablespace WHERE spcname OPERATOR(pg_catalog.=) '%1'")
                              .arg(QuoteSQL(name, true))) != 0)
        return false;
    if (m_statement.GetValue(0).toInt() == 0)
        return true;
    // A run killed after it made the tablespace left it (its half-built database went above): an empty one
    // goes; one that holds anything of another database is named, with what to do.
    Logger log(m_defaults.m_appName, QStringLiteral("reviver.log"));
    QString line;
    const bool dropped = m_statement.Execute(QStringLiteral("DROP TABLESPACE %1").arg(QuoteIdentifier(name))) == 0;
    if (dropped)
        line = QStringLiteral("Usunięto przestrzeń tabel '") + name +
               QStringLiteral("' pozostawioną przez przerwane wcześniej tworzenie bazy.");
    else
        line = QStringLiteral("Przestrzeń tabel '") + name +
               QStringLiteral("' pozostała po wcześniejszym tworzeniu bazy i nie jest pusta, więc nie można utworzyć "
                              "bazy w wybranym folderze. Należy przenieść z niej obiekty innych baz albo usunąć ją "
                              "na serwerze (DROP TABLESPACE) i uruchomić tworzenie bazy ponownie.");
    log.WriteLine(line);
    m_note = m_note.isEmpty() ? line : m_note + QStringLiteral("\r\n") + line;
    return dropped;
}

int DatabaseTask::CreateOrAttachDatabase(const QString& scriptBase)
{
    Prepare();
    m_state = StateUnset;
    m_note.clear();
    // The database the connection stands on now (the server's maintenance database): the connection
    // goes back there to rename or drop the new one.
    const QString home = m_statement.Query(QStringLiteral("SELECT current_database()")) == 0 ? m_statement.GetValue(0)
                                                                                             : QString();
    const int use = m_statement.UseDatabase(m_database);
    if (use == 0) {
        m_state = StateExisted;
        return 0;
    }
    if (use == SetupSqlObject::CodeOtherServer) {
        // The server knows the database but it cannot be used (it refuses connections). Nothing here can
        // take its files offline and back; it is left as it is.
        return -1;
    }

    // The database is built under a name of its own and gets its name only when it is whole: a run that
    // is killed or fails half-way never leaves a database under the name the program uses.
    const QString building = BuildingName(m_database);
    const QString buildingId = QuoteIdentifier(building);
    Logger log(m_defaults.m_appName, QStringLiteral("reviver.log"));
    if (m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_catalog.pg_database WHERE datname = '%1'")
                              .arg(QuoteSQL(building, true))) != 0)
        return -1;
    if (m_statement.GetValue(0).toInt() > 0) {
        if (m_statement.Execute(QStringLiteral("DROP DATABASE %1").arg(buildingId)) != 0)
            return -1;
        m_note = QStringLiteral("Usunięto niedokończoną bazę '") + m_database +
                 QStringLiteral("' pozostawioną przez przerwane wcześniej tworzenie; baza została utworzona od nowa.");
        log.WriteLine(m_note);
    }

    const QString owner = SetupLogins::OwnerRoleName(m_database);
    bool ownerCreated = false;
    const bool ownedByRole = PrepareOwnerRole(owner, &ownerCreated);
    QString tablespaceName;
    // The scripts run through a login of this run acting as the owner, never on the administrator's
    // session: whatever fires while they run (a trigger, a default) can reset its role to that login only.
    // The login owns the database until it is whole, so that nobody else (the owner role's members
    // included) may connect to it meanwhile.
    CRunLogin runLogin;
    SetupConnection runConnection;
    SetupStatement runStatement;
    runStatement.m_appName = m_defaults.m_appName;
    runStatement.SetConnection(&runConnection);
    const CRunLogin::AdminExec adminExec = AdminExecutor();
    runLogin.SetMarkSession(MarkSession());
    // What this run made goes again when the database cannot be made and filled.
    auto dropMade = [&](bool database) {
        runConnection.Disconnect();
        if (database) {
            // Away from the database being dropped first.
            if (!home.isEmpty())
                (void)m_statement.UseDatabase(home);
            m_statement.Execute(QStringLiteral("DROP DATABASE %1").arg(buildingId));
        }
        (void)runLogin.Drop();
        if (!tablespaceName.isEmpty())
            m_statement.Execute(QStringLiteral("DROP TABLESPACE %1").arg(tablespaceName));
        if (ownerCreated)
            m_statement.Execute(QStringLiteral("DROP ROLE %1").arg(QuoteIdentifier(owner)));
    };

    QString tablespace;
    if (!m_folder.isEmpty()) {
        // The folder for the database's files becomes a tablespace of its own.
        QString folder = QDir::cleanPath(m_folder);
        const QString plainName = m_database + QStringLiteral("_data");
        const QString name = QuoteIdentifier(plainName);
        if (!DropLeftTablespace(plainName)) {
            dropMade(false);
            return -1;
        }
        const int rc = m_statement.Execute(
            QStringLiteral("CREATE TABLESPACE %1 LOCATION '%2'").arg(name, QuoteSQL(folder, true)));
        if (rc != 0) {
            const int code = CreateFailure(rc);
            dropMade(false);
            return code;
        }
        tablespaceName = name;
        tablespace = QStringLiteral(" TABLESPACE ") + tablespaceName;
    }
    if (ownedByRole) {
        bool made = runLogin.Create(adminExec, owner);
        // An administrator without superuser rights must belong to the login to hand it the database.
        if (made && m_statement.Query(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = current_user AND rolsuper")) == 0 &&
            m_statement.GetValue(0).toInt() != 1)
            made = m_statement.Execute(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(QuoteIdentifier(runLogin.User()))) == 0;
        if (!made) {
            dropMade(false);
            return -1;
        }
    }
    const QString create =
        QStringLiteral("CREATE DATABASE %1%2 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' "
                       "LOCALE 'C.UTF-8' TEMPLATE template0%3")
            .arg(buildingId, ownedByRole ? QStringLiteral(" OWNER ") + QuoteIdentifier(runLogin.User()) : QString(),
                 tablespace);
    const int rc = m_statement.Execute(create);
    if (rc != 0) {
        const int code = CreateFailure(rc);
        // The tablespace made for this database goes with it, so that the folder can be used again.
        dropMade(false);
        return code;
    }
    // Only the roles given the right may use the database; a session that came in before the rights were
    // taken away is ended.
    if (m_statement.Execute(DatabaseOwner::NewDatabaseRightsSql(building)) != 0 ||
        m_statement.Execute(QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid) FROM pg_catalog.pg_stat_activity "
                                           "WHERE datname OPERATOR(pg_catalog.=) '%1' AND pid OPERATOR(pg_catalog.<>) "
                                           "pg_catalog.pg_backend_pid()")
                                .arg(QuoteSQL(building, true))) != 0) {
        dropMade(true);
        return -1;
    }

    const QString folder = ScriptFolder();
    // The scripts run only in the new database: without it they would run in whichever is current.
    if (RunSqlScriptFile(folder + QLatin1Char('/') + scriptBase + QStringLiteral(".sql")) != 0 ||
        m_statement.UseDatabase(building) != 0) {
        dropMade(true);
        return -1;
    }
    // The consistency check of the backups runs under the program's own login, as the database's owner.
    // The extension is made before anybody else's statement ran in the database.
    if (ownedByRole)
        for (const QString& sql : CDatabaseCheck::PrepareStatements(owner))
            m_statement.Execute(sql);
    SetupStatement& scripts = ownedByRole ? runStatement : m_statement;
    if (ownedByRole) {
        // Off the new database: only the run's login works there now.
        if (!home.isEmpty())
            (void)m_statement.UseDatabase(home);
        runConnection.m_appName = m_defaults.m_appName;
        if (runConnection.ConnectTo(m_connection->DataSource(), building, runLogin.User(), runLogin.Password()) != 0) {
            dropMade(true);
            return -1;
        }
    }
    // The scripts' objects belong to the owner role, so that every user of the database may change them:
    // it may create them (its extensions too) while the run's login owns the database.
    bool whole = true;
    if (ownedByRole)
        whole = runStatement.Execute(QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2; GRANT CREATE ON SCHEMA public TO %2; "
                                                    "SET ROLE %2")
                                         .arg(buildingId, QuoteIdentifier(owner))) == 0;
    // The scripts' names are the public schema's (the database was made just now: nothing else is there).
    whole = whole && scripts.Execute(QStringLiteral("SET search_path = public")) == 0 && RunBatches(scripts);
    if (whole)
        whole = RunSqlScriptFile(folder + QLatin1Char('/') + scriptBase + QStringLiteral("_insert_first.sql")) == 0 &&
                RunBatches(scripts);
    // Rows that named the database while it was being built name it as it is called now (written by the
    // owner, as the rest of the scripts' rows).
    if (whole)
        whole = scripts.Execute(QStringLiteral("DO $$ BEGIN IF pg_catalog.to_regclass('public.backup_history') IS NOT NULL THEN "
                                               "UPDATE public.backup_history SET bh_database = '%1' "
                                               "WHERE bh_database OPERATOR(pg_catalog.=) '%2'; END IF; END $$")
                                    .arg(QuoteSQL(m_database, true), QuoteSQL(building, true))) == 0;
    if (whole)
        whole = scripts.Execute(QStringLiteral("SET search_path = pg_catalog, pg_temp")) == 0;
    // The owner role gets the database below; the rights it needed while it did not own it go.
    if (whole && ownedByRole)
        whole = runStatement.Execute(QStringLiteral("RESET ROLE; REVOKE CREATE ON SCHEMA public FROM %1; "
                                                    "REVOKE CREATE ON DATABASE %2 FROM %1")
                                         .arg(QuoteIdentifier(owner), buildingId)) == 0;
    runConnection.Disconnect();
    if (!whole) {
        log.WriteLine(QStringLiteral("Skrypt bazy '") + m_database +
                      QStringLiteral("' nie został wykonany w całości; niedokończona baza została usunięta."));
        dropMade(true);
        return -1;
    }
    if ((!home.isEmpty() && m_statement.UseDatabase(home) != 0) ||
        (ownedByRole && m_statement.Execute(QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
                                                .arg(buildingId, QuoteIdentifier(owner))) != 0) ||
        m_statement.Execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(buildingId, QuoteIdentifier(m_database))) != 0) {
        dropMade(true);
        return -1;
    }
    if (m_statement.UseDatabase(m_database) != 0)
        return -1;
    // The run's login goes, with anything it still owned in the database.
    (void)runLogin.Drop();
    // The log size, recovery model and auto-close/shrink options have no counterpart on this server.
    m_state = StateCreated;
    return 0;
}

namespace {

QString OpenFailureText(int err)
{
    switch (err) {
    case ENOENT: return QStringLiteral("The file could not be located");
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return QStringLiteral("All or part of the path is invalid");
    case EMFILE:
    case ENFILE: return QStringLiteral("The permitted number of open files was exceeded");
    case EACCES:
    case EPERM:
    case EISDIR: return QStringLiteral("The file could not be accessed");
    case EBADF: return QStringLiteral("There was an attempt to use an invalid file handle");
    case EIO: return QStringLiteral("There was a hardware error");
    case ETXTBSY: return QStringLiteral("SHARE.EXE was not loaded, or a shared region was locked");
    case ENOSPC: return QStringLiteral("The disk is full");
    default: return QString();
    }
}

} // namespace

int DatabaseTask::RunSqlScriptFile(const QString& path)
{
    m_batches.clear();
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    int err = 0;
    if (fd < 0)
        err = errno;
    else if (fstat(fd, &st) != 0)
        err = -1;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    if (err != 0) {
        if (fd >= 0)
            ::close(fd);
        if (err > 0) {
            Logger log(m_defaults.m_appName, QStringLiteral("reviver.log"));
            log.WriteLine(OpenFailureText(err));
        }
        return -1;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    m_batches = SqlScript::SplitBatches(QString::fromUtf8(bytes));
    return 0;
}

int DatabaseTask::CreateLoginAndUser(const QString& db, const QString& login, const QString& password,
                                     const QString& serverVersion)
{
    if (!m_logins)
        return -1;
    m_logins->SetConnection(m_connection);
    if (m_logins->DropOldLogins(db) != 0)
        return -1;
    const int rc = m_logins->CreateProgramLogin(db, login, password, serverVersion);
    if (rc != 0)
        return rc;
    return m_logins->GrantDbOwner(db, login, true);
}

int DatabaseTask::GrantDatabaseAccess(const QString& db, const QString& login)
{
    if (!m_logins)
        return -1;
    m_logins->SetConnection(m_connection);
    return m_logins->GrantDbOwner(db, login, false);
}

int DatabaseTask::CheckSysadmin(const QString& login)
{
    if (!m_logins)
        return -1;
    m_logins->SetConnection(m_connection);
    return m_logins->IsServerRoleMember(QStringLiteral("sysadmin"), login);
}
