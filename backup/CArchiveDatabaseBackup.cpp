// The backup step, the quick archive with its test, and the deletion of old quick archives.
#include "CArchiveDatabase.h"

#include "db/AppContext.h"
#include "db/CDatabaseCheck.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "db/DiskSpace.h"
#include "db/PrivateFiles.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "db/VeySecret.h"
#include "QuickArchiveFiles.h"
#include "RunClaim.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kOperationFailed = "operacja nie powiodła się! (kod: %1)";
// The history's file name of a backup of a database that could not be checked.
const char* const kUncheckedSuffix = " (baza niesprawdzona)";
// The sessions that share the consistency check beside the dump's own: the check of the indexes against
// their tables reads each table once for every index, and on one session it takes longer than the dump.
constexpr int kCheckSessions = 2;

QString Folder(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// True when the two files hold the same bytes.
bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kBlock = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(kBlock);
        if (x.isEmpty() || x != fb.read(kBlock))
            return false;
    }
    return true;
}

// True when the two folders lie on one file system (so that what is written into both takes one free space).
bool SameDisk(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

// Makes the folder and the folders above it; false with the system's error number.
bool MakeFolder(const QString& path, int& error)
{
    error = 0;
    const QString absolute = QDir(path).absolutePath();
    QString sofar;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        sofar += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(sofar);
        if (::mkdir(name.constData(), 0777) == 0)
            continue;
        const int e = errno;
        struct stat st {};
        if (e == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        error = e == EEXIST ? ENOTDIR : e;
        return false;
    }
    return true;
}

// Removes the one file of the folder of that very name (a database's name may hold the characters of a
// wildcard, and another library's files lie in the same folder): 1 removed, 0 none there, -1 a failure.
int RemoveNamed(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return 0;
    const QString path = QDir(folder).filePath(name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return QFile::remove(path) ? 1 : -1;
}

// Waits for a worker thread of a step when the step ends, whichever way it ends.
struct JoinAtEnd {
    std::thread& t;
    ~JoinAtEnd()
    {
        if (t.joinable())
            t.join();
    }
};

// The rows of the database that break a validated foreign key, as pg_restore would find them when it makes
// the key once the rows are in: one line for each key broken, naming the table, the key, how many rows and
// the first of them. False when the check could not run (error says why).
bool BrokenForeignKeys(CSQLConnection* session, QStringList& broken, QString* error)
{
    broken.clear();
    const QString columns = QStringLiteral(
        "(SELECT pg_catalog.string_agg(pg_catalog.quote_ident(a.attname), ',' ORDER BY k.n) FROM pg_catalog.unnest(c.%1) "
        "WITH ORDINALITY k(att, n) JOIN pg_catalog.pg_attribute a ON a.attrelid OPERATOR(pg_catalog.=) c.%2 "
        "AND a.attnum OPERATOR(pg_catalog.=) k.att)");
    QList<QStringList> keys;
    if (!Sql::Rows(session,
                   QStringLiteral("SELECT c.conname, c.conrelid::pg_catalog.regclass::pg_catalog.text, "
                                  "c.confrelid::pg_catalog.regclass::pg_catalog.text, %1, %2 FROM pg_catalog.pg_constraint c "
                                  "WHERE c.contype OPERATOR(pg_catalog.=) 'f' AND c.convalidated ORDER BY 2, 1")
                       .arg(columns.arg(QStringLiteral("conkey"), QStringLiteral("conrelid")),
                            columns.arg(QStringLiteral("confkey"), QStringLiteral("confrelid"))),
                   keys, error))
        return false;
    for (const QStringList& key : std::as_const(keys)) {
        const QStringList own = key.value(3).split(QLatin1Char(','));
        const QStringList referenced = key.value(4).split(QLatin1Char(','));
        if (own.size() != referenced.size() || own.first().isEmpty())
            continue;
        QStringList notNull, match, shown;
        for (qsizetype i = 0; i < own.size(); ++i) {
            notNull << QStringLiteral("c.%1 IS NOT NULL").arg(own[i]);
            match << QStringLiteral("p.%1 OPERATOR(pg_catalog.=) c.%2").arg(referenced[i], own[i]);
            shown << QStringLiteral("c.%1::pg_catalog.text").arg(own[i]);
        }
        const QString sql =
            QStringLiteral("SELECT pg_catalog.count(*), pg_catalog.string_agg(v.k, '; ') FILTER (WHERE v.n OPERATOR(pg_catalog.<=) 5) "
                           "FROM (SELECT pg_catalog.concat_ws(', ', %1) AS k, pg_catalog.row_number() OVER () AS n FROM ONLY %2 c "
                           "WHERE %3 AND NOT EXISTS (SELECT 1 FROM ONLY %4 p WHERE %5)) v")
                .arg(shown.join(QStringLiteral(", ")), key.value(1), notNull.join(QStringLiteral(" AND ")), key.value(2),
                     match.join(QStringLiteral(" AND ")));
        QList<QStringList> found;
        if (!Sql::Rows(session, sql, found, error))
            return false;
        const qint64 rows = found.value(0).value(0).toLongLong();
        if (rows > 0)
            broken << QStringLiteral("tabela %1, klucz obcy %2 (kolumny %3 → tabela %4): wierszy bez odpowiednika: %5, np. %6")
                          .arg(key.value(1), key.value(0), key.value(3), key.value(2), QString::number(rows), found.value(0).value(1));
    }
    return true;
}

} // namespace

CArchiveDatabase::CArchiveDatabase(const CVolumeArchiveParams& params)
    : m_params(params), m_engine(params), m_log(params.appName, QStringLiteral("vey.log"))
{
    m_engine.SetVersions(200, params.programVersion, params.schemaVersion);
    m_engine.SetWorkFolder(Folder(params.tempFolder));
    m_notify = [](const QString& text, unsigned flags) { return VeyMessageBox(text, flags); };
    m_showSqlError = [](const QString& text) {
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR, QStringLiteral("Błąd"));
    };
    // The engine's own messages go where the run's go.
    m_engine.m_notify = [this](const QString& text, unsigned flags) { return m_notify(text, flags); };
}

CArchiveDatabase::~CArchiveDatabase() = default;

QString CArchiveDatabase::WorkFolder() const
{
    const QString folder = m_engine.WorkFolder().isEmpty() ? m_params.tempFolder : m_engine.WorkFolder();
    return Folder(QDir(folder).absolutePath());
}

void CArchiveDatabase::LogSql(const QString& sql) { m_log.WriteLine(QStringLiteral("SQL: ") + sql); }

void CArchiveDatabase::Fail(const QString& text, bool unattended)
{
    m_log.WriteLine(text);
    if (unattended)
        m_errorText += QStringLiteral("\r\n") + text;
}

void CArchiveDatabase::LoadAdminLogin(QString& user, QString& password)
{
    user = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("AdminUser"), QStringLiteral("postgres"));
    password.clear();
    const QString stored = VeyApp().GetProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("AdminPasswd"));
    if (!stored.isEmpty() && !VeySecret::Unprotect(stored, password))
        password.clear();
}

bool CArchiveDatabase::SaveAdminLogin(const QString& user, const QString& password)
{
    const QString stored = password.isEmpty() ? QString() : VeySecret::Protect(password);
    if (!password.isEmpty() && stored.isEmpty())
        return false;
    return VeyApp().WriteProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("AdminUser"), user) &&
           VeyApp().WriteProfileString(QStringLiteral("Archiwizacja"), QStringLiteral("AdminPasswd"), stored);
}

PgTarget CArchiveDatabase::Target(const QString& database) const
{
    PgTarget t = PgTools::FromDataSource(m_params.dataSource, database, m_user, m_password);
    t.role = m_actAs;
    return t;
}

int CArchiveDatabase::TryLogin(CSQLConnection& connection, const QString& database, const QString& user,
                               const QString& password)
{
    connection.Close();
    m_user = user;
    m_password = password;
    m_loginUser = user;
    m_loginPassword = password;
    connection.SetDSN(PgTools::ConnectionString(Target(database), database));
    connection.SetDatabase(database);
    // The login may be a server administrator's: its first session resolves names in the catalogue only.
    connection.SetCatalogSearchPath(true);
    const bool opened = connection.Open();
    connection.SetCatalogSearchPath(false);
    return opened ? 1 : 0;
}

bool CArchiveDatabase::Connect(CSQLConnection& connection, const QString& database, bool unattended)
{
    if (unattended)
        return TryLogin(connection, database, m_params.sqlUser, m_params.sqlPassword) == 1;
    QString user, password;
    LoadAdminLogin(user, password);
    if (TryLogin(connection, database, user, password) == 1)
        return true;
    // The backup can also be made with the program's own login, which may read all of its database.
    if (database == m_params.databaseName && !m_params.sqlUser.isEmpty() &&
        TryLogin(connection, database, m_params.sqlUser, m_params.sqlPassword) == 1)
        return true;
    for (int attempt = 0; attempt < 3 && m_askLogin; ++attempt) {
        if (!m_askLogin(user, password))
            return false;
        if (TryLogin(connection, database, user, password) == 1)
            return true;
    }
    return false;
}

CDatabaseCheck::Result CArchiveDatabase::RecordCheck(CDatabaseCheck::Result result, const QString& report)
{
    // The check's functions come with the amcheck extension, which the administrator part of the set-up,
    // of the schema upgrade and of the restore adds to the database and grants to its owner. It stays
    // there: another run may be checking the database at the same moment.
    m_checkResult = result;
    m_checkReport = report;
    if (result == CDatabaseCheck::Corrupt) {
        m_sqlError = report;
    } else if (result == CDatabaseCheck::CheckFailed) {
        // A database that cannot be checked is still backed up (the restore rebuilds every index from the
        // table data), but the backup is reported as unchecked; the log says why.
        m_log.WriteLine(QStringLiteral("Nie można przeprowadzić sprawdzenia bazy: ") + report);
    }
    return result;
}

bool CArchiveDatabase::ActAsOwner(CSQLConnection& connection, const QString& database)
{
    m_actAs.clear();
    // The administrator's login reads the owner and the rights through the catalogue only and runs nothing
    // inside the library database: a login of this run acts as the owner there. What that login makes in
    // the database goes with it.
    auto run = std::make_unique<CRunLogin>();
    run->SetDatabase(CRunLogin::Through(PgTools::ConnectionString(Target(database), database)));
    const bool ok = DatabaseOwner::OpenAsOwner(connection, *run, AdminExecutor(), &m_actAs, &m_sqlError, {},
                                               [&](const QString& user, const QString& password) {
                                                   m_user = user;
                                                   m_password = password;
                                                   connection.SetDSN(PgTools::ConnectionString(Target(database), database));
                                               });
    if (run->IsCreated())
        m_runLogin = std::move(run);
    return ok;
}

PgTarget CArchiveDatabase::AdminTarget(const QString& database) const
{
    return PgTools::FromDataSource(m_params.dataSource, database, m_loginUser, m_loginPassword);
}

CRunLogin::AdminExec CArchiveDatabase::AdminExecutor() const
{
    const PgTarget admin = AdminTarget(QStringLiteral("postgres"));
    return CRunLogin::Through(PgTools::ConnectionString(admin, admin.database));
}

bool CArchiveDatabase::SetRunRole(CSQLConnection& connection)
{
    return m_actAs.isEmpty() || Sql::Exec(&connection, QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(m_actAs)));
}

int CArchiveDatabase::BackupDatabase(IArchiveProgress* progress, bool unattended)
{
    if (progress)
        progress->SetRange(0, 100);
    m_log.WriteLine(QStringLiteral("Rozpoczęcie operacji archiwizacji danych z bazy."));
    m_sqlError.clear();
    m_checkResult = CDatabaseCheck::CheckFailed;
    m_checkReport.clear();
    if (unattended)
        m_errorText.clear();
    CSQLConnection connection;
    int result = 0;
    QElapsedTimer step;
    step.start();
    auto run = [&]() -> int {
        if (!Connect(connection, m_params.databaseName, unattended)) {
            const QString text = QStringLiteral("Nie można uzyskać połączenia do bazy '%1'!")
                                     .arg(unattended ? m_params.databaseName : m_params.dataSource);
            m_sqlError = connection.m_lastConnectMessage;
            Fail(text, unattended);
            if (!unattended)
                m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
            Fail(QStringLiteral("operacja logowania do bazy nie powiodła się! (kod: %1)").arg(-90), unattended);
            return -90;
        }
        m_log.WriteLine(QStringLiteral("Uzyskano połączenie do bazy '") + m_params.databaseName + QStringLiteral("'."));
        if (!ActAsOwner(connection, m_params.databaseName)) {
            // Why: a setting of the database the run's login may not change is named there.
            Fail(QStringLiteral("Nie można działać w bazie jako jej właściciel.") +
                     (m_sqlError.isEmpty() ? QString() : QLatin1Char(' ') + m_sqlError.trimmed()),
                 unattended);
            Fail(QStringLiteral("operacja logowania do bazy nie powiodła się! (kod: %1)").arg(-90), unattended);
            return -90;
        }
        SetProgressPos(progress, 35);
        m_stepTimes.append({QStringLiteral("logowanie"), step.restart()});

        // The check: every index against its table and every table's pages (amcheck), shared between
        // sessions of its own (the indexes begun on one, the tables on the other) while this session reads
        // what the dump needs and the dump reads the database on a session of its own. The first damage
        // found stops the dump.
        LogSql(QStringLiteral("amcheck: bt_index_check, verify_heapam"));
        std::atomic_bool stopDump{false};
        CDatabaseCheck::Result checkResult = CDatabaseCheck::CheckFailed;
        QString checkReport;
        qint64 checkMs = 0;
        const QString checkDsn = PgTools::ConnectionString(Target(m_params.databaseName), m_params.databaseName);
        const auto openSession = [this, checkDsn](CSQLConnection& session, QString& why) {
            session.SetDSN(checkDsn);
            session.SetOwnSettings(m_runLogin != nullptr);
            if (!session.Open())
                why = session.m_lastConnectMessage;
            else if (!SetRunRole(session))
                why = QStringLiteral("nie można działać jako ") + m_actAs;
            else
                return true;
            return false;
        };
        std::thread checker([&] {
            QElapsedTimer checkTime;
            checkTime.start();
            CSQLConnection session;
            if (openSession(session, checkReport))
                checkResult = CDatabaseCheck::Run(&session, checkReport,
                                                  {kCheckSessions, openSession, [&stopDump] { stopDump = true; }});
            session.Close();
            checkMs = checkTime.elapsed();
        });
        JoinAtEnd joiner{checker};
        // Beside them, the data against the foreign keys the restore makes once the rows are in (pg_restore
        // checks every row then): rows that break one, put in by hand, keep the archive from being restored.
        m_brokenKeys.clear();
        m_keysChecked = false;
        QString keysError;
        std::thread keysChecker([&] {
            CSQLConnection session;
            if (openSession(session, keysError))
                m_keysChecked = BrokenForeignKeys(&session, m_brokenKeys, &keysError);
            session.Close();
        });
        JoinAtEnd keysJoiner{keysChecker};

        // What keeps the dump from being made is told once the check is over: a database found damaged is
        // refused as such, whatever else stands in the way.
        std::function<int()> refusal;
        // The version the library says it is of: an unattended run archives only the program's own, and the
        // restore's check of the dump goes by it.
        m_dumpedVersion = -1;
        const QString versionSql = QStringLiteral("SELECT par_int FROM param WHERE par_id = 11");
        LogSql(versionSql);
        int version = 0;
        bool noRow = false;
        QString versionError;
        const bool versionRead = Sql::ScalarInt(&connection, versionSql, version, &noRow, &versionError) && !noRow;
        if (versionRead)
            m_dumpedVersion = version;
        // The login the restore would open the library with: one it refuses (a server administrator's)
        // makes every archive one the program does not restore. (None named yet is the program's own, which
        // the program's start writes there.)
        m_loginRefusal.clear();
        QString loginError;
        const QString programLogin = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
        if (!programLogin.isEmpty() && !RestoreLoginRefusal(&connection, programLogin, m_loginRefusal, &loginError))
            m_loginRefusal = QStringLiteral("nie odczytano uprawnień użytkownika programu: ") + loginError.simplified();
        if (unattended) {
            if (!versionRead) {
                m_sqlError = versionError;
                refusal = [this, unattended] {
                    Fail(QStringLiteral("operacja nie powiodła się! (kod: %1, %2)").arg(QString::number(-104), QString::number(1)), unattended);
                    return -104;
                };
            } else if (version != m_params.schemaVersion) {
                refusal = [this, unattended, version] {
                    Fail(QStringLiteral("nieprawidłowa wersja bazy: %1, wymagana wersja: %2").arg(QString::number(version), QString::number(m_params.schemaVersion)),
                         unattended);
                    return -104;
                };
            }
        }
        if (!refusal) {
            m_log.WriteLine(QStringLiteral("SQL: check backup file size"));
            QString sizeText;
            bool noRow = false;
            if (!Sql::Scalar(&connection, QStringLiteral("SELECT pg_database_size(current_database()) / 1024"), sizeText, &noRow,
                             &m_sqlError) ||
                noRow) {
                refusal = [this, unattended] {
                    Fail(QStringLiteral("operacja nie powiodła się! (kod: %1, %2)").arg(QString::number(-107), QString::number(1)), unattended);
                    return -107;
                };
            } else {
                m_backupSizeKb = sizeText.toLongLong();
                QDir().mkpath(WorkFolder());
                const qint64 freeKb = CVolumeArchive::GetFreeKilobytes(WorkFolder());
                if (m_backupSizeKb > freeKb) {
                    refusal = [this, unattended, freeKb] {
                        Fail(QStringLiteral("Za mało miejsca na dysku - wymagane miejsce to: %1 kB, a jest: %2 kB.")
                                 .arg(QString::number(m_backupSizeKb), QString::number(freeKb)),
                             false);
                        const QString text = QStringLiteral("Za mało miejsca na dysku żeby wykonać kopię zapasową bazy danych!\n\n"
                                                            "Wymagane miejsce: %1 kb\nWolne miejsce:    %2 kb")
                                                 .arg(QString::number(m_backupSizeKb), QString::number(freeKb));
                        if (unattended)
                            m_errorText += QStringLiteral("\r\n") + text;
                        else
                            m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
                        return -108;
                    };
                }
            }
        }

        SetProgressPos(progress, 60);
        connection.Close();

        PgTools::Result dump;
        if (!refusal) {
            SetProgressPos(progress, 65);
            RemoveNamed(WorkFolder(), m_params.databaseName + QStringLiteral(".bak"));
            const PgTarget target = Target(m_params.databaseName);
            m_log.WriteLine(QStringLiteral("SQL: pg_dump --format=custom --file '") + BackupPath() + QStringLiteral("' ") +
                            m_params.databaseName);
            QElapsedTimer timer;
            timer.start();
            dump = PgTools::Dump(target, BackupPath(), &stopDump, [&] {
                if (m_cancel && m_cancel->load())
                    stopDump = true;
                SetProgressPos(progress, int(std::min<qint64>(99, 65 + timer.elapsed() / 2000)));
            });
            m_stepTimes.append({QStringLiteral("zrzut"), timer.elapsed()});
        }
        checker.join();
        keysChecker.join();
        if (!m_keysChecked)
            m_brokenKeys = QStringList{keysError.simplified()};
        m_stepTimes.append({QStringLiteral("sprawdzenie (równolegle)"), checkMs});
        if (RecordCheck(checkResult, checkReport) == CDatabaseCheck::Corrupt) {
            QFile::remove(BackupPath());
            Fail(QString::fromUtf8(kOperationFailed).arg(-103), unattended);
            return -103;
        }
        if (refusal)
            return refusal();
        if (!dump.ok()) {
            m_sqlError = dump.cancelled ? QStringLiteral("Operacja przerwana przez użytkownika.") : dump.errors;
            // A dump that found no room (or passed the largest file allowed) names the folder, as the later
            // steps do, before the dump program's own words.
            for (const int error : {ENOSPC, EDQUOT, EFBIG}) {
                if (!dump.cancelled && dump.errors.contains(QString::fromLocal8Bit(std::strerror(error)))) {
                    m_sqlError = CVolumeArchive::WriteFailureText(QDir(WorkFolder()).absolutePath(), error) +
                                 QStringLiteral("\r\n") + dump.errors;
                    break;
                }
            }
            QFile::remove(BackupPath());
            Fail(QString::fromUtf8(kOperationFailed).arg(-106), unattended);
            return -106;
        }
        SetProgressPos(progress, 100);
        return int(std::min<qint64>(m_backupSizeKb, 0x7FFFFFFF));
    };
    result = run();
    connection.Close();
    if (result < 0) {
        m_log.WriteLine(QStringLiteral("Tworzenie archiwum bazy zakończone błędem!"));
        if (!m_sqlError.isEmpty())
            m_log.WriteLine(m_sqlError);
        if (unattended) {
            m_errorText += QStringLiteral("\r\n") + m_sqlError;
        } else if (!m_sqlError.isEmpty() && m_showSqlError)
            m_showSqlError(m_sqlError);
    } else {
        if (unattended)
            m_errorText.clear();
        m_log.WriteLine(QStringLiteral("Tworzenie archiwum bazy zakończone pomyślnie!"));
    }
    return result;
}

bool CArchiveDatabase::RecordHistory(const QString& type, const QString& file, QString* reason)
{
    QString why;
    const auto failed = [&](const QString& text) {
        m_log.WriteLine(QStringLiteral("Błąd zapisu historii archiwizacji: ") + text);
        if (reason)
            *reason = text;
        return false;
    };
    // The run's login may have outlived its first validity while the archive was packed and tested.
    if (m_runLogin && !m_runLogin->Extend(&why))
        m_log.WriteLine(QStringLiteral("Błąd zapisu historii archiwizacji: ") + why);
    CSQLConnection connection;
    connection.SetDSN(PgTools::ConnectionString(Target(m_params.databaseName), m_params.databaseName));
    // A login of the run takes none of the database's settings (read-only transactions, time-outs, a role).
    connection.SetOwnSettings(m_runLogin != nullptr);
    if (!connection.Open())
        return failed(connection.m_lastConnectMessage);
    if (!SetRunRole(connection)) {
        connection.Close();
        return failed(QStringLiteral("nie można działać jako ") + m_actAs);
    }
    const bool ok = Sql::Exec(&connection,
                              QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE, BH_FILE) "
                                             "VALUES (current_database(), localtimestamp, %1, %2)")
                                  .arg(Sql::QuoteLiteral(type), Sql::QuoteLiteral(file)),
                              &why);
    connection.Close();
    return ok || failed(why.trimmed());
}

namespace {
// What an unchecked or unrestorable archive means for the older ones, in the user's words.
const char* const kOlderKept = "starsze archiwa pozostają (nie zostaną usunięte, dopóki nie powstanie archiwum, "
                               "które program odtworzy)";

// The server's reason without what the driver adds around it (its state and code lines, its own closing words).
QString Readable(const QString& reason)
{
    QString text = reason;
    static const QRegularExpression driverTail(QStringLiteral("\\s*Error while executing the query\\s*-*\\s*"));
    static const QRegularExpression stateLine(QStringLiteral("\\s*Stan:\\s*[0-9A-Z]{5}\\s*(Kod:\\s*-?\\d+)?\\s*"));
    static const QRegularExpression label(QStringLiteral("Komunikat:\\s*|-{3,}"));
    text.replace(driverTail, QStringLiteral(" "));
    text.replace(stateLine, QStringLiteral(" "));
    text.replace(label, QString());
    return text.simplified();
}
} // namespace

QString CArchiveDatabase::UncheckedRestoreText(const QString& reason)
{
    return QStringLiteral("Archiwum zostało zapisane, ale nie sprawdzono, czy program je odtworzy, więc ") +
           QString::fromUtf8(kOlderKept) + QStringLiteral(": ") + Readable(reason);
}

QString CArchiveDatabase::NotRestoredText(const QString& reason)
{
    return QStringLiteral("Archiwum zostało zapisane, ale program go nie odtworzy, więc ") + QString::fromUtf8(kOlderKept) +
           QStringLiteral(": ") + reason.simplified();
}

int CArchiveDatabase::RunQuickArchive(QString& report, bool unattended, IArchiveProgress* backupBar,
                                      IArchiveProgress* packBar, IArchiveProgress* testBar)
{
    m_failedStep = 0;
    m_restoreRefuses = false;
    m_archivePath.clear();
    m_stepTimes.clear();
    // Every step's time goes to the log, the whole run's last: the steps one after another add up to it.
    QElapsedTimer whole;
    whole.start();
    QElapsedTimer stepTimer;
    stepTimer.start();
    // The login made for this run goes when the run ends; the steps' times go to the log.
    struct EndRun {
        CArchiveDatabase& run;
        ~EndRun()
        {
            QStringList times;
            for (const auto& [name, ms] : std::as_const(run.m_stepTimes))
                times << QStringLiteral("%1 %2 s").arg(name, QString::number(ms / 1000.0, 'f', 2));
            if (!times.isEmpty())
                run.m_log.WriteLine(QStringLiteral("Czasy kroków archiwizacji: ") + times.join(QStringLiteral(", ")));
            QString error;
            if (run.m_runLogin && !run.m_runLogin->Drop(&error))
                run.m_log.WriteLine(QStringLiteral("Nie usunięto użytkownika '%1': %2").arg(run.m_runLogin->User(), error));
            run.m_runLogin.reset();
            run.m_actAs.clear();
        }
    } endRun{*this};
    m_engine.SetVersions(200, m_params.programVersion, m_params.schemaVersion);
    const QString target = Folder(m_params.fastPath);
    auto fail = [&](int step, int code, const QString& text) {
        m_failedStep = step;
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
        return code;
    };

    // 0. A work folder of this run's own, inside the working folder's TEMP: the dump and the test's copy
    //    lie there under names that no other run (a job, a copy of the program) uses at the same time.
    //    It is held for as long as the run lasts; what runs that were killed left there goes first.
    int folderError = 0;
    if (!MakeFolder(m_params.tempFolder, folderError)) {
        return fail(0, QuickNoFolder, QStringLiteral("Nie można utworzyć folderu roboczego archiwizacji w %1: %2")
                                          .arg(m_params.tempFolder, QString::fromLocal8Bit(std::strerror(folderError))));
    }
    const QString runPrefix = QStringLiteral("archiwizacja-") + m_params.databaseName + QLatin1Char('-');
    SweepLeftovers(Folder(m_params.tempFolder), runPrefix, true, m_log);
    RunClaim runFolder;
    if (!runFolder.Make(Folder(m_params.tempFolder) + runPrefix + QStringLiteral("XXXXXX"), true)) {
        const int error = errno;
        return fail(0, QuickNoFolder, QStringLiteral("Nie można utworzyć folderu roboczego archiwizacji w %1: %2")
                                          .arg(m_params.tempFolder, QString::fromLocal8Bit(std::strerror(error))));
    }
    // The engine's work folder is the run's while it runs (BackupPath() lies there), and the run's folder
    // goes with everything in it whichever way the run ends.
    struct EndWork {
        CArchiveDatabase& run;
        QString folder;
        ~EndWork()
        {
            QDir(folder).removeRecursively();
            run.m_engine.SetWorkFolder(Folder(run.m_params.tempFolder));
        }
    } endWork{*this, runFolder.Path()};
    m_engine.SetWorkFolder(Folder(runFolder.Path()));

    // What the run writes besides the archive goes whichever way the run ends: the packed copy under its
    // work name, its masked copy and the decoded copy of the test. (The read-back of the dump is joined
    // before, being declared after this.)
    QStringList leftovers;
    struct RemoveAtEnd {
        QStringList& files;
        ~RemoveAtEnd()
        {
            for (const QString& file : std::as_const(files))
                if (!file.isEmpty())
                    QFile::remove(file);
        }
    } removeAtEnd{leftovers};
    // A step that could not write says where and why (a full disk above all).
    const auto writeFailed = [&](int step, int code, const QString& text, const CVolumeArchive& engine) {
        return fail(step, code,
                    text + QLatin1Char(' ') +
                        CVolumeArchive::WriteFailureText(QFileInfo(engine.m_writeErrorFile).absolutePath(), engine.m_writeError));
    };

    // 1. The target folder, created when missing, and a name of this run's own in it, held for as long as
    //    the run lasts: the packed copy and its copies are that name followed by ".pack" (another run may
    //    pack into the same folder at the same time). What killed runs of this library left there goes
    //    first. A folder that takes no file is named with the system's reason before the database is dumped.
    if (target.isEmpty() || !MakeFolder(target, folderError)) {
        const QString text = QStringLiteral("Nie znaleziono katalogu '%1'!").arg(m_params.fastPath) +
                             (target.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(folderError)));
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
        return QuickNoFolder;
    }
    const QString claimPrefix = m_params.databaseName + QStringLiteral(".bak.zip.");
    SweepLeftovers(target, claimPrefix, false, m_log);
    RunClaim claim;
    if (!claim.Make(target + claimPrefix + QStringLiteral("XXXXXX"), false)) {
        const int error = errno;
        return fail(0, QuickNoFolder, CVolumeArchive::WriteFailureText(QDir(target).absolutePath(), error));
    }
    const QString zipPath = claim.Path() + QStringLiteral(".pack");
    const QString zipName = QFileInfo(zipPath).fileName();
    leftovers << claim.Path() << zipPath << zipPath + QStringLiteral(".tmp");

    // 2. The backup. The program's schema that the restore's check compares the dump with (2a) is built
    //    beside the dump when this run of the program has none for the server yet: by a run of its own,
    //    with the run's login or the administrator's stored for the archive runs, in the run's folder. The
    //    check then waits only for what is left of it; one that could not be built is tried again there.
    std::unique_ptr<CArchiveDatabase> builder;
    qint64 builtMs = -1;
    if (!ReferenceMade(m_params.dataSource)) {
        builder = std::make_unique<CArchiveDatabase>(m_params);
        builder->m_loginUser = m_params.sqlUser;
        builder->m_loginPassword = m_params.sqlPassword;
        builder->m_engine.SetWorkFolder(Folder(runFolder.Path()));
    }
    std::thread referenceBuilder;
    JoinAtEnd builderJoiner{referenceBuilder};
    if (builder)
        referenceBuilder = std::thread([b = builder.get(), &builtMs] {
            QElapsedTimer built;
            built.start();
            QList<ArchiveToc::Entry> reference;
            if (b->BuildReference(reference))
                builtMs = built.elapsed();
        });
    m_stepTimes.append({QStringLiteral("przygotowanie"), stepTimer.restart()});
    const int size = BackupDatabase(backupBar, unattended);
    m_stepTimes.append({QStringLiteral("kopia bazy (logowanie, zrzut i sprawdzenie razem)"), stepTimer.restart()});
    if (size < 0) {
        const QString text = QStringLiteral("Operacja tworzenia archiwum bazy danych nie powiodła się.");
        m_failedStep = 1;
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + m_errorText + QStringLiteral("\r\n") + text;
        return QuickBackupFailed;
    }

    // The dump is read back whole (every data block decompressed) from here on, while it is checked, packed
    // and the archive is tested; the archive's own test below proves that the archive holds exactly these bytes.
    // The read-back measures the data as the restore does before anything is written: an archive whose
    // data pass the restore's limit of the settings is one the restore refuses as long as they stay.
    QString verifyErrors;
    bool dumpWhole = false;
    bool overRestoreLimit = false;
    const qint64 restoreLimitMb = RestoreDataLimitMb();
    qint64 readBackMs = 0;
    std::thread verifier([&] {
        QElapsedTimer readBack;
        readBack.start();
        const PgTools::Result measured = PgTools::MeasureContents(BackupPath(), restoreLimitMb * 1024 * 1024, m_cancel);
        overRestoreLimit = measured.overLimit;
        dumpWhole = measured.ok();
        verifyErrors = measured.errors;
        // Measuring stops at the limit (or never started): the dump is read back whole all the same.
        if (!dumpWhole && !measured.cancelled)
            dumpWhole = PgTools::Verify(BackupPath(), &verifyErrors, m_cancel);
        readBackMs = readBack.elapsed();
    });
    JoinAtEnd joiner{verifier};

    // 2a. A backup counts only when the program's own restore would take it: the dump is checked as the
    //     restore checks an archive before anything of it is written. One it would refuse makes no archive
    //     (it would stand as the newest and let older archives that restore be deleted): what keeps it from
    //     being restored is named, and what to do. A check that could not be made (a login that may make no
    //     logins or databases, as the restore's administrator does, a server or program that failed) leaves
    //     an archive that is not known to restore: it is made, but marked and reported as unchecked like a
    //     database whose consistency check could not run, so that no older archive is deleted for it.
    //     The check runs beside the packing, the checksum and the test, on a run of its own (the login
    //     this run connected with); its outcome is awaited before the dump is removed and the archive
    //     takes its name.
    if (m_cancel && m_cancel->load())
        return fail(1, QuickCancelled, QStringLiteral("Operacja przerwana przez użytkownika."));
    if (referenceBuilder.joinable())
        referenceBuilder.join();
    if (builtMs >= 0)
        m_stepTimes.append({QStringLiteral("schemat programu do porównania (równolegle)"), builtMs});
    CArchiveDatabase restoreCheck(m_params);
    restoreCheck.m_loginUser = m_loginUser;
    restoreCheck.m_loginPassword = m_loginPassword;
    restoreCheck.m_engine.SetWorkFolder(Folder(runFolder.Path()));
    int restorable = -1;
    qint64 restoreCheckMs = 0;
    std::thread restoreChecker([&, dump = BackupPath(), version = m_dumpedVersion] {
        QElapsedTimer checkTime;
        checkTime.start();
        restorable = restoreCheck.RestoreWouldTake(dump, version);
        restoreCheckMs = checkTime.elapsed();
    });
    JoinAtEnd restoreJoiner{restoreChecker};
    QString restoreUnchecked;
    // The check's outcome: a refused dump ends the run (QuickRestoreRefused), else what is not known is kept.
    const auto restoreChecked = [&]() -> bool {
        restoreChecker.join();
        m_stepTimes.append({QStringLiteral("sprawdzenie odtworzenia (równolegle)"), restoreCheckMs});
        if (restorable > 0) {
            m_sqlError = restoreCheck.m_sqlError;
            m_refused = true;
            QFile::remove(BackupPath());
            fail(1, QuickRestoreRefused,
                 QStringLiteral("Program nie odtworzyłby tej kopii bazy, więc archiwum nie zostało zapisane. %1\n"
                                "Usuń z bazy wymienione obiekty, których nie tworzy program (albo przywróć brakujące "
                                "obiekty programu), i wykonaj archiwizację ponownie; w razie wątpliwości skontaktuj się z serwisem.")
                     .arg(m_sqlError.trimmed()));
            return false;
        }
        if (restorable < 0)
            restoreUnchecked = UncheckedRestoreText(restoreCheck.m_sqlError);
        // The restore refuses a database that says no version (PARAM 11): one whose version the backup could
        // not read (the row gone since the program logged in) is not known to restore.
        else if (m_dumpedVersion < 0)
            restoreUnchecked = UncheckedRestoreText(QStringLiteral("nie odczytano wersji bazy (PARAM 11), bez której program nie odtworzy archiwum."));
        if (!restoreUnchecked.isEmpty())
            m_log.WriteLine(restoreUnchecked);
        return true;
    };

    // 3. Room for the archive. The packed copy (the dump stored as it is, with the zip's headers) and its
    //    masked copy lie side by side in the target folder, and so do later the archive and its decoded
    //    copy for the test; the test unpacks the dump once more beside the dump in the work folder, and
    //    leaves the system its reserve there (DiskSpace). Where both folders are on one disk, it takes all
    //    of that at once.
    const qint64 dumpKb = (QFileInfo(BackupPath()).size() + 1023) / 1024;
    const qint64 packedKb = dumpKb + 1;
    const qint64 unpackedKb = dumpKb + DiskSpace::kReserveBytes / 1024;
    const bool oneDisk = SameDisk(target, WorkFolder());
    const auto roomFor = [&](const QString& folder, qint64 required) {
        const qint64 freeKb = CVolumeArchive::GetFreeKilobytes(folder);
        if (freeKb < 0 || required <= freeKb)
            return true;
        const QString where = QDir(folder).absolutePath();
        m_log.WriteLine(QStringLiteral("Za mało miejsca na dysku - wymagane: %1 kb, jest %2 kb (folder %3).")
                            .arg(QString::number(required), QString::number(freeKb), where));
        fail(2, QuickNoSpace,
             QStringLiteral("Za mało miejsca na dysku żeby wykonać kopię zapasową bazy danych!\n\n"
                            "Wymagane miejsce: %1 kb\nWolne miejsce:    %2 kb\nFolder:           %3")
                 .arg(QString::number(required), QString::number(freeKb), where));
        return false;
    };
    if (!roomFor(target, 2 * packedKb + (oneDisk ? unpackedKb : 0)) || (!oneDisk && !roomFor(WorkFolder(), unpackedKb)))
        return QuickNoSpace;
    if (m_cancel && m_cancel->load())
        return fail(2, QuickCancelled, QStringLiteral("Operacja przerwana przez użytkownika."));

    m_stepTimes.append({QStringLiteral("miejsce na dysku"), stepTimer.restart()});

    // 4. Packing. The dump is compressed by pg_dump already: it is stored in the zip as it is (deflating it
    //    again gains about a tenth of its size and costs a third of the dump's own time).
    int packed = -1;
    QString packError;
    try {
        packed = m_engine.Pack(BackupPath(), target, zipName, packBar, 0);
    } catch (const ArchiveFileException& e) {
        packError = QString::fromStdString(e.what());
    }
    if (packed != 0) {
        if (m_engine.m_writeError != 0)
            return writeFailed(2, QuickPackFailed, QStringLiteral("Operacja pakowania bazy nie powiodła się."), m_engine);
        if (!packError.isEmpty())
            return fail(2, QuickPackFailed,
                        QStringLiteral("Operacja kompresji bazy nie powiodła się!\r\nSzczegółowy opis błędu:\r\n%1").arg(packError));
        return fail(2, QuickPackFailed, QStringLiteral("Operacja pakowania bazy nie powiodła się."));
    }

    m_stepTimes.append({QStringLiteral("pakowanie"), stepTimer.restart()});

    // 5. Masking, which gives the checksum of the stored bytes.
    quint32 crc = 0;
    if (m_engine.MaskCopy(zipPath, QString(), crc, testBar) != 0) {
        if (m_engine.m_writeError != 0)
            return writeFailed(3, QuickMaskFailed, QStringLiteral("Operacja weryfikacji spakowanego pliku nie powiodła się."),
                               m_engine);
        return fail(3, QuickMaskFailed, QStringLiteral("Operacja weryfikacji spakowanego pliku nie powiodła się."));
    }

    m_stepTimes.append({QStringLiteral("suma kontrolna"), stepTimer.restart()});

    // 6. The masked copy read back under its work name: its stored checksum, its zip entry and the dump
    //    inside it must be whole. A failed test removes only this run's own files.
    const auto testFailed = [&](const QString& why) {
        if (!why.isEmpty())
            m_log.WriteLine(why);
        return fail(3, QuickTestFailed, QStringLiteral("Test zapisanego archiwum nie powiódł się. Archiwum zostało usunięte."));
    };
    // A test that could not write its copies says so: the archive may be whole, but it is not tested.
    const auto testNotWritten = [&](const CVolumeArchive& engine) {
        return writeFailed(3, QuickTestFailed,
                           QStringLiteral("Test zapisanego archiwum nie powiódł się. Archiwum zostało usunięte."), engine);
    };
    // Decoding gives the checksum of the stored bytes, which must be the one of the masking.
    quint32 stored = 0;
    // The decoded copy (private, like every archive file) lives only for the test.
    const QString decoded = zipPath + QStringLiteral(".test.zip");
    leftovers << decoded;
    {
        CVolumeArchive reader(m_params);
        reader.m_notify = m_engine.m_notify;
        if (reader.MaskCopy(zipPath, QStringLiteral(".test.zip"), stored, nullptr) != 0 || stored != crc) {
            if (reader.m_writeError != 0)
                return testNotWritten(reader);
            return testFailed(QStringLiteral("Suma kontrolna zapisanego pliku nie zgadza się z jego nazwą."));
        }
        int unpacked = 0;
        const QString testFolder = WorkFolder() + QStringLiteral("test/");
        QDir().mkpath(testFolder);
        try {
            unpacked = reader.Unpack(testFolder, decoded, nullptr);
        } catch (const ArchiveFileException& e) {
            unpacked = 0;
            m_log.WriteLine(QString::fromStdString(e.what()));
        }
        QFile::remove(decoded);
        if (unpacked != 1) {
            if (reader.m_writeError != 0)
                return testNotWritten(reader);
            return testFailed(QStringLiteral("Dekompresja archiwum nie udała się."));
        }
        // The zip entry's own checksum was checked as it was read: the unpacked file is the dump, which
        // must have been read back whole.
        const bool same = SameContent(reader.m_unpackedPath, BackupPath());
        QDir(testFolder).removeRecursively();
        if (!same)
            return testFailed(QStringLiteral("Rozpakowany plik różni się od kopii bazy."));
        verifier.join();
        // The read-back ran beside the packing, the checksum and the test.
        m_stepTimes.append({QStringLiteral("odczyt kontrolny (równolegle)"), readBackMs});
        if (!restoreChecked())
            return QuickRestoreRefused;
        if (!dumpWhole)
            return testFailed(verifyErrors);
        QFile::remove(BackupPath());
    }
    if (testBar)
        testBar->SetPos(0x7FFF);
    m_stepTimes.append({QStringLiteral("test"), stepTimer.restart()});

    // 7. The name carries the schema version and the checksum. It is taken without replacing a file that
    //    has it already: another run may have made an archive of the same bytes (a dump of the same second)
    //    at the same time, or earlier. That archive stays and stands for this run's. A database that could
    //    not be checked is marked beside the archive before the archive has its name, so that no archive
    //    is ever seen without its mark; a mark that is there already stays.
    const QString name = CVolumeArchive::QuickArchiveName(m_params.archivePrefix,
                                                          QString::number(m_params.schemaVersion).left(3), crc);
    const QString finalPath = target + name;
    // What keeps the program's restore from taking the archive besides its contents: the archive is made
    // (it holds the data), but it is no good archive.
    QStringList notRestored;
    if (!m_loginRefusal.isEmpty())
        notRestored << m_loginRefusal + QStringLiteral(" Nadaj programowi jego własny login bez uprawnień administratora serwera "
                                                       "(program instalacyjny) i wykonaj archiwizację ponownie.");
    if (m_keysChecked && !m_brokenKeys.isEmpty())
        notRestored << QStringLiteral("dane bazy naruszają klucze obce, których odtwarzanie wymaga (") +
                           m_brokenKeys.join(QStringLiteral("; ")) +
                           QStringLiteral("). Popraw albo usuń te wiersze (w razie wątpliwości skontaktuj się z serwisem) i wykonaj "
                                          "archiwizację ponownie.");
    else if (!m_keysChecked && restoreUnchecked.isEmpty())
        restoreUnchecked = UncheckedRestoreText(QStringLiteral("nie sprawdzono kluczy obcych: ") + m_brokenKeys.join(QLatin1Char(' ')));
    const bool checked = m_checkResult == CDatabaseCheck::Consistent && restoreUnchecked.isEmpty() && !overRestoreLimit &&
                         notRestored.isEmpty();
    m_restoreRefuses = overRestoreLimit || !notRestored.isEmpty();
    // What the mark, the log and the report say: each check that could not run, with its reason.
    QStringList uncheckedWhy;
    if (m_checkResult != CDatabaseCheck::Consistent)
        uncheckedWhy << QStringLiteral("Kopia bazy została zapisana, ale baza nie została sprawdzona przed jej wykonaniem "
                                       "(nie można przeprowadzić sprawdzenia bazy): ") +
                            m_checkReport;
    if (!restoreUnchecked.isEmpty())
        uncheckedWhy << restoreUnchecked;
    if (!notRestored.isEmpty())
        uncheckedWhy << NotRestoredText(notRestored.join(QLatin1Char(' ')));
    if (overRestoreLimit)
        uncheckedWhy << NotRestoredText(RestoreLimitText(restoreLimitMb) + QStringLiteral("; zwiększ to ustawienie."));
    bool markMade = false;
    if (!checked) {
        const int fd = ::open(QFile::encodeName(UncheckedMarkPath(finalPath)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        int markError = fd < 0 ? errno : 0;
        if (fd >= 0) {
            const QByteArray text = uncheckedWhy.join(QLatin1Char('\n')).toUtf8();
            markMade = ::write(fd, text.constData(), size_t(text.size())) == text.size();
            markError = markMade ? 0 : (errno != 0 ? errno : EIO);
            ::close(fd);
            if (!markMade)
                ::unlink(QFile::encodeName(UncheckedMarkPath(finalPath)).constData());
        }
        if (!markMade && markError != EEXIST) {
            return fail(3, QuickRenameFailed,
                        QStringLiteral("Nie można zapisać znacznika niesprawdzonej bazy %1: %2")
                            .arg(UncheckedMarkPath(finalPath), QString::fromLocal8Bit(std::strerror(markError))));
        }
    }
    bool existing = false;
    int renameError = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (PrivateFiles::RenameWithoutReplacing(zipPath, finalPath)) {
            renameError = 0;
            break;
        }
        renameError = errno;
        if (renameError != EEXIST)
            break;
        // Only a plain file stands for this run's archive: a link under the name is no archive of the
        // folder, whatever it points to.
        struct stat there {};
        if (::lstat(QFile::encodeName(finalPath).constData(), &there) == 0 && S_ISREG(there.st_mode) &&
            SameContent(zipPath, finalPath)) {
            existing = true;
            break;
        }
        // Another file under the name: an archive removed meanwhile lets the name be tried again.
        if (QFileInfo::exists(finalPath))
            break;
    }
    if (renameError != 0 && !existing) {
        if (markMade)
            QFile::remove(UncheckedMarkPath(finalPath));
        if (renameError == EEXIST)
            return fail(3, QuickRenameFailed,
                        QStringLiteral("W katalogu \"%1\" jest już inny plik o nazwie \"%2\": pozostawiono go, a nowe archiwum "
                                       "zostało usunięte.")
                            .arg(target, name));
        return fail(3, QuickRenameFailed,
                    QStringLiteral("Operacja zmiany nazwy pliku (z:\"%1\" na: \"%2\", w katalogu \"%3\" nie "
                                   "powiodła się. ")
                            .arg(zipName, name, target) +
                        QString::fromLocal8Bit(std::strerror(renameError)));
    }
    // A checked run whose own archive took the name: a mark left by an earlier archive of the same bytes
    // (removed since) does not stand for it.
    if (checked && !existing)
        QFile::remove(UncheckedMarkPath(finalPath));
    if (existing) {
        const QString text = QStringLiteral("Archiwum o tej samej zawartości już istnieje: %1 - zostało zachowane.").arg(name);
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n ") + text;
    }
    m_archivePath = finalPath;

    // 8. The backup is recorded in the database it describes, when its archive is there; one of a database
    //    that could not be checked says so in the history, beside the archive and in the report.
    if (!QFileInfo::exists(finalPath))
        return fail(3, QuickRenameFailed, QStringLiteral("Archiwum %1 zniknęło z katalogu \"%2\".").arg(name, target));
    // A backup the database does not know of is no success: the archive stays, and the server's reason is told.
    QString historyError;
    if (!RecordHistory(QStringLiteral("D"), checked ? name : name + QString::fromUtf8(kUncheckedSuffix), &historyError))
        return fail(3, QuickHistoryFailed,
                    QStringLiteral("Nie udało się zapisać archiwizacji w historii bazy danych (BACKUP_HISTORY): %1 "
                                   "Plik archiwum %2 został zapisany i pozostaje w katalogu \"%3\".")
                        .arg(historyError.isEmpty() ? QStringLiteral("nieznany błąd.")
                                                    : historyError.simplified(),
                             name, target));
    m_stepTimes.append({QStringLiteral("nazwa i historia"), stepTimer.restart()});
    m_stepTimes.append({QStringLiteral("razem"), whole.elapsed()});
    if (!checked) {
        // The window shows the report's last line: both reasons stand on it.
        const QString text = uncheckedWhy.join(QLatin1Char(' '));
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n ") + text;
        return QuickUnchecked;
    }
    report += QStringLiteral("\r\n Operacja składowania bazy przebiegła pomyślnie!");
    return QuickOk;
}

QString CArchiveDatabase::DeleteOldQuickArchives(const QString& date, bool* succeeded)
{
    const QString folder = Folder(m_params.fastPath);
    QString report = QStringLiteral("Rozpoczęto usunięcie plików po ścieżce: ") + folder;
    int count = 0;
    bool ok = true;
    const auto result = [&] {
        if (succeeded)
            *succeeded = ok;
        return QStringLiteral("%1\r\nUsunięto plików: %2").arg(report, QString::number(count));
    };
    const auto failed = [&](const QString& text) {
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
        ok = false;
        return result();
    };
    const bool all = date == QLatin1String("*");
    if (!all && !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        return failed(QStringLiteral("Nieprawidłowa data: '%1' (wymagany format rrrr-mm-dd albo *).").arg(date));
    if (m_params.databaseName.isEmpty())
        return failed(QStringLiteral("Nie podano bazy, której archiwa mają zostać usunięte."));
    const QFileInfo where(folder);
    if (folder.isEmpty() || !where.isDir())
        return failed(QStringLiteral("Nie znaleziono katalogu '%1'!").arg(m_params.fastPath));
    if (!where.isReadable())
        return failed(QStringLiteral("Nie można odczytać katalogu '%1'!").arg(m_params.fastPath));
    const QString pattern = m_params.archivePrefix + QString::number(m_params.schemaVersion) + QStringLiteral("????????.bkc");
    // Only this library's archives: each tells its library in its zip entry, read without unpacking it.
    // Another library's archives in the same folder are no concern of this run; an archive whose library
    // cannot be told is left alone and named. So is a link under an archive's name: it is no archive of
    // the folder (what it points to may lie anywhere), neither to be deleted nor to stand as the newest.
    QFileInfoList files;
    QStringList others;
    for (const QFileInfo& file : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Time)) {
        if (file.isSymLink()) {
            const QString text = QStringLiteral("%1: dowiązanie, a nie plik archiwum - pozostawiony.").arg(file.fileName());
            m_log.WriteLine(text);
            report += QStringLiteral("\r\n") + text;
            continue;
        }
        const QString library = QuickArchiveFiles::Library(file.absoluteFilePath());
        // Deleted meanwhile (another run of the job): nothing to tell.
        if (library.isEmpty() && !QFileInfo::exists(file.absoluteFilePath()))
            continue;
        if (library == m_params.databaseName) {
            files << file;
        } else if (!library.isEmpty()) {
            others << QStringLiteral("%1 (baza %2)").arg(file.fileName(), library);
        } else {
            const QString text = QStringLiteral("%1: nie można ustalić bazy, której kopię zawiera - pozostawiony.").arg(file.fileName());
            m_log.WriteLine(text);
            report += QStringLiteral("\r\n") + text;
        }
    }
    // The archives of other libraries stay and are named: a run that deletes nothing says why.
    if (!others.isEmpty()) {
        const QString text = QStringLiteral("Pozostawiono archiwa innych baz (usuwane są tylko archiwa bazy '%1', inną bazę "
                                            "wskazuje parametr -DB): %2.")
                                 .arg(m_params.databaseName, others.join(QStringLiteral(", ")));
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
    }
    // The newest archive is never deleted: a run with a wrong date cannot leave the library without one.
    // Nor is any other while the newest cannot stand in for them: damaged since it was written, or made of
    // a database that could not be checked.
    if (!files.isEmpty()) {
        const QFileInfo newest = files.takeFirst();
        quint32 expected = 0, actual = 0;
        QString why;
        if (QFileInfo::exists(UncheckedMarkPath(newest.absoluteFilePath())))
            why = QStringLiteral("baza nie została sprawdzona przed jego wykonaniem");
        else if (!CVolumeArchive::ParseQuickArchiveName(newest.fileName(), nullptr, &expected) ||
                 CVolumeArchive::FileCrc32(newest.absoluteFilePath(), actual, nullptr) != 0 || actual != expected)
            why = QStringLiteral("suma kontrolna pliku nie zgadza się z jego nazwą");
        if (!why.isEmpty() && !files.isEmpty())
            return failed(QStringLiteral("Najnowsze archiwum %1 nie może zastąpić starszych (%2): nie usunięto żadnego pliku.")
                              .arg(newest.fileName(), why));
    }
    for (const QFileInfo& file : std::as_const(files)) {
        const QString day = file.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        if (!all && day > date)
            continue;
        if (m_beforeDelete)
            m_beforeDelete(file.absoluteFilePath());
        if (::unlink(QFile::encodeName(file.absoluteFilePath()).constData()) == 0) {
            QFile::remove(UncheckedMarkPath(file.absoluteFilePath()));
            report += QStringLiteral("\r\n") + QStringLiteral("%1: usunięty...").arg(file.fileName());
            ++count;
        } else if (errno == ENOENT) {
            // Another run of the job (or someone else) deleted it first: it is gone, as this run wants.
            QFile::remove(UncheckedMarkPath(file.absoluteFilePath()));
            report += QStringLiteral("\r\n") + QStringLiteral("%1: usunięty już wcześniej (przez inne uruchomienie)...").arg(file.fileName());
        } else {
            const QString text = QStringLiteral("%1: błąd usunięcia...\r\nBłąd: %2")
                                     .arg(file.fileName(), QString::fromLocal8Bit(std::strerror(errno)));
            report += QStringLiteral("\r\n") + text;
            m_log.WriteLine(text);
            ok = false;
        }
    }
    return result();
}

QString CArchiveDatabase::UncheckedMarkPath(const QString& archivePath)
{
    return archivePath + QStringLiteral(".niesprawdzona");
}

int CArchiveDatabase::DeleteFiles(const QString& folder, const QString& pattern)
{
    int count = 0;
    QDir dir(folder);
    for (const QString& name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
        count += QFile::remove(dir.filePath(name)) ? 1 : -1;
    return count;
}

void CArchiveDatabase::CleanTempFiles()
{
    m_log.WriteLine(QStringLiteral("Czyszczenie plików tymczasowych."));
    const QString folder = WorkFolder();
    const bool main = m_params.appName == QLatin1String("VEYLumetra");
    DeleteFiles(folder, main ? QStringLiteral("v???") : QStringLiteral("c???"));
    DeleteFiles(folder, main ? QStringLiteral("vv???") : QStringLiteral("cc???"));
    if (!m_params.databaseName.isEmpty()) {
        RemoveNamed(folder, m_params.databaseName + QStringLiteral(".bak"));
        RemoveNamed(folder, m_params.databaseName + QStringLiteral(".bak.zip"));
    }
}
