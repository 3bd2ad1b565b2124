// The backup step, the quick archive with its test, and the deletion of old quick archives.
#include "CArchiveDatabase.h"

#include "db/AppContext.h"
#include "db/CDatabaseCheck.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "db/VeySecret.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <thread>

#include <cerrno>
#include <cstring>

namespace {

const char* const kOperationFailed = "operacja nie powiodła się! (kod: %1)";

void SetPos(IArchiveProgress* progress, int pos)
{
    if (progress)
        progress->SetPos(pos);
}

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
    return PgTools::FromDataSource(m_params.dataSource, database, m_user, m_password);
}

int CArchiveDatabase::TryLogin(CSQLConnection& connection, const QString& database, const QString& user,
                               const QString& password)
{
    connection.Close();
    m_user = user;
    m_password = password;
    connection.SetDSN(PgTools::ConnectionString(Target(database), database));
    connection.SetDatabase(database);
    return connection.Open() ? 1 : 0;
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

CDatabaseCheck::Result CArchiveDatabase::CheckDatabase(CSQLConnection& connection, bool unattended)
{
    // The check's functions come with the amcheck extension; one this run adds goes again, so that the
    // backup does not carry it.
    auto checkOn = [this](CSQLConnection& c, QString& report) {
        int had = 0;
        (void)Sql::ScalarInt(&c, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'"), had);
        const CDatabaseCheck::Result r = CDatabaseCheck::Run(&c, report);
        int has = 0;
        if (had == 0 && Sql::ScalarInt(&c, QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'amcheck'"), has)
            && has > 0)
            (void)Sql::Exec(&c, QStringLiteral("DROP EXTENSION amcheck"));
        return r;
    };
    QString report;
    CDatabaseCheck::Result result = checkOn(connection, report);
    if (result == CDatabaseCheck::CheckFailed && unattended) {
        // The program's login may not run the check: the administrator login of the settings may.
        QString user, password;
        LoadAdminLogin(user, password);
        if (!user.isEmpty() && user != m_user) {
            CSQLConnection admin;
            admin.SetDSN(PgTools::ConnectionString(PgTools::FromDataSource(m_params.dataSource, m_params.databaseName, user,
                                                                           password),
                                                   m_params.databaseName));
            if (admin.Open()) {
                result = checkOn(admin, report);
                admin.Close();
            }
        }
    }
    if (result == CDatabaseCheck::Corrupt) {
        m_sqlError = report;
    } else if (result == CDatabaseCheck::CheckFailed) {
        // A database that cannot be checked is still backed up (the restore rebuilds every index from the
        // table data); the log says why it was not checked.
        m_log.WriteLine(QStringLiteral("Nie można przeprowadzić sprawdzenia bazy: ") + report);
    }
    return result;
}

int CArchiveDatabase::BackupDatabase(IArchiveProgress* progress, bool unattended)
{
    if (progress)
        progress->SetRange(0, 100);
    m_log.WriteLine(QStringLiteral("Rozpoczęcie operacji archiwizacji danych z bazy."));
    m_sqlError.clear();
    if (unattended)
        m_errorText.clear();
    CSQLConnection connection;
    int result = 0;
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
        m_log.WriteLine(QStringLiteral("Uzyskano połączenie do bazy '") + m_params.dataSource + QStringLiteral("'."));
        SetPos(progress, 35);

        // The check: every index against its table and every table's pages (amcheck).
        LogSql(QStringLiteral("amcheck: bt_index_check, verify_heapam"));
        if (CheckDatabase(connection, unattended) == CDatabaseCheck::Corrupt) {
            Fail(QString::fromUtf8(kOperationFailed).arg(-103), unattended);
            return -103;
        }
        if (unattended) {
            const QString versionSql = QStringLiteral("SELECT par_int FROM param WHERE par_id = 11");
            LogSql(versionSql);
            int version = 0;
            bool noRow = false;
            if (!Sql::ScalarInt(&connection, versionSql, version, &noRow, &m_sqlError) || noRow) {
                Fail(QStringLiteral("operacja nie powiodła się! (kod: %1, %2)").arg(QString::number(-104), QString::number(1)), unattended);
                return -104;
            }
            if (version != m_params.schemaVersion) {
                Fail(QStringLiteral("nieprawidłowa wersja bazy: %1, wymagana wersja: %2").arg(QString::number(version), QString::number(m_params.schemaVersion)),
                     unattended);
                return -104;
            }
        }

        SetPos(progress, 60);
        m_log.WriteLine(QStringLiteral("SQL: check backup file size"));
        QString sizeText;
        bool noRow = false;
        if (!Sql::Scalar(&connection, QStringLiteral("SELECT pg_database_size(current_database()) / 1024"), sizeText, &noRow,
                         &m_sqlError) ||
            noRow) {
            Fail(QStringLiteral("operacja nie powiodła się! (kod: %1, %2)").arg(QString::number(-107), QString::number(1)), unattended);
            return -107;
        }
        m_backupSizeKb = sizeText.toLongLong();

        SetPos(progress, 65);
        QDir().mkpath(WorkFolder());
        const qint64 freeKb = CVolumeArchive::GetFreeKilobytes(WorkFolder());
        if (m_backupSizeKb > freeKb) {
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
        }
        connection.Close();

        DeleteFiles(WorkFolder(), m_params.databaseName + QStringLiteral(".bak"));
        const PgTarget target = Target(m_params.databaseName);
        m_log.WriteLine(QStringLiteral("SQL: pg_dump --format=custom --file '") + BackupPath() + QStringLiteral("' ") +
                        m_params.databaseName);
        QElapsedTimer timer;
        timer.start();
        const PgTools::Result dump = PgTools::Dump(target, BackupPath(), m_cancel, [&] {
            SetPos(progress, int(std::min<qint64>(99, 65 + timer.elapsed() / 2000)));
        });
        if (!dump.ok()) {
            m_sqlError = dump.cancelled ? QStringLiteral("Operacja przerwana przez użytkownika.") : dump.errors;
            QFile::remove(BackupPath());
            Fail(QString::fromUtf8(kOperationFailed).arg(-106), unattended);
            return -106;
        }
        SetPos(progress, 100);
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

bool CArchiveDatabase::RecordHistory(const QString& type, const QString& file)
{
    CSQLConnection connection;
    connection.SetDSN(PgTools::ConnectionString(Target(m_params.databaseName), m_params.databaseName));
    if (!connection.Open()) {
        m_log.WriteLine(QStringLiteral("Błąd zapisu historii archiwizacji: ") + connection.m_lastConnectMessage);
        return false;
    }
    QString error;
    const bool ok = Sql::Exec(&connection,
                              QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE, BH_FILE) "
                                             "VALUES (current_database(), localtimestamp, %1, %2)")
                                  .arg(Sql::QuoteLiteral(type), Sql::QuoteLiteral(file)),
                              &error);
    if (!ok)
        m_log.WriteLine(QStringLiteral("Błąd zapisu historii archiwizacji: ") + error);
    connection.Close();
    return ok;
}

int CArchiveDatabase::RunQuickArchive(QString& report, bool unattended, IArchiveProgress* backupBar,
                                      IArchiveProgress* packBar, IArchiveProgress* testBar)
{
    m_failedStep = 0;
    m_archivePath.clear();
    m_engine.SetVersions(200, m_params.programVersion, m_params.schemaVersion);
    m_engine.SetWorkFolder(Folder(m_params.tempFolder));
    QDir().mkpath(WorkFolder());
    const QString target = Folder(m_params.fastPath);
    auto fail = [&](int step, int code, const QString& text) {
        m_failedStep = step;
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
        return code;
    };

    // 1. The target folder, created when missing.
    if (target.isEmpty() || !QDir().mkpath(target)) {
        const QString text = QStringLiteral("Nie znaleziono katalogu '%1'!").arg(m_params.fastPath);
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + text;
        return QuickNoFolder;
    }

    // 2. The backup.
    const int size = BackupDatabase(backupBar, unattended);
    if (size < 0) {
        const QString text = QStringLiteral("Operacja tworzenia archiwum bazy danych nie powiodła się.");
        m_failedStep = 1;
        m_log.WriteLine(text);
        report += QStringLiteral("\r\n") + m_errorText + QStringLiteral("\r\n") + text;
        return QuickBackupFailed;
    }

    // 3. Room for the archive: the packed dump can be as large as the dump itself.
    const qint64 required = QFileInfo(BackupPath()).size() / 1024 + 1;
    const qint64 freeKb = CVolumeArchive::GetFreeKilobytes(target);
    if (required > freeKb) {
        m_log.WriteLine(QStringLiteral("Za mało miejsca na dysku - wymagane: %1 kb, jest %2 kb.").arg(QString::number(required), QString::number(freeKb)));
        return fail(2, QuickNoSpace,
                    QStringLiteral("Za mało miejsca na dysku żeby wykonać kopię zapasową bazy danych!\n\n"
                                   "Wymagane miejsce: %1 kb\nWolne miejsce:    %2 kb")
                        .arg(QString::number(required), QString::number(freeKb)));
    }
    if (m_cancel && m_cancel->load())
        return fail(2, QuickCancelled, QStringLiteral("Operacja przerwana przez użytkownika."));

    // The dump is read back whole (every data block decompressed) while it is packed; the archive's
    // own test below then proves that the archive holds exactly these bytes.
    QString verifyErrors;
    bool dumpWhole = false;
    std::thread verifier([&] { dumpWhole = PgTools::Verify(BackupPath(), &verifyErrors, m_cancel); });
    struct Joiner {
        std::thread& t;
        ~Joiner()
        {
            if (t.joinable())
                t.join();
        }
    } joiner{verifier};

    // 4. Packing. The dump is compressed by pg_dump already: it is stored in the zip as it is (deflating it
    //    again gains about a tenth of its size and costs a third of the dump's own time).
    const QString zipName = m_params.databaseName + QStringLiteral(".bak.zip");
    const QString zipPath = target + zipName;
    int packed = -1;
    QString packError;
    try {
        packed = m_engine.Pack(BackupPath(), target, zipName, packBar, 0);
    } catch (const ArchiveFileException& e) {
        packError = QString::fromStdString(e.what());
    }
    if (packed != 0) {
        QFile::remove(zipPath);
        if (!packError.isEmpty())
            return fail(2, QuickPackFailed,
                        QStringLiteral("Operacja kompresji bazy nie powiodła się!\r\nSzczegółowy opis błędu:\r\n%1").arg(packError));
        return fail(2, QuickPackFailed, QStringLiteral("Operacja pakowania bazy nie powiodła się."));
    }

    // 5. Masking, which gives the checksum of the stored bytes.
    quint32 crc = 0;
    if (m_engine.MaskCopy(zipPath, QString(), crc, testBar) != 0) {
        QFile::remove(zipPath);
        return fail(3, QuickMaskFailed, QStringLiteral("Operacja weryfikacji spakowanego pliku nie powiodła się."));
    }

    // 6. The name carries the schema version and the checksum.
    const QString name = CVolumeArchive::QuickArchiveName(m_params.archivePrefix,
                                                          QString::number(m_params.schemaVersion).left(3), crc);
    const QString finalPath = target + name;
    if (QFileInfo::exists(finalPath))
        QFile::remove(finalPath); // the same content under the same name
    if (!QFile::rename(zipPath, finalPath)) {
        const QString text = QStringLiteral("Operacja zmiany nazwy pliku (z:\"%1\" na: \"%2\", w katalogu \"%3\" nie "
                                            "powiodła się. ")
                                 .arg(zipName, name, target) +
                             QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(zipPath);
        return fail(3, QuickRenameFailed, text);
    }

    // 7. The archive read back: its stored checksum, its zip entry and the dump inside it must be whole.
    const auto testFailed = [&](const QString& why) {
        QFile::remove(finalPath);
        if (!why.isEmpty())
            m_log.WriteLine(why);
        return fail(3, QuickTestFailed, QStringLiteral("Test zapisanego archiwum nie powiódł się. Archiwum zostało usunięte."));
    };
    verifier.join();
    if (!dumpWhole)
        return testFailed(verifyErrors);
    // Decoding gives the checksum of the stored bytes, which must be the one in the name.
    quint32 stored = 0;
    // The decoded copy (private, like every archive file) lives only for the test.
    const QString decoded = finalPath + QStringLiteral(".test.zip");
    QFile::remove(decoded);
    {
        CVolumeArchive reader(m_params);
        reader.m_notify = m_engine.m_notify;
        if (reader.MaskCopy(finalPath, QStringLiteral(".test.zip"), stored, nullptr) != 0 || stored != crc) {
            QFile::remove(decoded);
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
            QFile::remove(reader.m_unpackedPath);
            QDir().rmdir(testFolder);
            return testFailed(QStringLiteral("Dekompresja archiwum nie udała się."));
        }
        // The zip entry's own checksum was checked as it was read: the unpacked file is the dump that was
        // read back whole above.
        const bool same = SameContent(reader.m_unpackedPath, BackupPath());
        QFile::remove(reader.m_unpackedPath);
        QDir().rmdir(testFolder);
        if (!same)
            return testFailed(QStringLiteral("Rozpakowany plik różni się od kopii bazy."));
        QFile::remove(BackupPath());
    }
    if (testBar)
        testBar->SetPos(0x7FFF);
    m_archivePath = finalPath;

    // 8. The backup is recorded in the database it describes.
    if (!RecordHistory(QStringLiteral("D"), name))
        report += QStringLiteral("\r\n Nie udało się zapisać daty archiwizacji w bazie danych.");
    report += QStringLiteral("\r\n Operacja składowania bazy przebiegła pomyślnie!");
    return QuickOk;
}

QString CArchiveDatabase::DeleteOldQuickArchives(const QString& date)
{
    const QString folder = Folder(m_params.fastPath);
    QString report = QStringLiteral("Rozpoczęto usunięcie plików po ścieżce: ") + folder;
    int count = 0;
    const bool all = date == QLatin1String("*");
    if (!all && !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        const QString text = QStringLiteral("Nieprawidłowa data: '%1' (wymagany format rrrr-mm-dd albo *).").arg(date);
        m_log.WriteLine(text);
        return report + QStringLiteral("\r\n") + text + QStringLiteral("\r\nUsunięto plików: %1").arg(0);
    }
    const QString pattern = m_params.archivePrefix + QString::number(m_params.schemaVersion) + QStringLiteral("????????.bkc");
    QFileInfoList files = QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Time);
    // The newest archive is never deleted: a run with a wrong date cannot leave the library without one.
    if (!files.isEmpty())
        files.removeFirst();
    for (const QFileInfo& file : files) {
        const QString day = file.lastModified().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        if (!all && day > date)
            continue;
        QFile f(file.absoluteFilePath());
        if (f.remove()) {
            report += QStringLiteral("\r\n") + QStringLiteral("%1: usunięty...").arg(file.fileName());
            ++count;
        } else {
            const QString text = QStringLiteral("%1: błąd usunięcia...\r\nBłąd: %2").arg(file.fileName(), f.errorString());
            report += QStringLiteral("\r\n") + text;
            m_log.WriteLine(text);
        }
    }
    return QStringLiteral("%1\r\nUsunięto plików: %2").arg(report, QString::number(count));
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
        DeleteFiles(folder, m_params.databaseName + QStringLiteral(".bak"));
        DeleteFiles(folder, m_params.databaseName + QStringLiteral(".bak.zip"));
    }
}
