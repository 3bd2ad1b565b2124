// The restore of a backup: pg_restore into a new database beside the one in use, checked, then put in
// its place. The database in use is replaced only by a complete restore, and only when nobody else
// works on it; a failure at any step leaves it as it was.
#include "CArchiveDatabase.h"

#include "db/AppContext.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kFailedCode = "operacja nie powiodła się! (kod: %1)";

void SetPos(IArchiveProgress* progress, int pos)
{
    if (progress)
        progress->SetPos(pos);
}

// Other sessions on the database (this process's own are closed before the count).
const char* const kSessionsSql = "SELECT count(*) FROM pg_stat_activity WHERE datname = %1 AND pid <> pg_backend_pid()";

} // namespace

bool CArchiveDatabase::ReplaceDatabase(CSQLConnection& admin, const QString& fresh)
{
    const QString d = m_params.databaseName;
    const QString old = (d.left(40) + QStringLiteral("_przed_odtw_") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss")));
    int exists = 0;
    if (!Sql::ScalarInt(&admin, QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = %1").arg(Sql::QuoteLiteral(d)),
                        exists, nullptr, &m_sqlError))
        return false;
    if (exists > 0) {
        // New sessions are refused while the database is swapped; nobody may be left on it.
        QString sql = QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(QuoteIdentifier(d));
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError))
            return false;
        int sessions = 0;
        if (!Sql::ScalarInt(&admin, QString::fromLatin1(kSessionsSql).arg(Sql::QuoteLiteral(d)), sessions, nullptr, &m_sqlError) ||
            sessions > 0) {
            if (sessions > 0)
                m_databaseInUse = true;
            (void)Sql::Exec(&admin, QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QuoteIdentifier(d)));
            m_log.WriteLine(QStringLiteral("Błąd ustawiania trybu single-user."));
            return false;
        }
        sql = QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdentifier(d), QuoteIdentifier(old));
        LogSql(sql);
        if (!Sql::Exec(&admin, sql, &m_sqlError)) {
            (void)Sql::Exec(&admin, QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QuoteIdentifier(d)));
            return false;
        }
    }
    QString sql = QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdentifier(fresh), QuoteIdentifier(d));
    LogSql(sql);
    if (!Sql::Exec(&admin, sql, &m_sqlError)) {
        if (exists > 0) {
            // The old database goes back to its name and opens again.
            (void)Sql::Exec(&admin, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(QuoteIdentifier(old), QuoteIdentifier(d)));
            (void)Sql::Exec(&admin, QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(QuoteIdentifier(d)));
        }
        return false;
    }
    if (exists > 0) {
        sql = QStringLiteral("DROP DATABASE %1").arg(QuoteIdentifier(old));
        LogSql(sql);
        QString error;
        if (!Sql::Exec(&admin, sql, &error))
            m_log.WriteLine(QStringLiteral("Nie usunięto poprzedniej bazy '%1': %2").arg(old, error));
    }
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
    m_databaseInUse = false;
    const QString d = m_params.databaseName;
    const QString fresh = d.left(48) + QStringLiteral("_odtwarzanie");
    bool freshMade = false;
    CSQLConnection admin;
    int result = 1;

    auto dropFresh = [&] {
        if (freshMade && admin.IsConnected()) {
            const QString sql = QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteIdentifier(fresh));
            LogSql(sql);
            (void)Sql::Exec(&admin, sql);
        }
    };

    auto run = [&]() -> int {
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
        SetPos(progress, 20);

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
        SetPos(progress, 30);

        // 3. The program's login, which gets its rights on the restored database.
        const QString login = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"));
        if (login.isEmpty()) {
            m_sqlError = QStringLiteral("Brak nazwy użytkownika programu (VEYLumetra.ini, [MSSQL] UserName).");
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107));
            return -107;
        }

        // 4. A new database with the settings of the one it replaces.
        QList<QStringList> rows;
        if (!Sql::Rows(&admin,
                       QStringLiteral("SELECT datcollate, datctype, datlocprovider, coalesce(daticulocale, ''), "
                                      "pg_get_userbyid(datdba) FROM pg_database WHERE datname = %1")
                           .arg(Sql::QuoteLiteral(d)),
                       rows, &m_sqlError))
            return -106;
        (void)Sql::Exec(&admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(QuoteIdentifier(fresh)));
        QString create = QStringLiteral("CREATE DATABASE %1 WITH TEMPLATE template0 ENCODING 'UTF8'").arg(QuoteIdentifier(fresh));
        if (!rows.isEmpty()) {
            const QStringList& r = rows.first();
            create += QStringLiteral(" LC_COLLATE %1 LC_CTYPE %2").arg(Sql::QuoteLiteral(r[0]), Sql::QuoteLiteral(r[1]));
            if (r[2] == QLatin1String("i"))
                create += QStringLiteral(" LOCALE_PROVIDER icu ICU_LOCALE %1").arg(Sql::QuoteLiteral(r[3]));
            create += QStringLiteral(" OWNER %1").arg(QuoteIdentifier(r[4]));
        } else {
            create += QStringLiteral(" LOCALE_PROVIDER icu ICU_LOCALE 'pl-PL' LOCALE 'C.UTF-8'");
        }
        LogSql(create);
        if (!Sql::Exec(&admin, create, &m_sqlError)) {
            m_log.WriteLine(QStringLiteral("operacja nie powiodła się!"));
            return -106;
        }
        freshMade = true;
        SetPos(progress, 35);

        // 5. The restore itself.
        m_log.WriteLine(QStringLiteral("SQL: pg_restore --exit-on-error --single-transaction --dbname ") + fresh +
                        QStringLiteral(" '") + backupPath + QLatin1Char('\''));
        QElapsedTimer timer;
        timer.start();
        const PgTools::Result restored = PgTools::Restore(Target(fresh), backupPath, fresh, m_cancel, [&] {
            SetPos(progress, int(std::min<qint64>(60, 35 + timer.elapsed() / 2000)));
        });
        if (!restored.ok()) {
            m_sqlError = restored.cancelled ? QStringLiteral("Operacja przerwana przez użytkownika.") : restored.errors;
            m_log.WriteLine(QStringLiteral("operacja nie powiodła się!"));
            return -102;
        }
        SetPos(progress, 65);

        // 6. The restored database checked, tidied and opened to the program's logins.
        {
            CSQLConnection restoredDb;
            restoredDb.SetDSN(PgTools::ConnectionString(Target(fresh), fresh));
            if (!restoredDb.Open()) {
                m_sqlError = restoredDb.m_lastConnectMessage;
                return -91;
            }
            int version = 0;
            bool noRow = false;
            if (!Sql::ScalarInt(&restoredDb, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"), version, &noRow,
                                &m_sqlError) ||
                noRow) {
                if (noRow)
                    m_sqlError = QStringLiteral("Odtworzona baza nie zawiera wersji bazy (PARAM 11).");
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-103));
                return -103;
            }
            SetPos(progress, 75);
            // Tables the program's statements leave behind are not carried over.
            const QString dropTemp = QStringLiteral(
                "DO $$DECLARE t record; BEGIN FOR t IN SELECT schemaname, tablename FROM pg_tables "
                "WHERE tablename LIKE 'opis\\_temp\\_%' LOOP EXECUTE format('DROP TABLE %I.%I', t.schemaname, t.tablename); "
                "END LOOP; END$$");
            LogSql(dropTemp);
            QString error;
            if (!Sql::Exec(&restoredDb, dropTemp, &error))
                m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-107) + QLatin1Char(' ') + error);
            (void)Sql::Exec(&restoredDb,
                            QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE, BH_FILE) VALUES "
                                           "(%1, localtimestamp, 'R', %2)")
                                .arg(Sql::QuoteLiteral(d), Sql::QuoteLiteral(QFileInfo(backupPath).fileName())));
            restoredDb.Close();
        }
        for (const QString& role : {login, m_params.webCatalogueName}) {
            int roleExists = 0;
            if (!Sql::ScalarInt(&admin, QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = %1").arg(Sql::QuoteLiteral(role)),
                                roleExists, nullptr, &m_sqlError))
                return -107;
            if (roleExists == 0) {
                if (role == login) {
                    m_sqlError = QStringLiteral("Użytkownik programu '%1' nie istnieje na serwerze.").arg(login);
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
        }
        SetPos(progress, 85);

        // 7. The new database takes the place of the old one.
        if (!ReplaceDatabase(admin, fresh)) {
            if (m_databaseInUse)
                return -101;
            m_log.WriteLine(QString::fromUtf8(kFailedCode).arg(-110));
            return -110;
        }
        freshMade = false;
        m_log.WriteLine(QStringLiteral("Przełączono bazę w tryb multi-user."));
        SetPos(progress, 95);

        // 8. The restored database under its own name, with the same login.
        CSQLConnection again;
        again.SetDSN(PgTools::ConnectionString(Target(d), d));
        if (!again.Open()) {
            const QString text = QStringLiteral("Nie można uzyskać połączenia do zaimportowanej bazy '%1'!").arg(m_params.dataSource);
            m_notify(text, Vey::MB_OK | Vey::MB_ICONERROR);
            m_log.WriteLine(text);
            m_sqlError = again.m_lastConnectMessage;
            return -91;
        }
        again.Close();
        SetPos(progress, 100);
        m_log.WriteLine(QStringLiteral("Import bazy zakończony pomyślnie!"));
        return 1;
    };
    result = run();
    if (result < 0) {
        dropFresh();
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
    const int imported = RestoreDatabaseFromBackup(m_engine.m_unpackedPath, importBar);
    QFile::remove(m_engine.m_unpackedPath);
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
