// The restore of a backup: pg_restore into a new database beside the one in use, checked, then put in
// its place. The database in use is replaced only by a complete restore, and only when nobody else
// works on it; a failure at any step leaves it as it was.
#include "CArchiveDatabase.h"
#include "ArchiveCode.h"
#include "ArchiveToc.h"
#include "CSchemaUpgrade.h"

#include "db/AppContext.h"
#include "db/CDatabaseCheck.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "db/LinkTexts.h"
#include "db/PrivateFiles.h"
#include "db/SqlScript.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const char* const kFailedCode = "operacja nie powiodła się! (kod: %1)";

// Other workstations' sessions on the database (this process's own are closed before the count); the
// server's own workers (autovacuum) come and go by themselves and are no workstation.
const char* const kSessionsSql = "SELECT pg_catalog.count(*) FROM pg_catalog.pg_stat_activity WHERE datname OPERATOR(pg_catalog.=) %1 "
                                 "AND pid OPERATOR(pg_catalog.<>) pg_catalog.pg_backend_pid() "
                                 "AND backend_type OPERATOR(pg_catalog.=) 'client backend'";

const char* const kRestoreLimitKey = "MaxRestoreDataMB";
// How many times the archive's data the restored database may take beyond the schema's own size.
constexpr qint64 kRestoreGrowth = 4;

// The program's schema as the restore compares archives with it, made once for each server.
struct SchemaReference {
    QList<ArchiveToc::Entry> entries;
    QStringList code;
    qint64 size = 0;
};
struct SchemaReferenceCache {
    QMutex mutex;
    QHash<QString, SchemaReference> made;
};
SchemaReferenceCache& SchemaReferences()
{
    static SchemaReferenceCache cache;
    return cache;
}
// The server's key in the cache.
QString ReferenceKey(const QString& dataSource)
{
    const PgTarget server = PgTools::FromDataSource(dataSource, QString(), QString(), QString());
    return server.host + QLatin1Char(':') + server.port;
}
// The reference made already for the server: false when none is.
bool CachedReference(const QString& dataSource, QList<ArchiveToc::Entry>& entries)
{
    QMutexLocker lock(&SchemaReferences().mutex);
    const auto it = SchemaReferences().made.constFind(ReferenceKey(dataSource));
    if (it == SchemaReferences().made.cend())
        return false;
    entries = it->entries;
    return true;
}

// The digest of a schema as the check compares archives with it: its table of contents in its order (all
// but the oids, which a build gives anew) and its code rows. A kept schema changed after it was built no
// longer matches the digest taken when it was. The database's own comment is the stamp that carries the
// digest, set after it was taken: it is left out, and so are the entries' numbers, which pg_dump gives
// the entries after that comment one higher once the database has it.
QString SchemaDigest(const QList<ArchiveToc::Entry>& entries, const QStringList& code)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto add = [&hash](const QByteArray& field) {
        hash.addData(QByteArray::number(field.size()) + ':');
        hash.addData(field);
    };
    for (const ArchiveToc::Entry& e : entries) {
        if (e.kind == QLatin1String("COMMENT") && e.name.startsWith(QLatin1String("DATABASE ")))
            continue;
        add(QByteArray(e.hasData ? "d" : "") + (e.definitionNull ? "n" : "") + (e.dropNull ? "n" : ""));
        for (const QString& field : {e.kind, e.schema, e.name, e.tablespace, e.tableam, e.owner})
            add(field.toUtf8());
        add(e.definition);
        add(e.drop);
        add(e.copy);
    }
    for (const QString& row : code)
        add(row.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// The refusal of an archive that brings objects the program's database does not have (named each).
QString ForeignObjectsText(const QStringList& named)
{
    return QStringLiteral("Archiwum zawiera obiekty, których nie ma baza programu:\n") + named.join(QLatin1Char('\n'));
}

// What pg_restore writes when it is asked to end (SIGTERM) while it works in a database.
bool EndedByTermination(const QString& errors)
{
    const QStringList lines = errors.split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const QString& line) { return line.trimmed().endsWith(QLatin1String(": terminated by user")); });
}

QString WithoutTermination(const QString& errors)
{
    QStringList lines = errors.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().endsWith(QLatin1String(": terminated by user")); });
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool CArchiveDatabase::ReferenceMade(const QString& dataSource)
{
    QList<ArchiveToc::Entry> entries;
    return CachedReference(dataSource, entries);
}

void CArchiveDatabase::ForgetReferences()
{
    QMutexLocker lock(&SchemaReferences().mutex);
    SchemaReferences().made.clear();
}

bool CArchiveDatabase::RestoreLoginRefusal(CSQLConnection* connection, const QString& login, QString& refusal, QString* error)
{
    refusal.clear();
    if (login.isEmpty()) {
        refusal = QStringLiteral("Brak nazwy użytkownika programu (VEYLumetra.ini, [MSSQL] UserName).");
        return true;
    }
    bool privileged = true;
    int loginExists = 0;
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT pg_catalog.count(*) FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) %1")
                            .arg(Sql::QuoteLiteral(login)),
                        loginExists, nullptr, error) ||
        !DatabaseOwner::IsPrivileged(connection, login, privileged, error))
        return false;
    if (loginExists == 0)
        refusal = QStringLiteral("Użytkownik programu '%1' nie istnieje na serwerze.").arg(login);
    else if (privileged)
        refusal = QStringLiteral("Użytkownik programu '%1' ma uprawnienia administratora serwera (administrator, tworzenie "
                                 "ról, członkostwo w roli administratora albo w rolach uruchamiania programów i dostępu do "
                                 "plików serwera): baza nie zostanie odtworzona.")
                      .arg(login);
    return true;
}

QString CArchiveDatabase::RestoreLimitText(qint64 limitMb)
{
    return QStringLiteral("Dane archiwum po rozpakowaniu zajmują więcej niż %1 MB, na ile pozwalają ustawienia programu "
                          "(VEYLumetra.ini, [Archiwizacja] %2)")
        .arg(QString::number(limitMb), QString::fromLatin1(kRestoreLimitKey));
}

qint64 CArchiveDatabase::RestoreDataLimitMb()
{
    // A school library's database takes a few hundred megabytes; the default leaves it room to grow many times.
    bool ok = false;
    const qint64 mb = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QString::fromLatin1(kRestoreLimitKey)).trimmed().toLongLong(&ok);
    return ok && mb > 0 ? mb : kDefaultRestoreDataLimitMb;
}

bool CArchiveDatabase::ResetDatabaseSettings(CSQLConnection& admin, const QString& database)
{
    // Settings that the archive's code gave the new database (a search path of its own, a connection
    // limit, a template that others may copy, a role's settings in it, ...) do not stay.
    const QString literal = Sql::QuoteLiteral(database);
    for (const QString& sql :
         {QStringLiteral("ALTER DATABASE %1 RESET ALL").arg(QuoteIdentifier(database)),
          QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true CONNECTION LIMIT -1 IS_TEMPLATE false").arg(QuoteIdentifier(database)),
          QStringLiteral("DO $vey$DECLARE r record; BEGIN FOR r IN SELECT s.setrole FROM pg_catalog.pg_db_role_setting s "
                         "JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) s.setdatabase WHERE d.datname OPERATOR(pg_catalog.=) %1 "
                         "AND s.setrole OPERATOR(pg_catalog.<>) 0 LOOP EXECUTE pg_catalog.format('ALTER ROLE %I IN DATABASE %I RESET ALL', "
                         "pg_catalog.pg_get_userbyid(r.setrole), %1); END LOOP; END$vey$")
              .arg(literal)}) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return false;
        }
    }
    return true;
}

bool CArchiveDatabase::ResetDatabaseRights(CSQLConnection& admin, const QString& database, const QString& owner)
{
    // Every right on the database goes; then the owner's come back, as a new database has them.
    if (!RevokeDatabaseRights(admin, database))
        return false;
    for (const QString& sql :
         {QStringLiteral("GRANT ALL ON DATABASE %1 TO %2").arg(QuoteIdentifier(database), QuoteIdentifier(owner)),
          DatabaseOwner::NewDatabaseRightsSql(database)}) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return false;
        }
    }
    return true;
}

bool CArchiveDatabase::RevokeDatabaseRights(CSQLConnection& admin, const QString& database)
{
    // Every right on the database goes, the owner's own too, and what those given a right to pass on gave
    // further: nobody but a server administrator may connect to it.
    // PUBLIC's rights go first: a database without rights of its own has those of its default, which
    // the first revoke writes out.
    const QString literal = Sql::QuoteLiteral(database);
    for (const QString& sql :
         {DatabaseOwner::NewDatabaseRightsSql(database),
          QStringLiteral("DO $vey$DECLARE r record; BEGIN FOR r IN SELECT DISTINCT a.grantee FROM pg_catalog.pg_database d, "
                         "pg_catalog.aclexplode(d.datacl) a WHERE d.datname OPERATOR(pg_catalog.=) %1 LOOP "
                         "IF r.grantee OPERATOR(pg_catalog.=) 0 THEN "
                         "EXECUTE pg_catalog.format('REVOKE ALL ON DATABASE %I FROM PUBLIC CASCADE', %1); ELSE "
                         "EXECUTE pg_catalog.format('REVOKE ALL ON DATABASE %I FROM %I CASCADE', %1, pg_catalog.pg_get_userbyid(r.grantee)); "
                         "END IF; END LOOP; END$vey$")
              .arg(literal)}) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return false;
        }
    }
    return true;
}

bool CArchiveDatabase::NewDatabaseState(CSQLConnection& admin, const QString& database, const QString& owner,
                                        const QStringList& users)
{
    const QString literal = Sql::QuoteLiteral(database);
    QList<QStringList> rows;
    if (!Sql::Rows(&admin,
                   QStringLiteral("SELECT 'template ' OPERATOR(pg_catalog.||) d.datistemplate::pg_catalog.text FROM pg_catalog.pg_database d "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1 AND d.datistemplate "
                                  "UNION ALL SELECT 'connections ' OPERATOR(pg_catalog.||) d.datallowconn::pg_catalog.text FROM pg_catalog.pg_database d "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1 AND NOT d.datallowconn "
                                  "UNION ALL SELECT 'connection limit ' OPERATOR(pg_catalog.||) d.datconnlimit::pg_catalog.text FROM pg_catalog.pg_database d "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1 AND d.datconnlimit OPERATOR(pg_catalog.<>) -1 "
                                  "UNION ALL SELECT 'setting ' OPERATOR(pg_catalog.||) coalesce(pg_catalog.pg_get_userbyid(NULLIF(s.setrole, 0)), '') "
                                  "OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) pg_catalog.array_to_string(s.setconfig, ',') "
                                  "FROM pg_catalog.pg_db_role_setting s JOIN pg_catalog.pg_database d ON d.oid OPERATOR(pg_catalog.=) s.setdatabase "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1")
                       .arg(literal),
                   rows, &m_sqlError))
        return false;
    QStringList differences;
    for (const QStringList& row : std::as_const(rows))
        differences << row.value(0);
    // The rights, each as "grantee right grantor".
    QList<QStringList> rights;
    if (!Sql::Rows(&admin,
                   QStringLiteral("SELECT CASE WHEN a.grantee OPERATOR(pg_catalog.=) 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee) END "
                                  "OPERATOR(pg_catalog.||) ' ' OPERATOR(pg_catalog.||) a.privilege_type OPERATOR(pg_catalog.||) "
                                  "CASE WHEN a.is_grantable THEN ' WITH GRANT OPTION' ELSE '' END OPERATOR(pg_catalog.||) ' ' "
                                  "OPERATOR(pg_catalog.||) pg_catalog.pg_get_userbyid(a.grantor) FROM pg_catalog.pg_database d, "
                                  "pg_catalog.aclexplode(coalesce(d.datacl, pg_catalog.acldefault('d', d.datdba))) a "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1")
                       .arg(literal),
                   rights, &m_sqlError))
        return false;
    QSet<QString> expected;
    for (const char* right : {"CONNECT", "CREATE", "TEMPORARY"})
        expected << owner + QLatin1Char(' ') + QLatin1String(right) + QLatin1Char(' ') + owner;
    for (const QString& user : users)
        for (const char* right : {"CONNECT", "TEMPORARY"})
            expected << user + QLatin1Char(' ') + QLatin1String(right) + QLatin1Char(' ') + owner;
    QSet<QString> found;
    for (const QStringList& row : std::as_const(rights))
        found << row.value(0);
    for (const QString& right : found)
        if (!expected.contains(right))
            differences << QStringLiteral("right ") + right;
    for (const QString& right : std::as_const(expected))
        if (!found.contains(right))
            differences << QStringLiteral("no right ") + right;
    if (differences.isEmpty())
        return true;
    differences.sort();
    m_sqlError = QStringLiteral("Prawa albo ustawienia odtworzonej bazy różnią się od tych, które program nadaje nowej bazie:\n") +
                 differences.join(QLatin1Char('\n'));
    m_refused = true;
    m_log.WriteLine(m_sqlError);
    return false;
}

bool CArchiveDatabase::BoundRunLogin(CSQLConnection& admin, const CRunLogin& runLogin, qint64 limitMb)
{
    // The server's own bound, which the login's sessions cannot lift: the archive's code (a sort, a hash
    // of many rows) writes temporary files outside the database, which the size watch does not see.
    const QString sql = QStringLiteral("ALTER ROLE %1 SET temp_file_limit = %2")
                            .arg(QuoteIdentifier(runLogin.User()), QString::number(kRestoreGrowth * limitMb * 1024));
    LogSql(sql);
    if (Sql::Exec(&admin, sql, &m_sqlError))
        return true;
    m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-106));
    return false;
}

bool CArchiveDatabase::ReplaceDatabase(CSQLConnection& admin, const QString& fresh)
{
    const QString d = m_params.databaseName;
    const QString old = (d.left(40) + QStringLiteral("_przed_odtw_") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")));
    int exists = 0;
    if (!Sql::ScalarInt(&admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = %1").arg(Sql::QuoteLiteral(d)),
                        exists, nullptr, &m_sqlError))
        return false;
    if (exists > 0) {
        // Nobody may be left on the database (the rename below refuses one in use as well).
        int sessions = 0;
        if (!Sql::ScalarInt(&admin, QString::fromLatin1(kSessionsSql).arg(Sql::QuoteLiteral(d)), sessions, nullptr, &m_sqlError) ||
            sessions > 0) {
            if (sessions > 0)
                m_databaseInUse = true;
            m_log.WriteLine(QStringLiteral("Błąd ustawiania trybu single-user."));
            return false;
        }
    }
    // Both names change in one transaction: whatever happens in between, the program's database keeps its
    // name, the old one or the restored one.
    if (!admin.BeginTrans()) {
        m_sqlError = QStringLiteral("Nie można rozpocząć transakcji.");
        return false;
    }
    QStringList renames;
    if (exists > 0)
        renames << QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdentifier(d), QuoteIdentifier(old));
    renames << QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdentifier(fresh), QuoteIdentifier(d));
    for (const QString& sql : std::as_const(renames)) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError)) {
            (void)admin.RollbackTrans();
            return false;
        }
    }
    if (!admin.CommitTrans()) {
        m_sqlError = QStringLiteral("Zatwierdzenie zmiany nazw baz nie powiodło się.");
        return false;
    }
    if (exists > 0) {
        const QString sql = QStringLiteral("DROP DATABASE %1").arg(QuoteIdentifier(old));
        LogSql(sql);
        QString error;
        if (!Sql::Exec(&admin, sql, &error))
            m_log.WriteLine(QStringLiteral("Nie usunięto poprzedniej bazy '%1': %2").arg(old, error));
    }
    return true;
}

bool CArchiveDatabase::DropRestoreDatabase(CSQLConnection& admin, const QString& database, QString* error)
{
    // A template cannot be dropped; whoever is still connected is put out.
    for (const QString& sql : {QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE false").arg(QuoteIdentifier(database)),
                               QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(QuoteIdentifier(database))}) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, error))
            return false;
    }
    return true;
}

int CArchiveDatabase::ClearLeftoverDatabase(CSQLConnection& admin, const QString& fresh)
{
    // The restore's own database, left by a run that ended before it was dropped or renamed (a program
    // killed, a crafted archive that made it a template): owned by a login of a run that has ended (no
    // lock kept for it, no session of it).
    QList<QStringList> rows;
    if (!Sql::Rows(&admin,
                   QStringLiteral("SELECT o.rolname, (pg_catalog.starts_with(o.rolname, 'vey_run_') AND NOT o.rolsuper "
                                  "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l WHERE l.locktype OPERATOR(pg_catalog.=) 'advisory' "
                                  "AND l.granted AND l.objsubid OPERATOR(pg_catalog.=) 1 AND ((l.classid::pg_catalog.int8 OPERATOR(pg_catalog.<<) 32) "
                                  "OPERATOR(pg_catalog.|) l.objid::pg_catalog.int8) OPERATOR(pg_catalog.=) %2) "
                                  "AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.usename OPERATOR(pg_catalog.=) o.rolname))"
                                  "::pg_catalog.int4 FROM pg_catalog.pg_database d JOIN pg_catalog.pg_roles o ON o.oid OPERATOR(pg_catalog.=) d.datdba "
                                  "WHERE d.datname OPERATOR(pg_catalog.=) %1")
                       .arg(Sql::QuoteLiteral(fresh), CRunLogin::MarkKeySql(QStringLiteral("o.rolname"))),
                   rows, &m_sqlError))
        return -106;
    if (rows.isEmpty())
        return 0;
    const QString leftOwner = rows.first().value(0);
    if (rows.first().value(1) != QLatin1String("1")) {
        m_sqlError = QStringLiteral("Na serwerze jest już baza '%1' (właściciel: %2), której odtwarzanie nie może usunąć: nie utworzyło jej "
                                    "odtwarzanie archiwum albo trwa w niej inne odtwarzanie. Jeśli żadne odtwarzanie nie trwa, administrator "
                                    "serwera powinien ją usunąć albo zmienić jej nazwę; potem można ponowić odtwarzanie.")
                         .arg(fresh, leftOwner);
        m_refused = true;
        m_log.WriteLine(m_sqlError);
        return -106;
    }
    if (!DropRestoreDatabase(admin, fresh, &m_sqlError))
        return -106;
    m_log.WriteLine(QStringLiteral("Usunięto bazę '%1' pozostawioną przez przerwane odtwarzanie (właściciel: %2).").arg(fresh, leftOwner));
    return 0;
}

bool CArchiveDatabase::CloseRestoredDatabase(CSQLConnection& admin, CRunLogin& runLogin, const QString& fresh)
{
    const QString run = Sql::QuoteLiteral(runLogin.User());
    const QString inDatabase = QStringLiteral("datname OPERATOR(pg_catalog.=) %1").arg(Sql::QuoteLiteral(fresh));
    // The run's login logs in no more, and its sessions (pg_restore's, any other that the archive's code
    // let in with a password of its own) have ended.
    LogSql(QStringLiteral("ALTER ROLE %1 NOLOGIN PASSWORD NULL").arg(QuoteIdentifier(runLogin.User())));
    if (!runLogin.Shut(&m_sqlError))
        return false;
    // Only the administrator may connect now (nobody, not even the owner, holds a right on the database),
    // and whoever came in meanwhile with a right the login gave is put out (each session waited for).
    if (!RevokeDatabaseRights(admin, fresh))
        return false;
    const QString end = QStringLiteral("SELECT pg_catalog.pg_terminate_backend(pid, 10000) FROM pg_catalog.pg_stat_activity WHERE %1 "
                                       "AND pid OPERATOR(pg_catalog.<>) pg_catalog.pg_backend_pid()")
                            .arg(inDatabase);
    LogSql(end);
    if (!Sql::Exec(&admin, end, &m_sqlError))
        return false;
    // Nothing of that may be left: a session of the login, or any in the database.
    int left = 0;
    if (!Sql::ScalarInt(&admin,
                        QStringLiteral("SELECT pg_catalog.count(*) FROM pg_catalog.pg_stat_activity WHERE (usename OPERATOR(pg_catalog.=) %1 "
                                       "OR %2) AND backend_type OPERATOR(pg_catalog.=) 'client backend' "
                                       "AND pid OPERATOR(pg_catalog.<>) pg_catalog.pg_backend_pid()")
                            .arg(run, inDatabase),
                        left, nullptr, &m_sqlError))
        return false;
    if (left > 0) {
        m_sqlError = QStringLiteral("Nie można zakończyć wszystkich sesji w odtwarzanej bazie '%1': odtwarzanie przerwano.").arg(fresh);
        m_refused = true;
        m_log.WriteLine(m_sqlError);
        return false;
    }
    return true;
}

bool CArchiveDatabase::SchemaToc(const PgTarget& target, const QString& fileName, QList<ArchiveToc::Entry>& entries)
{
    // Dumped into the work folder (and removed again), read as the restore reads an archive.
    QDir().mkpath(WorkFolder());
    const QString file = WorkFolder() + fileName;
    const PgTools::Result dumped = PgTools::DumpSchema(target, file);
    const bool read = dumped.ok() && ArchiveToc::Read(file, entries, &m_sqlError);
    QFile::remove(file);
    if (!dumped.ok())
        m_sqlError = dumped.errors;
    return read;
}

bool CArchiveDatabase::ChangedDefinitions(CSQLConnection& adminFresh, const QString& fresh, const QList<ArchiveToc::Entry>& archive,
                                          const QList<ArchiveToc::Entry>& reference, QStringList& changed)
{
    changed.clear();
    // A database of the current version is used as it stands: its tables are the schema's own. An older
    // one is upgraded from the tables the archive defined (checked before the restore) and nothing may have
    // changed them meanwhile.
    // One that says no version (no such row, or no such table) is held to the schema as well.
    int version = 0;
    bool noRow = false;
    const bool read = Sql::ScalarInt(&adminFresh, QStringLiteral("SELECT par_int FROM public.param WHERE par_id OPERATOR(pg_catalog.=) 11"),
                                     version, &noRow);
    const bool current = !read || noRow || version >= SchemaUpgrade::kCurrentVersion;
    // The tables (their columns' types, collations, defaults, ...) and the sequences (their settings) as the
    // restored database holds them, dumped by the administrator's login.
    QList<ArchiveToc::Entry> restored;
    if (!SchemaToc(Target(fresh), QStringLiteral("odtworzona.bak"), restored))
        return false;
    changed = ArchiveCode::ChangedTables(restored, current ? reference : archive);
    return true;
}

int CArchiveDatabase::TidyRestoredDatabase(const QString& fresh, const QString& backupPath, const QString& login, const QString& owner)
{
    // The statements below run the database's code (the texts' refill fires its triggers): as the owner,
    // through a login of this run that is its member, never as the administrator.
    CRunLogin ownerLogin;
    ownerLogin.SetDatabase(CRunLogin::Through(PgTools::ConnectionString(Target(fresh), fresh)));
    CSQLConnection restoredDb;
    restoredDb.SetDSN(PgTools::ConnectionString(Target(fresh), fresh));
    QString actAs;
    if (!DatabaseOwner::OpenAsOwner(restoredDb, ownerLogin, AdminExecutor(), &actAs, &m_sqlError, {},
                                    [&](const QString& user, const QString& password) {
                                        restoredDb.SetDSN(PgTools::ConnectionString(
                                            PgTools::FromDataSource(m_params.dataSource, fresh, user, password), fresh));
                                    })) {
        m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-91));
        return -91;
    }
    struct Closer {
        CSQLConnection& connection;
        CRunLogin& login;
        ~Closer()
        {
            connection.Close();
            (void)login.Drop();
        }
    } closer{restoredDb, ownerLogin};
    int version = 0;
    bool noRow = false;
    if (!Sql::ScalarInt(&restoredDb, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"), version, &noRow, &m_sqlError) ||
        noRow) {
        if (noRow) {
            m_sqlError = QStringLiteral("Odtworzona baza nie zawiera wersji bazy (PARAM 11).");
            m_refused = true;
        }
        m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-103));
        return -103;
    }
    // Tables the program's statements leave behind are not carried over.
    const QString dropTemp = QStringLiteral(
        "DO $$DECLARE t record; BEGIN FOR t IN SELECT schemaname, tablename FROM pg_tables "
        "WHERE tablename LIKE 'opis\\_temp\\_%' LOOP EXECUTE format('DROP TABLE %I.%I', t.schemaname, t.tablename); "
        "END LOOP; END$$");
    LogSql(dropTemp);
    QString error;
    if (!Sql::Exec(&restoredDb, dropTemp, &error))
        m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107) + QLatin1Char(' ') + error);
    // The texts kept beside the links as this database lower-cases them, whatever the archive holds.
    if (!LinkTexts::Refill(&restoredDb, &m_sqlError)) {
        m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
        return -107;
    }
    // The dump's own rights are not restored: the program's logins outside the owner's role get theirs.
    for (const QString& role : {login, m_params.webCatalogueName}) {
        if (role.isEmpty() || role == owner)
            continue;
        // A library made without the web catalogue's password has no such login: the catalogue is asked first.
        int exists = 0, outside = 0;
        if (!Sql::ScalarInt(&restoredDb, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(Sql::QuoteLiteral(role)),
                            exists) ||
            exists == 0 ||
            !Sql::ScalarInt(&restoredDb,
                            QStringLiteral("SELECT (NOT pg_has_role(%1, %2, 'USAGE'))::int").arg(Sql::QuoteLiteral(role), Sql::QuoteLiteral(owner)),
                            outside) ||
            outside == 0)
            continue;
        // The web catalogue's login gets only what the catalogue uses.
        QStringList grants;
        if (role == m_params.webCatalogueName && role != login)
            grants = DatabaseOwner::WebCatalogueGrants(role);
        else
            for (const char* grant : {"GRANT USAGE, CREATE ON SCHEMA public TO %1", "GRANT ALL ON ALL TABLES IN SCHEMA public TO %1",
                                      "GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO %1",
                                      "GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA public TO %1"})
                grants << QString::fromLatin1(grant).arg(QuoteIdentifier(role));
        for (const QString& sql : std::as_const(grants)) {
            LogSql(sql);
            if (!Sql::Exec(&restoredDb, sql, &m_sqlError)) {
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
                return -107;
            }
        }
    }
    // A restore the database does not know of is no success: the old database stays.
    if (!Sql::Exec(&restoredDb,
                   QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE, BH_FILE) VALUES "
                                  "(%1, localtimestamp, 'R', %2)")
                       .arg(Sql::QuoteLiteral(m_params.databaseName),
                            Sql::QuoteLiteral(m_restoredArchive.isEmpty() ? QFileInfo(backupPath).fileName() : m_restoredArchive)),
                   &error)) {
        m_sqlError = QStringLiteral("Nie udało się zapisać odtworzenia w historii bazy danych (BACKUP_HISTORY): %1 "
                                    "Baza nie została zastąpiona odtworzoną.")
                         .arg(error.trimmed().isEmpty() ? QStringLiteral("nieznany błąd.") : error.simplified());
        m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
        return -107;
    }
    return 0;
}

bool CArchiveDatabase::MakeReference(CSQLConnection& admin, const QString& owner, const QString& builder,
                                     const QString& builderPassword, const QString& createOptions, bool keep,
                                     QList<ArchiveToc::Entry>& entries, QStringList& code, qint64& size)
{
    entries.clear();
    code.clear();
    size = 0;
    // Made once a run of the program for each server: the schema script is the program's own.
    // One build at a time in this program (the backups' checks and a restore may want it at once), and on
    // the server (another copy of the program builds under the same name): the second takes what the first
    // made, or waits for the name.
    QMutexLocker lock(&SchemaReferences().mutex);
    QHash<QString, SchemaReference>& made = SchemaReferences().made;
    const QString key = ReferenceKey(m_params.dataSource);
    {
        const auto it = made.constFind(key);
        if (it != made.cend()) {
            entries = it->entries;
            code = it->code;
            size = it->size;
            return true;
        }
    }
    QFile script(QStringLiteral(":/schema/vey2000.sql"));
    if (!script.open(QIODevice::ReadOnly)) {
        m_sqlError = QStringLiteral("Nie można odczytać skryptu bazy programu.");
        return false;
    }
    const QByteArray scriptText = script.readAll();
    // The kept one has a name of its own, outside the names of the library's own databases (<database>_...),
    // which the restore's own reference and its new database take.
    const QString name = keep ? QStringLiteral("wzorzec_") + m_params.databaseName.left(48)
                              : m_params.databaseName.left(48) + QStringLiteral("_wzorzec");
    const QString nameLock = QStringLiteral("pg_catalog.hashtext(%1)").arg(Sql::QuoteLiteral(QStringLiteral("vey_wzorzec:") + name));
    if (!Sql::Exec(&admin, QStringLiteral("SELECT pg_catalog.pg_advisory_lock(%1)").arg(nameLock), &m_sqlError))
        return false;
    struct Unlocker {
        CSQLConnection& admin;
        QString sql;
        ~Unlocker() { (void)Sql::Exec(&admin, sql); }
    } unlocker{admin, QStringLiteral("SELECT pg_catalog.pg_advisory_unlock(%1)").arg(nameLock)};
    const QString drop = QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteIdentifier(name));
    // A reference the program's login keeps between runs (the backups' check) is known by its stamp, set
    // once it is whole: the digest of the script it was built from and of its collation, then the digest of
    // the schema as it was built (SchemaDigest). One of another script, another owner, half built, or
    // changed since (by hand: its owner is the program's login) is made again.
    const QString stamp = QStringLiteral("vey-wzorzec ") +
                          QString::fromLatin1(QCryptographicHash::hash(scriptText + '\n' + createOptions.toUtf8(),
                                                                       QCryptographicHash::Sha256)
                                                  .toHex()) +
                          QLatin1Char(' ');
    QString keptStamp;
    bool noKept = true;
    if (keep &&
        !Sql::Scalar(&admin,
                     QStringLiteral("SELECT pg_catalog.shobj_description(d.oid, 'pg_database') FROM pg_catalog.pg_database d "
                                    "WHERE d.datname OPERATOR(pg_catalog.=) %1 AND pg_catalog.pg_get_userbyid(d.datdba) "
                                    "OPERATOR(pg_catalog.=) %2 AND d.datallowconn")
                         .arg(Sql::QuoteLiteral(name), Sql::QuoteLiteral(owner)),
                     keptStamp, &noKept, &m_sqlError))
        return false;
    struct Dropper {
        CSQLConnection& admin;
        QString sql;
        bool armed = true;
        ~Dropper()
        {
            if (armed)
                (void)Sql::Exec(&admin, sql);
        }
    } dropper{admin, drop};
    const PgTarget target = PgTools::FromDataSource(m_params.dataSource, name, builder, builderPassword);
    // What the check compares with, read from the database built: its code as the administrator's
    // catalogue-only session names it (where the restored database's is read), its size on the server's
    // disk and its table of contents.
    const auto readSchema = [&] {
        entries.clear();
        code.clear();
        CSQLConnection catalogue;
        catalogue.SetDSN(PgTools::ConnectionString(AdminTarget(name), name));
        catalogue.SetCatalogSearchPath(true);
        if (!catalogue.Open()) {
            m_sqlError = catalogue.m_lastConnectMessage;
            return false;
        }
        QList<QStringList> rows;
        const bool codeRead = Sql::Rows(&catalogue, ArchiveCode::CodeObjectsSql(), rows, &m_sqlError);
        catalogue.Close();
        if (!codeRead)
            return false;
        for (const QStringList& row : std::as_const(rows))
            code << row.value(0);
        QString bytes;
        if (!Sql::Scalar(&admin, QStringLiteral("SELECT pg_catalog.pg_database_size(%1)").arg(Sql::QuoteLiteral(name)), bytes,
                         nullptr, &m_sqlError))
            return false;
        size = bytes.toLongLong();
        return SchemaToc(target, QStringLiteral("wzorzec.bak"), entries);
    };
    bool taken = false;
    if (!noKept && keptStamp.startsWith(stamp)) {
        taken = readSchema() && keptStamp == stamp + SchemaDigest(entries, code);
        m_log.WriteLine(taken ? QStringLiteral("Schemat programu do porównania: baza '%1' zbudowana wcześniej z tego samego skryptu.").arg(name)
                              : QStringLiteral("Schemat programu do porównania: baza '%1' zmieniona od zbudowania, budowana od nowa.").arg(name));
    }
    if (!taken) {
        (void)Sql::Exec(&admin, drop);
        // Made closed, as the restore's own database: nobody but its builder may connect while the schema
        // is built in it and dumped, what the archive is compared with.
        bool created = false;
        if (!CreateClosedDatabase(admin, name, createOptions, owner, created))
            return false;
        CSQLConnection built;
        built.SetDSN(PgTools::ConnectionString(target, name));
        built.SetOwnSettings(true);
        if (!built.Open()) {
            m_sqlError = built.m_lastConnectMessage;
            return false;
        }
        // An administrator builds it as its owner, the program's login (the script makes everything as that role).
        if (owner != builder && !Sql::Exec(&built, QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(owner)), &m_sqlError))
            return false;
        const QStringList batches = SqlScript::SplitBatches(QString::fromUtf8(scriptText));
        if (SqlScript::RunBatches(built, batches, &m_sqlError) != batches.size())
            return false;
        built.Close();
        if (!readSchema())
            return false;
        if (keep) {
            const QString comment = QStringLiteral("COMMENT ON DATABASE %1 IS %2")
                                        .arg(QuoteIdentifier(name), Sql::QuoteLiteral(stamp + SchemaDigest(entries, code)));
            LogSql(comment);
            if (!Sql::Exec(&admin, comment, &m_sqlError))
                return false;
        }
    }
    // A kept reference stays for the next run of the program.
    if (keep)
        dropper.armed = false;
    made.insert(key, SchemaReference{entries, code, size});
    return true;
}

bool CArchiveDatabase::ForeignCode(CSQLConnection& connection, const QStringList& reference, QStringList& foreign)
{
    foreign.clear();
    QList<QStringList> rows;
    if (!Sql::Rows(&connection, ArchiveCode::CodeObjectsSql(), rows, &m_sqlError))
        return false;
    const QSet<QString> known(reference.cbegin(), reference.cend());
    for (const QStringList& row : std::as_const(rows))
        if (!known.contains(row.value(0)))
            foreign << row.value(0).section(QLatin1Char(' '), 0, -2); // its name, without the digest
    return true;
}

bool CArchiveDatabase::RefuseArchive(const QString& why)
{
    m_sqlError = why;
    m_refused = true;
    m_log.WriteLine(m_sqlError);
    return false;
}

bool CArchiveDatabase::ReadArchiveContents(const QString& backupPath, QList<ArchiveToc::Entry>& toc, QSet<int>& listed)
{
    listed.clear();
    // The entries as the program reads them: every check goes by these.
    QString errors;
    if (!ArchiveToc::Read(backupPath, toc, &errors))
        return RefuseArchive(errors);
    // pg_restore's listing of the same archive must show the same entries, field by field and in the same
    // order: an archive that the two read differently is not restored.
    QStringList lines;
    if (!PgTools::ListEntries(backupPath, lines, &errors)) {
        m_sqlError = errors;
        return false;
    }
    QHash<int, qsizetype> position;
    for (qsizetype i = 0; i < toc.size(); ++i)
        position.insert(toc[i].id, i);
    qsizetype last = -1;
    for (const QString& line : std::as_const(lines)) {
        bool number = false;
        const int id = line.section(QLatin1Char(';'), 0, 0).toInt(&number);
        const auto at = number ? position.constFind(id) : position.cend();
        if (at == position.cend() || at.value() <= last || ArchiveToc::ListingLine(toc[at.value()]).trimmed() != line)
            return RefuseArchive(QStringLiteral("Nie można odczytać spisu treści archiwum: wpis \"%1\" różni się od tego, który odczytuje "
                                         "pg_restore.")
                              .arg(line));
        last = at.value();
        listed.insert(id);
    }
    return true;
}

QString CArchiveDatabase::Refusal(const ArchiveCode::Checked& checked, const QSet<int>& listed)
{
    if (!checked.refused.isEmpty())
        return ForeignObjectsText(checked.refused);
    if (!checked.missing.isEmpty())
        return QStringLiteral("W archiwum brakuje obiektów bazy programu:\n") + checked.missing.join(QLatin1Char('\n'));
    // pg_restore runs nothing of the archive but the entries named in its list: each must be one it lists.
    for (const int id : checked.restored)
        if (!listed.contains(id))
            return QStringLiteral("Nie można odczytać spisu treści archiwum: pg_restore nie wymienia wpisu %1.").arg(id);
    return QString();
}

QString CArchiveDatabase::CreateOptions(const QStringList& row)
{
    // The collation and character classes of the database (its locale provider too), or the setup
    // program's for a new one.
    if (row.size() < 4)
        return QStringLiteral(" LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8'");
    QString options = QStringLiteral(" LC_COLLATE %1 LC_CTYPE %2").arg(Sql::QuoteLiteral(row[0]), Sql::QuoteLiteral(row[1]));
    if (row[2] == QLatin1String("i"))
        options += QStringLiteral(" LOCALE_PROVIDER icu ICU_LOCALE %1").arg(Sql::QuoteLiteral(row[3]));
    return options;
}

bool CArchiveDatabase::CreateClosedDatabase(CSQLConnection& admin, const QString& name, const QString& options, const QString& owner,
                                            bool& created)
{
    // Nobody may connect to it until it has the rights of a new database of the setup program (only the
    // logins granted it may connect): its owner alone, here.
    created = false;
    const QString create = QStringLiteral("CREATE DATABASE %1 WITH TEMPLATE template0 ENCODING 'UTF8'%2 OWNER %3 ALLOW_CONNECTIONS false")
                               .arg(QuoteIdentifier(name), options, QuoteIdentifier(owner));
    LogSql(create);
    if (!Sql::Exec(&admin, create, &m_sqlError))
        return false;
    created = true;
    for (const QString& sql :
         {DatabaseOwner::NewDatabaseRightsSql(name), QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QuoteIdentifier(name))}) {
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError))
            return false;
    }
    return true;
}

int CArchiveDatabase::RestoreWouldTake(const QString& backupPath, int version)
{
    m_refused = false;
    QList<ArchiveToc::Entry> toc;
    QSet<int> listed;
    if (!ReadArchiveContents(backupPath, toc, listed))
        return m_refused ? 1 : -1;
    QList<ArchiveToc::Entry> reference;
    if (!CachedReference(m_params.dataSource, reference) && !BuildReference(reference))
        return -1;
    QString why = Refusal(ArchiveCode::Check(toc, reference), listed);
    // A table may look as an older version defines it, but a database that says it is of the current
    // version is held to the schema's own tables once restored (ChangedDefinitions).
    if (why.isEmpty() && version >= SchemaUpgrade::kCurrentVersion)
        if (const QStringList changed = ArchiveCode::ChangedTables(toc, reference); !changed.isEmpty())
            why = ForeignObjectsText(changed);
    if (why.isEmpty())
        return 0;
    m_sqlError = why;
    m_refused = true;
    m_log.WriteLine(why);
    return 1;
}

bool CArchiveDatabase::BuildReference(QList<ArchiveToc::Entry>& reference)
{
    // By the login the run connected with: the program's own builds it itself (the right to make databases
    // is what the setup program gives it), an administrator's through a login of the check's own. When
    // that one cannot, by the administrator's login stored for the archive runs, when there is one.
    if (BuildReferenceAs(reference))
        return true;
    const QString notBuilt = m_sqlError;
    QString user, password;
    LoadAdminLogin(user, password);
    // Only a login stored with its password: none is tried on whatever the environment would give it.
    if (user.isEmpty() || password.isEmpty() || user == m_loginUser)
        return false;
    struct Swap {
        QString& user;
        QString& password;
        QString oldUser, oldPassword;
        ~Swap()
        {
            user = oldUser;
            password = oldPassword;
        }
    } swap{m_loginUser, m_loginPassword, m_loginUser, m_loginPassword};
    m_loginUser = user;
    m_loginPassword = password;
    if (BuildReferenceAs(reference))
        return true;
    m_sqlError = notBuilt + QStringLiteral("; zapisany login administratora '%1': ").arg(user) + m_sqlError.simplified();
    return false;
}

QString CArchiveDatabase::NoCreateDbText(const QString& login)
{
    return QStringLiteral("użytkownik programu '%1' nie ma prawa tworzenia baz danych (CREATEDB), którego potrzebuje "
                          "sprawdzenie. Nadaje je program instalacyjny (naprawa bazy) albo skrypt scripts/create-databases.sh "
                          "uruchomiony przez administratora serwera.")
        .arg(login);
}

bool CArchiveDatabase::BuildReferenceAs(QList<ArchiveToc::Entry>& reference)
{
    // The reference is built as the restore builds it, on the maintenance database, with the library
    // database's collation: by an administrator's login through a login of this check's own (as the
    // restore), by any other login (the program's) itself. The schema script is the program's own and
    // nothing of an archive runs there, so the program's login needs only the right to make a database.
    CSQLConnection admin;
    admin.SetDSN(PgTools::ConnectionString(AdminTarget(QStringLiteral("postgres")), QStringLiteral("postgres")));
    admin.SetCatalogSearchPath(true);
    const auto notBuilt = [this](const QString& reason) {
        m_sqlError = QStringLiteral("login '%1' nie zbudował schematu programu do porównania: %2").arg(m_loginUser, reason.simplified());
        return false;
    };
    if (!admin.Open())
        return notBuilt(admin.m_lastConnectMessage);
    struct Closer {
        CSQLConnection& c;
        ~Closer() { c.Close(); }
    } closer{admin};
    QList<QStringList> rows;
    if (!Sql::Rows(&admin,
                   QStringLiteral("SELECT datcollate, datctype, datlocprovider, coalesce(daticulocale, '') FROM pg_catalog.pg_database "
                                  "WHERE datname OPERATOR(pg_catalog.=) %1")
                       .arg(Sql::QuoteLiteral(m_params.databaseName)),
                   rows, &m_sqlError))
        return notBuilt(m_sqlError);
    QList<QStringList> rights;
    if (!Sql::Rows(&admin,
                   QStringLiteral("SELECT (rolsuper OR rolcreaterole)::pg_catalog.int4, (rolsuper OR rolcreatedb)::pg_catalog.int4, "
                                  "rolsuper::pg_catalog.int4 "
                                  "FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) CURRENT_USER"),
                   rights, &m_sqlError))
        return notBuilt(m_sqlError);
    QStringList code;
    qint64 size = 0;
    if (rights.value(0).value(0) != QLatin1String("1")) {
        if (rights.value(0).value(1) != QLatin1String("1")) {
            m_sqlError = NoCreateDbText(m_loginUser);
            return false;
        }
        if (MakeReference(admin, m_loginUser, m_loginUser, m_loginPassword, CreateOptions(rows.value(0)), true, reference, code,
                          size))
            return true;
        return notBuilt(m_sqlError);
    }
    // A server administrator builds the one the program's login keeps (and checks its own backups with),
    // owned by that login, when the program has one without the server's rights; else one of its own, for
    // this run.
    const QString programLogin = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
    bool programPrivileged = true;
    int programExists = 0;
    if (rights.value(0).value(2) == QLatin1String("1") && !programLogin.isEmpty() && programLogin != m_loginUser &&
        Sql::ScalarInt(&admin,
                       QStringLiteral("SELECT pg_catalog.count(*) FROM pg_catalog.pg_roles WHERE rolname OPERATOR(pg_catalog.=) %1 "
                                      "AND rolcanlogin")
                           .arg(Sql::QuoteLiteral(programLogin)),
                       programExists) &&
        programExists == 1 && DatabaseOwner::IsPrivileged(&admin, programLogin, programPrivileged) && !programPrivileged) {
        if (MakeReference(admin, programLogin, m_loginUser, m_loginPassword, CreateOptions(rows.value(0)), true, reference, code,
                          size))
            return true;
        return notBuilt(m_sqlError);
    }
    CRunLogin runLogin;
    if (!runLogin.Create(AdminExecutor(), QString(), &m_sqlError))
        return notBuilt(m_sqlError);
    const bool made =
        MakeReference(admin, runLogin.User(), runLogin.User(), runLogin.Password(), CreateOptions(rows.value(0)), false, reference, code, size);
    QString error;
    if (!runLogin.Drop(&error))
        m_log.WriteLine(QStringLiteral("Nie usunięto użytkownika '%1': %2").arg(runLogin.User(), error));
    return made || notBuilt(m_sqlError);
}

bool CArchiveDatabase::CheckArchiveContents(const QList<ArchiveToc::Entry>& toc, const QSet<int>& listed,
                                            const QList<ArchiveToc::Entry>& reference, QString& useList)
{
    useList.clear();
    const ArchiveCode::Checked checked = ArchiveCode::Check(toc, reference);
    if (const QString why = Refusal(checked, listed); !why.isEmpty())
        return RefuseArchive(why);
    // pg_restore is given the entries that passed by number, one a line, and runs nothing else of the
    // archive but the settings it takes itself (checked above).
    QByteArray lines;
    for (const int id : checked.restored)
        lines += QByteArray::number(id) + ";\n";
    QDir().mkpath(WorkFolder());
    const QString path = WorkFolder() + QStringLiteral("odtwarzanie.lst");
    QFile file(path);
    if (!PrivateFiles::OpenForWriting(file) || file.write(lines) != lines.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        m_sqlError = QStringLiteral("Nie można zapisać listy obiektów archiwum.");
        return false;
    }
    file.close();
    useList = path;
    return true;
}

int CArchiveDatabase::RestoreDatabaseFromBackup(const QString& backupPath, IArchiveProgress* progress)
{
    m_log.WriteLine(QStringLiteral("Import danych do bazy rozpoczęty."));
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetStep(1);
        progress->SetPos(10);
    }
    m_sqlError.clear();
    m_refused = false;
    m_databaseInUse = false;
    const QString d = m_params.databaseName;
    const QString fresh = d.left(48) + QStringLiteral("_odtwarzanie");
    bool freshMade = false;
    CRunLogin runLogin;
    CSQLConnection admin;
    int result = 1;

    auto dropFresh = [&] {
        if (freshMade && admin.IsConnected()) {
            // The run's own database: a pg_restore stopped part-way may leave its session behind, and the
            // archive's code may have made it a template.
            QString error;
            if (!DropRestoreDatabase(admin, fresh, &error))
                m_log.WriteLine(QStringLiteral("Nie usunięto bazy '%1': %2").arg(fresh, error));
        }
    };

    auto run = [&]() -> int {
        // 0. The archive's entries, as the program reads them and as pg_restore lists them alike.
        QList<ArchiveToc::Entry> toc;
        QSet<int> listed;
        if (!ReadArchiveContents(backupPath, toc, listed)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-102));
            return -102;
        }
        // The dump's data, decompressed, may not pass the limit of the settings: pg_dump compresses well, and
        // the restore writes every byte in one transaction on the server's disk.
        {
            const qint64 limitMb = RestoreDataLimitMb();
            const PgTools::Result measured = PgTools::MeasureContents(backupPath, limitMb * 1024 * 1024, m_cancel);
            if (measured.overLimit) {
                m_sqlError = RestoreLimitText(limitMb) + QStringLiteral(": archiwum nie zostanie odtworzone.");
                m_refused = true;
                m_log.WriteLine(m_sqlError);
                return -102;
            }
            if (!measured.ok()) {
                m_sqlError = measured.cancelled ? QStringLiteral("Operacja przerwana przez użytkownika.") : measured.errors;
                return -102;
            }
        }
        QString useList;
        struct ListRemover {
            const QString& path;
            ~ListRemover()
            {
                if (!path.isEmpty())
                    QFile::remove(path);
            }
        } listRemover{useList};

        // 1. The administrator's connection to the server's maintenance database.
        if (!Connect(admin, QStringLiteral("postgres"), false)) {
            const QString text = QStringLiteral("Nie można uzyskać połączenia do bazy '%1'!").arg(m_params.dataSource);
            m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
            m_log.WriteLine(text);
            m_log.WriteLine(QStringLiteral("operacja logowania do bazy nie powiodła się! (kod: %1)").arg(-90));
            m_sqlError.clear();
            return -90;
        }
        m_log.WriteLine(QStringLiteral("Uzyskano połączenie do bazy '") + m_params.dataSource + QStringLiteral("'."));
        SetProgressPos(progress, 20);

        // 2. Nobody else may work on the database: other workstations are asked to leave first.
        int sessions = 0;
        if (!Sql::ScalarInt(&admin, QString::fromLatin1(kSessionsSql).arg(Sql::QuoteLiteral(d)), sessions, nullptr, &m_sqlError))
            return -101;
        if (sessions > 0) {
            m_databaseInUse = true;
            m_log.WriteLine(QStringLiteral("Błąd ustawiania trybu single-user."));
            return -101;
        }
        m_log.WriteLine(QStringLiteral("Przełączono bazę w tryb single-user."));
        SetProgressPos(progress, 30);

        // 3. The program's login, which owns the restored database and restores it: the archive's contents
        //    never run with the server administrator's rights.
        const QString login = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
        // The login that opens the restored database later runs its code: it may not reach the server's own rights.
        QString loginRefused;
        if (!RestoreLoginRefusal(&admin, login, loginRefused, &m_sqlError))
            return -107;
        if (!loginRefused.isEmpty()) {
            m_sqlError = loginRefused;
            m_refused = true;
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return -107;
        }

        // 4. A new database with the settings of the one it replaces.
        QList<QStringList> rows;
        if (!Sql::Rows(&admin,
                       QStringLiteral("SELECT datcollate, datctype, datlocprovider, coalesce(daticulocale, ''), "
                                      "pg_get_userbyid(datdba), (SELECT (NOT rolsuper AND pg_has_role(%2, oid, 'MEMBER'))::int "
                                      "FROM pg_roles WHERE oid = datdba) FROM pg_database WHERE datname = %1")
                           .arg(Sql::QuoteLiteral(d), Sql::QuoteLiteral(login)),
                       rows, &m_sqlError))
            return -106;
        // The owner of the database it replaces when the program's login acts as it (the owner role that the
        // setup program makes); otherwise, a server administrator among them, the program's login itself.
        QString owner = login;
        if (!rows.isEmpty() && rows.first().value(5) == QLatin1String("1"))
            owner = rows.first().value(4);
        // What an earlier run left under the new database's name goes first, when that run made it.
        if (const int cleared = ClearLeftoverDatabase(admin, fresh); cleared < 0)
            return cleared;
        // The archive is written by a login made for this run only, which owns the new database until
        // the restore is over: whatever the archive's own code does then reaches nothing else.
        if (!runLogin.Create(AdminExecutor(), QString(), &m_sqlError)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-106));
            return -106;
        }
        if (!BoundRunLogin(admin, runLogin, RestoreDataLimitMb()))
            return -106;
        const QString options = CreateOptions(rows.value(0));
        // The archive brings data only: its functions, triggers, rules, views, defaults and constraints must
        // be the program's own, as its schema script makes them (checked before anything of it runs).
        QList<ArchiveToc::Entry> referenceEntries;
        QStringList referenceCode;
        qint64 referenceSize = 0;
        if (!MakeReference(admin, runLogin.User(), runLogin.User(), runLogin.Password(), options, false, referenceEntries,
                           referenceCode, referenceSize)) {
            m_log.WriteLine(QStringLiteral("Nie można zbudować wzorca bazy programu."));
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-106));
            return -106;
        }
        // Every entry of the archive is checked as the program read it, and pg_restore gets exactly those
        // that passed.
        if (!CheckArchiveContents(toc, listed, referenceEntries, useList)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-102));
            return -102;
        }
        // The new database, closed until it has the rights of a new database of the setup program.
        if (!CreateClosedDatabase(admin, fresh, options, runLogin.User(), freshMade)) {
            m_log.WriteLine(freshMade ? QString::fromUtf8(kFailedCode).arg(-106) : QStringLiteral("operacja nie powiodła się!"));
            return -106;
        }
        SetProgressPos(progress, 35);

        // 5. The restore itself.
        PgTarget restorer = PgTools::FromDataSource(m_params.dataSource, fresh, runLogin.User(), runLogin.Password());
        m_log.WriteLine(QStringLiteral("SQL: pg_restore --exit-on-error --single-transaction --no-owner --no-privileges "
                                       "--use-list ") + useList + QStringLiteral(" --username ") +
                        restorer.user + QStringLiteral(" --dbname ") + fresh + QStringLiteral(" '") + backupPath + QLatin1Char('\''));
        QElapsedTimer timer;
        timer.start();
        // What the restore writes stays within the limit: the schema's own size and a few times the data
        // the archive may hold (its indexes and the rows' own overhead), watched while pg_restore runs.
        const qint64 limitMb = RestoreDataLimitMb();
        const qint64 writeLimit = referenceSize + kRestoreGrowth * limitMb * 1024 * 1024;
        std::atomic_bool stop{false};
        bool overLimit = false;
        auto lookAtSize = [&] {
            QString bytes;
            if (Sql::Scalar(&admin, QStringLiteral("SELECT pg_catalog.pg_database_size(%1)").arg(Sql::QuoteLiteral(fresh)), bytes) &&
                bytes.toLongLong() > writeLimit) {
                overLimit = true;
                stop = true;
            }
        };
        qint64 lastLook = -1000;
        const PgTools::Result restored = PgTools::Restore(restorer, backupPath, fresh, useList, &stop, [&] {
            SetProgressPos(progress, int(std::min<qint64>(60, 35 + timer.elapsed() / 2000)));
            if (m_cancel && m_cancel->load())
                stop = true;
            if (timer.elapsed() - lastLook >= 500) {
                lastLook = timer.elapsed();
                lookAtSize();
            }
        });
        QFile::remove(useList);
        if (!overLimit && restored.ok())
            lookAtSize(); // what was written since the last look
        if (overLimit) {
            m_sqlError = QStringLiteral("Odtwarzana baza zajęła na dysku serwera więcej, niż pozwalają ustawienia programu "
                                        "(VEYLumetra.ini, [Archiwizacja] %1 = %2): odtwarzanie przerwano.")
                             .arg(QString::fromLatin1(kRestoreLimitKey), QString::number(limitMb));
            m_refused = true;
            m_log.WriteLine(m_sqlError);
            return -102;
        }
        if (!restored.ok() && !restored.cancelled && restored.errors.contains(QLatin1String("temp_file_limit"))) {
            m_sqlError = QStringLiteral("Odtwarzanie zapisało w plikach tymczasowych serwera więcej, niż pozwalają ustawienia programu "
                                        "(VEYLumetra.ini, [Archiwizacja] %1 = %2): odtwarzanie przerwano.\n%3")
                             .arg(QString::fromLatin1(kRestoreLimitKey), QString::number(limitMb), restored.errors.trimmed());
            m_refused = true;
            m_log.WriteLine(m_sqlError);
            return -102;
        }
        if (!restored.ok()) {
            if (restored.cancelled)
                m_sqlError = QStringLiteral("Operacja przerwana przez użytkownika.");
            else if (restored.started && (restored.exitCode < 0 || EndedByTermination(restored.errors)))
                // Ended from outside: killed or crashed before it said anything, or asked to end (its own
                // words blame "the user", who asked for nothing).
                m_sqlError = QStringLiteral("Program pg_restore został zakończony przed końcem odtwarzania (przerwany przez system "
                                            "albo innego użytkownika): odtwarzanie przerwano.\n") + WithoutTermination(restored.errors);
            else if (restored.errors.isEmpty() && restored.started)
                m_sqlError = QStringLiteral("Program pg_restore zakończył pracę z kodem %1 bez opisu błędu: odtwarzanie przerwano.")
                                 .arg(restored.exitCode);
            else
                m_sqlError = restored.errors;
            m_sqlError = m_sqlError.trimmed();
            m_log.WriteLine(QStringLiteral("operacja nie powiodła się!"));
            return -102;
        }
        // 6. Nobody but the restore itself works in the new database from here until it is handed to its
        //    owner and compared: the run's login may log in no more, whoever it let in loses that, and every
        //    session there has ended.
        if (!CloseRestoredDatabase(admin, runLogin, fresh)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-106));
            return -106;
        }
        SetProgressPos(progress, 65);

        // 7. The administrator's part in the new database, on a session that resolves names in the catalogue
        //    only and takes none of the database's settings: everything passes to its owner, the run's login
        //    keeps nothing, and what the program will run is compared with the program's own schema (the
        //    archive's code, its tables' columns and its sequences as the checked archive defines them).
        {
            if (!ResetDatabaseSettings(admin, fresh))
                return -107;
            CSQLConnection adminFresh;
            adminFresh.SetDSN(PgTools::ConnectionString(Target(fresh), fresh));
            adminFresh.SetCatalogSearchPath(true);
            if (!adminFresh.Open()) {
                m_sqlError = adminFresh.m_lastConnectMessage;
                return -91;
            }
            const QStringList sqls = {
                QStringLiteral("REASSIGN OWNED BY %1 TO %2").arg(QuoteIdentifier(runLogin.User()), QuoteIdentifier(owner)),
                QStringLiteral("DROP OWNED BY %1").arg(QuoteIdentifier(runLogin.User())),
            };
            for (const QString& sql : sqls) {
                LogSql(sql);
                if (!Sql::Exec(&adminFresh, sql, &m_sqlError)) {
                    m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
                    return -107;
                }
            }
            // Whatever the restore made that the schema script does not (statements hidden in a crafted
            // archive, not only its listed entries) keeps the database from being used.
            QStringList foreign;
            if (!ForeignCode(adminFresh, referenceCode, foreign))
                return -103;
            // The tables only once no code of the archive's is left (the version is read from one of them).
            if (foreign.isEmpty() && !ChangedDefinitions(adminFresh, fresh, toc, referenceEntries, foreign))
                return -103;
            if (!foreign.isEmpty()) {
                foreign.removeDuplicates();
                m_sqlError = ForeignObjectsText(foreign);
                m_refused = true;
                m_log.WriteLine(m_sqlError);
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-102));
                return -102;
            }
            // The consistency check's extension comes back (an archive never carries it).
            QString error;
            if (!CDatabaseCheck::Prepare(&adminFresh, owner, &error))
                m_log.WriteLine(QStringLiteral("Nie można przygotować sprawdzenia bazy: ") + error);
            adminFresh.Close();
        }
        // No setting the archive may have left on the database stays, and its rights are the owner's alone.
        if (!ResetDatabaseSettings(admin, fresh) || !ResetDatabaseRights(admin, fresh, owner))
            return -107;
        SetProgressPos(progress, 75);

        // 8. The restored database tidied and opened to the program's logins, as its owner (a login of this
        //    run that acts as it): the database's code is the program's own now.
        if (const int tidied = TidyRestoredDatabase(fresh, backupPath, login, owner); tidied < 0)
            return tidied;
        QStringList users;
        for (const QString& role : {login, m_params.webCatalogueName}) {
            int roleExists = 0;
            if (!Sql::ScalarInt(&admin, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(Sql::QuoteLiteral(role)),
                                roleExists, nullptr, &m_sqlError))
                return -107;
            if (roleExists == 0) {
                if (role == login) {
                    m_sqlError = QStringLiteral("Użytkownik programu '%1' nie istnieje na serwerze.").arg(login);
                    m_refused = true;
                    m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
                    return -107;
                }
                continue;
            }
            const QString grant = QStringLiteral("GRANT CONNECT, TEMPORARY ON DATABASE %1 TO %2").arg(QuoteIdentifier(fresh), QuoteIdentifier(role));
            LogSql(grant);
            if (!Sql::Exec(&admin, grant, &m_sqlError)) {
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
                return -107;
            }
            if (role != owner)
                users << role;
        }
        // The database's own rights and settings are those the setup program gives a new one, or it is not used.
        if (!NewDatabaseState(admin, fresh, owner, users)) {
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return -107;
        }
        // The program's login must be able to open the new database before it takes the old one's place.
        if (m_params.sqlUser == login && !m_params.sqlPassword.isEmpty()) {
            CSQLConnection program;
            program.SetDSN(PgTools::ConnectionString(PgTools::FromDataSource(m_params.dataSource, fresh, login, m_params.sqlPassword), fresh));
            if (!program.Open()) {
                m_sqlError = program.m_lastConnectMessage;
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-91));
                return -91;
            }
            program.Close();
        }
        SetProgressPos(progress, 85);

        // 9. The new database takes the place of the old one.
        if (!ReplaceDatabase(admin, fresh)) {
            if (m_databaseInUse)
                return -101;
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-110));
            return -110;
        }
        freshMade = false;
        m_log.WriteLine(QStringLiteral("Przełączono bazę w tryb multi-user."));
        SetProgressPos(progress, 95);

        // 10. The restored database under its own name, with the program's login (the run's login has no
        //    right to it any more), else the administrator's in a catalogue-only session.
        CSQLConnection again;
        if (m_params.sqlUser == login && !m_params.sqlPassword.isEmpty()) {
            again.SetDSN(PgTools::ConnectionString(PgTools::FromDataSource(m_params.dataSource, d, login, m_params.sqlPassword), d));
        } else {
            again.SetDSN(PgTools::ConnectionString(Target(d), d));
            again.SetCatalogSearchPath(true);
        }
        if (!again.Open()) {
            // The old database is gone already: what the user has now is the restored one.
            m_log.WriteLine(again.m_lastConnectMessage);
            m_notify(RestoredNotReopenedText(), Vey::MB_OK | Vey::MB_ICONWARNING);
            m_log.WriteLine(RestoredNotReopenedText());
            return RestoredNotReopened;
        }
        again.Close();
        SetProgressPos(progress, 100);
        m_log.WriteLine(QStringLiteral("Import bazy zakończony pomyślnie!"));
        return 1;
    };
    result = run();
    if (result < 0)
        dropFresh();
    {
        QString error;
        if (!runLogin.Drop(&error))
            m_log.WriteLine(QStringLiteral("Nie usunięto użytkownika '%1': %2").arg(runLogin.User(), error));
    }
    if (result < 0 && result != RestoredNotReopened) {
        m_log.WriteLine(QStringLiteral("Import bazy zakończony błędem!"));
        if (!m_sqlError.isEmpty())
            m_log.WriteLine(m_sqlError);
        if (m_databaseInUse) {
            m_notify(QStringLiteral("UWAGA!\r\nBaza posiada aktywne połączenia!\r\nProszę zakończyć pracę ze wszystkimi "
                                    "klientami korzystającymi z bazy programu ") +
                         m_params.appName + QLatin1Char('!'),
                     Vey::MB_OK | Vey::MB_ICONWARNING);
        } else if (!m_sqlError.isEmpty() && m_showSqlError) {
            m_showSqlError(m_sqlError);
        }
    }
    admin.Close();
    return result;
}

QString CArchiveDatabase::RestoredNotReopenedText()
{
    return QStringLiteral("Dane zostały odtworzone z archiwum, ale nie można uzyskać połączenia z odtworzoną bazą.\r\n"
                          "Proszę uruchomić program ponownie.");
}

int CArchiveDatabase::RestoreQuickArchive(const QString& bkcPath, IArchiveProgress* decodeBar,
                                          IArchiveProgress* unpackBar, IArchiveProgress* importBar)
{
    const QString name = QFileInfo(bkcPath).fileName();
    m_engine.SetWorkFolder(WorkFolder());
    QDir().mkpath(WorkFolder());
    // The decoded zip goes to the work folder.
    const QString copy = WorkFolder() + name;
    const QString zip = copy + QStringLiteral(".zip");
    QFile::remove(zip);
    quint32 crc = 0;
    int decoded = -1;
    if (QFile::exists(bkcPath)) {
        // Decoding straight from the archive folder into the work folder.
        CVolumeArchive reader(m_params);
        reader.m_notify = m_engine.m_notify;
        decoded = reader.MaskCopy(bkcPath, QStringLiteral(".zip"), crc, decodeBar);
        if (decoded == 0 && !QFile::rename(bkcPath + QStringLiteral(".zip"), zip)) {
            QFile::remove(zip);
            if (!QFile::copy(bkcPath + QStringLiteral(".zip"), zip))
                decoded = -7;
            QFile::remove(bkcPath + QStringLiteral(".zip"));
        }
    }
    if (decoded != 0) {
        QFile::remove(bkcPath + QStringLiteral(".zip"));
        const QString text = QStringLiteral("Wystąpił błąd podczas sprawdzania sumy kontrolnej pliku podczas odtwarzania "
                                            "szybkiej archiwizacji!");
        m_log.WriteLine(text);
        m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return RestoreQuickDecodeFailed;
    }
    quint32 expected = 0;
    if (!CVolumeArchive::ParseQuickArchiveName(name, nullptr, &expected) || expected != crc) {
        QFile::remove(zip);
        const QString text = QStringLiteral("Błędna suma kontrolna odtwarzanego pliku szybkiej archiwizacji!");
        m_log.WriteLine(text);
        m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return RestoreQuickBadChecksum;
    }
    int unpacked = 0;
    try {
        unpacked = m_engine.Unpack(WorkFolder(), zip, unpackBar);
    } catch (const ArchiveFileException& e) {
        m_log.WriteLine(QString::fromStdString(e.what()));
        unpacked = 0;
    }
    QFile::remove(zip);
    if (unpacked != 1) {
        QFile::remove(m_engine.m_unpackedPath);
        const QString text = QStringLiteral("Dekompresja archiwum nie udała się!");
        m_log.WriteLine(text);
        m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return RestoreQuickUnpackFailed;
    }
    m_restoredArchive = name;
    const int imported = RestoreDatabaseFromBackup(m_engine.m_unpackedPath, importBar);
    m_restoredArchive.clear();
    QFile::remove(m_engine.m_unpackedPath);
    if (imported == RestoredNotReopened)
        return RestoreQuickRestart;
    if (imported < 0) {
        const QString text = QStringLiteral("Odtwarzanie bazy nie powiodło się!");
        m_log.WriteLine(text);
        m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return RestoreQuickImportFailed;
    }
    if (importBar)
        importBar->SetPos(100);
    return RestoreQuickOk;
}
