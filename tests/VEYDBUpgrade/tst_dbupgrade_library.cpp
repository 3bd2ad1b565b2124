// The upgrade library as the driver loads it: only its eight exports are visible; its steps run on the
// library it is told of and on no other; its steps log in as the
// database administrator (through the password dialog when the stored login fails), run in single-user
// mode and report their results; its wizard shows one progress page per step.
#include "db/CSQLConnection.h"
#include "db/Logger.h"
#include "tests/support/TestDb.h"
#include "tests/backup/UpgradeTestSupport.h"
#include "db/VeySecret.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>
#include <QWizard>
#include <QtTest>

#include <dlfcn.h>

#include <atomic>
#include <thread>

using namespace UpgradeTest;

namespace {

// The library loaded for one test and freed after it.
class Library {
public:
    Library() { handle = dlopen(VEY_UPGRADE_LIBRARY, RTLD_NOW | RTLD_LOCAL); }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    int Call(const char* name)
    {
        auto fn = reinterpret_cast<int (*)()>(dlsym(handle, name));
        return fn ? fn() : -999;
    }
    int Wizard(int version)
    {
        auto fn = reinterpret_cast<int (*)(int, int, int)>(dlsym(handle, "UpdateDatabase"));
        return fn ? fn(version, 0, 0) : -999;
    }
    void* handle = nullptr;
};

void SetAdminPassword(const QString& password)
{
    QSettings ini(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), VeySecret::Protect(password));
}

QString LogText()
{
    QFile f(Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).Path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestDbUpgradeLibrary : public QObject {
    Q_OBJECT

private:
    Environment m_env;

    QString Version()
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        if (!c.Open())
            return QStringLiteral("no connection");
        return Scalar(c, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11"));
    }
    bool Prepare(const QString& sql)
    {
        if (!MakeDatabase(m_env.database, QString()))
            return false;
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        return c.Open() && Exec(c, sql);
    }

private slots:
    void initTestCase() { QVERIFY(UpgradeTest::Prepare(m_env)); }
    void cleanup() { SetAdminPassword(qEnvironmentVariable("PGPASSWORD")); }
    void cleanupTestCase() { TestDb::DropDatabase(m_env.database); }

    void onlyTheSevenExportsAreVisible()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(VEY_UPGRADE_LIBRARY)});
        QVERIFY(nm.waitForFinished());
        QStringList names;
        for (const QString& line : QString::fromLatin1(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString name = line.section(QLatin1Char(' '), -1);
            if (name != QLatin1String("__bss_start") && name != QLatin1String("_edata") && name != QLatin1String("_end"))
                names << name;
        }
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("MakeConnect"), QStringLiteral("TakeHeldMessage"), QStringLiteral("UpdateDatabase"),
                                     QStringLiteral("UpgradeInfo100to101"), QStringLiteral("UpgradeInfo101to102"),
                                     QStringLiteral("UpgradeInfo102to103"), QStringLiteral("UpgradeInfo103to104"),
                                     QStringLiteral("UseDataSource")}));
    }

    // Told of a library whose database the data source does not lead to, a step runs nothing: the
    // database the data source names keeps its version.
    void stepRunsOnlyOnTheDatabaseNamed_data()
    {
        QTest::addColumn<QString>("exportName");
        QTest::addColumn<int>("useFailed");
        QTest::newRow("1.00 to 1.01") << QStringLiteral("UpgradeInfo100to101") << -3;
        QTest::newRow("1.03 to 1.04") << QStringLiteral("UpgradeInfo103to104") << -2;
    }
    void stepRunsOnlyOnTheDatabaseNamed()
    {
        QFETCH(QString, exportName);
        QFETCH(int, useFailed);
        const int from = exportName == QLatin1String("UpgradeInfo100to101") ? 100 : 103;
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = %1 WHERE par_id = 11").arg(from)));
        WindowAnswers answers;
        Library lib;
        QVERIFY(lib.handle);
        auto use = reinterpret_cast<int (*)(const char*, const char*, const char*, const char*)>(dlsym(lib.handle, "UseDataSource"));
        QVERIFY(use);
        QCOMPARE(use("VEY2000", "vey2000_inna_biblioteka", nullptr, nullptr), 0);
        QCOMPARE(lib.Call(exportName.toLatin1().constData()), useFailed);
        QCOMPARE(Version(), QString::number(from));
        QVERIFY(LogText().contains(QStringLiteral("Zmiana kontekstu połączenia na 'vey2000_inna_biblioteka' nie powiodła się!")));
        // Told of its own database, the same step runs.
        QCOMPARE(use("VEY2000", m_env.database.toUtf8().constData(), nullptr, nullptr), 0);
        if (from == 103) {
            QCOMPARE(lib.Call(exportName.toLatin1().constData()), 1);
            QCOMPARE(Version(), QStringLiteral("104"));
        }
    }

    // A stored login that the server refuses: the dialog asks, a wrong password is asked again, the right
    // one connects, and the later steps of the same load ask no more. Single-user mode is taken for the
    // step and given back.
    void passwordDialogAfterARefusedLogin()
    {
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = 103 WHERE par_id = 11")));
        SetAdminPassword(QStringLiteral("zle-haslo"));
        WindowAnswers answers;
        answers.QueuePassword(QStringLiteral("jeszcze-gorzej"));
        answers.QueuePassword(qEnvironmentVariable("PGPASSWORD"));
        Library lib;
        QVERIFY(lib.handle);
        QCOMPARE(lib.Call("UpgradeInfo103to104"), 1);
        QCOMPARE(answers.PasswordDialogs(), 2);
        QCOMPARE(Version(), QStringLiteral("104"));
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        QVERIFY(c.Open());
        QVERIFY(Exec(c, QStringLiteral("UPDATE param SET par_int = 103 WHERE par_id = 11")));
        QCOMPARE(lib.Call("UpgradeInfo103to104"), 1);
        QCOMPARE(answers.PasswordDialogs(), 2);
        QCOMPARE(answers.Texts(), QStringList({QStringLiteral("Aktualizacja bazy z wersji 1.03 do 1.04"),
                                               QStringLiteral("Aktualizacja bazy z wersji 1.03 do 1.04")}));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()")), QStringLiteral("-1"));
        const QString log = LogText();
        QVERIFY(log.contains(QStringLiteral("Zmiana atrybutu 'single user' bazy '%1' na 'TRUE'.").arg(m_env.database)));
        QVERIFY(log.contains(QStringLiteral("Zmiana atrybutu 'single user' bazy '%1' na 'FALSE'.").arg(m_env.database)));
        QVERIFY(log.contains(QStringLiteral("Zmiana wersji bazy na '104'.")));
        QVERIFY(log.contains(QStringLiteral("Kod aktualizacji 1")));
        c.Close();
    }

    // Three wrong passwords, or Cancel: no connection, the error box, and each step's own result.
    void noConnection_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("three wrong, 1.00") << QStringList{"a", "b", "c"} << QByteArray("UpgradeInfo100to101") << -2 << 3;
        QTest::newRow("cancel, 1.01") << QStringList{} << QByteArray("UpgradeInfo101to102") << -1 << 1;
    }
    void noConnection()
    {
        QFETCH(QStringList, passwords);
        QFETCH(QByteArray, step);
        QFETCH(int, result);
        QFETCH(int, dialogs);
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = 100 WHERE par_id = 11")));
        SetAdminPassword(QStringLiteral("zle-haslo"));
        WindowAnswers answers;
        for (const QString& p : passwords)
            answers.QueuePassword(p);
        Library lib;
        QCOMPARE(lib.Call(step.constData()), result);
        QCOMPARE(answers.PasswordDialogs(), dialogs);
        QVERIFY(answers.Texts().contains(QStringLiteral("Nie udało się połączyć z bazą VEY2000")));
        QCOMPARE(Version(), QStringLiteral("100"));
    }

    // In an unattended run of the host nobody is asked for a password: the failed connection's error is not
    // answered into the log but kept for the host, which takes it once (TakeHeldMessage) and tells it as its
    // own; the step's notice is still logged.
    void unattendedErrorIsKeptForTheHost()
    {
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = 100 WHERE par_id = 11")));
        SetAdminPassword(QStringLiteral("zle-haslo"));
        QFile::resize(Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).Path(), 0);
        WindowAnswers answers;
        Library lib;
        qputenv("VEY_UNATTENDED", "1");
        const int result = lib.Call("UpgradeInfo100to101");
        qunsetenv("VEY_UNATTENDED");
        auto take = reinterpret_cast<const char* (*)(unsigned*)>(dlsym(lib.handle, "TakeHeldMessage"));
        QVERIFY(take);
        unsigned flags = 0;
        const char* text = take(&flags);
        const QString kept = text ? QString::fromUtf8(text) : QString();
        const bool more = take(&flags) != nullptr;
        QCOMPARE(result, -2);
        QCOMPARE(answers.PasswordDialogs(), 0);
        QCOMPARE(kept, QStringLiteral("Nie udało się połączyć z bazą VEY2000"));
        QVERIFY(!more);
        const QString log = LogText();
        QVERIFY2(log.contains(QStringLiteral("[Bez obsługi] Aktualizacja bazy z wersji 1.00 do 1.01 (odpowiedź: OK)")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("Nie udało się połączyć")), qPrintable(log));
        QCOMPARE(Version(), QStringLiteral("100"));
    }

    // A database without its version row: the step rolls back, fails with -1 and gives single-user mode back.
    void missingVersionRowRollsBack()
    {
        QVERIFY(Prepare(QStringLiteral("DELETE FROM param WHERE par_id = 11")));
        WindowAnswers answers;
        Library lib;
        QCOMPARE(lib.Call("UpgradeInfo103to104"), -1);
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        QVERIFY(c.Open());
        QCOMPARE(Scalar(c, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()")), QStringLiteral("-1"));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11")), QStringLiteral("0"));
        QVERIFY(LogText().contains(QStringLiteral("Kod aktualizacji -1")));
    }

    // A run stopped once a step has committed leaves no single-user mode behind: the step's version and the
    // end of single-user mode are committed together. The step is held where it gives single-user mode back
    // (another session holds the library's row of the server's list of databases) and its session is ended
    // there, as a run killed then: the library has its old version still, or the new one in multi-user mode.
    void stepStoppedAtTheEndOfSingleUserMode()
    {
        QVERIFY(Prepare(QStringLiteral("CREATE FUNCTION zz_gate() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                       "PERFORM pg_advisory_xact_lock(164164); RETURN NEW; END $$; "
                                       "CREATE TRIGGER zz_gate BEFORE UPDATE ON param FOR EACH ROW WHEN (NEW.par_id = 11) "
                                       "EXECUTE FUNCTION zz_gate()")));
        const QString db = m_env.database;
        const auto restore = qScopeGuard([db] { (void)TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT -1").arg(db)); });
        CSQLConnection gate;
        gate.SetDSN(ConnectionString(db));
        QVERIFY(gate.Open());
        QVERIFY(Exec(gate, QStringLiteral("SELECT pg_advisory_lock(164164)")));
        const QString version = QStringLiteral("SELECT par_int FROM param WHERE par_id = 11");
        const QString before = Scalar(gate, version);
        // The other side, on a thread of its own: the step's session waits at the version's gate; the row is
        // taken, the gate opened, and the session ended once it waits for something else.
        std::atomic<bool> held{false};
        std::thread other([&] {
            const auto waiting = [&](const QString& event) {
                const QString sql = QStringLiteral("SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE datname = '%1' "
                                                   "AND wait_event_type = 'Lock' AND wait_event %2")
                                        .arg(db, event);
                for (int i = 0; i < 400; ++i) {
                    const QString pid = TestDb::AdminScalar(sql);
                    if (!pid.isEmpty())
                        return pid;
                    QThread::msleep(25);
                }
                return QString();
            };
            const QString step = waiting(QStringLiteral("= 'advisory'"));
            if (step.isEmpty())
                return;
            CSQLConnection row;
            row.SetDSN(ConnectionString(db));
            if (!row.Open() || !row.BeginTrans() || !Exec(row, QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT 1").arg(db)) ||
                !Exec(gate, QStringLiteral("SELECT pg_advisory_unlock(164164)")))
                return;
            held = waiting(QStringLiteral("<> 'advisory'")) == step;
            (void)TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(step));
            row.RollbackTrans();
        });
        int result = 0;
        {
            WindowAnswers answers;
            Library lib;
            result = lib.Call("UpgradeInfo103to104");
        }
        other.join();
        QVERIFY(held);
        const QString after = Scalar(gate, version);
        const QString limit = Scalar(gate, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()"));
        QVERIFY2(after == before || limit == QStringLiteral("-1"), qPrintable(QStringLiteral("version %1 → %2, connection limit %3").arg(before, after, limit)));
        // Stopped before its commit: the step is not reported done.
        QVERIFY(result != 1);
    }

    // A database owned by its owner role whose owner put an "=" operator on names before the catalogue's
    // (the ODBC driver compares names as it connects): the step, logged in as the database administrator,
    // runs it only as the owner, never with the server's rights, and still does its work.
    void administratorRunsNoDatabaseCode()
    {
        const QString owner = QStringLiteral("vey_upg_owner");
        const QString marker = QDir::tempPath() + QStringLiteral("/vey_upgrade_marker_") + QString::number(QCoreApplication::applicationPid());
        QFile::remove(marker);
        struct Remove {
            QString marker;
            ~Remove() { QFile::remove(marker); }
        } remove{marker};
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                                 "CREATE ROLE %1 NOLOGIN; END IF; END$$")
                                      .arg(owner)));
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = 103 WHERE par_id = 11; ") +
                        TestDb::GiveToOwnerSql(m_env.database, owner) + QStringLiteral("; SET ROLE %1; ").arg(owner) +
                        TestDb::SpySql(marker) +
                        QStringLiteral("CREATE SCHEMA zz; CREATE FUNCTION zz.eq(name, name) RETURNS boolean LANGUAGE plpgsql AS $f$ BEGIN "
                                       "PERFORM public.zz_spy(); RETURN $1 OPERATOR(pg_catalog.=) $2; END $f$; "
                                       "CREATE OPERATOR zz.= (LEFTARG = name, RIGHTARG = name, FUNCTION = zz.eq); "
                                       "ALTER DATABASE \"%1\" SET search_path = zz, pg_catalog, public; RESET ROLE")
                            .arg(m_env.database)));
        // The operator does run for an administrator's session of its own.
        {
            CSQLConnection probe;
            probe.SetDSN(ConnectionString(m_env.database));
            QVERIFY(probe.Open());
            QVERIFY(Exec(probe, TestDb::DefaultSearchPathSql()));
            QVERIFY(Exec(probe, QStringLiteral("SELECT count(*) FROM pg_type WHERE typname = 'int4'")));
            probe.Close();
            QVERIFY(QFile::remove(marker));
        }
        WindowAnswers answers;
        {
            Library lib;
            QVERIFY(lib.handle);
            QCOMPARE(lib.Call("UpgradeInfo103to104"), 1);
        }
        QVERIFY2(!QFile::exists(marker), "the step ran the database's code as the administrator");
        QCOMPARE(answers.PasswordDialogs(), 0);
        QCOMPARE(TestDb::RunLoginsOf(owner), QStringLiteral("0"));
        // Read with the catalogue's operators only.
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        c.SetCatalogSearchPath(true);
        QVERIFY(c.Open());
        QCOMPARE(Scalar(c, QStringLiteral("SELECT par_int FROM public.param WHERE par_id OPERATOR(pg_catalog.=) 11")), QStringLiteral("104"));
        c.Close();
        QVERIFY(!QFile::exists(marker));
        // The next cases get a database of the administrator's again.
        QVERIFY(MakeDatabase(m_env.database, QString()));
    }

    // A commit that the server refuses (a deferred check that fails only at the end of the transaction)
    // is a failed step: the version stays where it was, the step reports its failure, and nothing of the
    // step stays (the step 1.01 to 1.02 is one transaction with its version: the merge of its headings too).
    void refusedCommitKeepsTheVersion_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QByteArray>("step");
        QTest::addColumn<int>("result");
        QTest::newRow("frame, 1.00") << 100 << "AFTER UPDATE ON param" << "WHEN (NEW.par_id = 11 AND NEW.par_int = 101)"
                                     << QByteArray("UpgradeInfo100to101") << -5;
        QTest::newRow("frame, 1.01") << 101 << "AFTER UPDATE ON param" << "WHEN (NEW.par_id = 11 AND NEW.par_int = 102)"
                                     << QByteArray("UpgradeInfo101to102") << -1;
        QTest::newRow("frame, 1.03") << 103 << "AFTER UPDATE ON param" << "WHEN (NEW.par_id = 11 AND NEW.par_int = 104)"
                                     << QByteArray("UpgradeInfo103to104") << -1;
        // Two headings stored twice: the merge deletes the second, and the deferred check refuses that at the
        // step's one commit, with its version (the catalogue's part commits nothing of its own).
        QTest::newRow("catalogue part, 1.01") << 101 << "AFTER DELETE ON hasla_os" << "" << QByteArray("UpgradeInfo101to102") << -1;
    }
    void refusedCommitKeepsTheVersion()
    {
        QFETCH(int, from);
        QFETCH(QString, event);
        QFETCH(QString, condition);
        QFETCH(QByteArray, step);
        QFETCH(int, result);
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = %1 WHERE par_id = 11").arg(from)));
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        QVERIFY(c.Open());
        QVERIFY(Exec(c, QStringLiteral("DROP INDEX IX_UNIQUE_HASLO_OS")));
        QVERIFY(Exec(c, QStringLiteral("INSERT INTO hasla_os (hos_id, hos_num_gr, hos_dodat, hos_tekst, hos_typ_dok) "
                                       "OVERRIDING SYSTEM VALUE VALUES (1, 1, '', 'Mickiewicz Adam', '100000000'), "
                                       "(2, 2, '', 'Mickiewicz Adam', '100000000')")));
        QVERIFY(Exec(c, QStringLiteral("CREATE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'zatwierdzenie odrzucone'; END $$")));
        QVERIFY(Exec(c, QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_commit %1 DEFERRABLE INITIALLY DEFERRED "
                                       "FOR EACH ROW %2 EXECUTE FUNCTION refuse_commit()")
                            .arg(event, condition)));
        WindowAnswers answers;
        Library lib;
        QCOMPARE(lib.Call(step.constData()), result);
        QCOMPARE(Version(), QString::number(from));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT count(*) FROM hasla_os")), QStringLiteral("2"));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()")), QStringLiteral("-1"));
        QVERIFY(LogText().contains(QStringLiteral("Kod aktualizacji %1").arg(result)));
        c.Close();
    }

    // The merge of headings stored twice never deletes what it could not carry over: when the links of
    // the second heading cannot be moved, the heading and its links stay (the step goes on, as the merge
    // does not report failures).
    void mergeKeepsAHeadingWhoseLinksCannotMove()
    {
        QVERIFY(Prepare(QStringLiteral("UPDATE param SET par_int = 101 WHERE par_id = 11")));
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        QVERIFY(c.Open());
        QVERIFY(Exec(c, QStringLiteral("DROP INDEX IX_UNIQUE_HASLO_OS")));
        QVERIFY(Exec(c, QStringLiteral("INSERT INTO opis (opis_id, opis_typ, opis_tytul, opis_autor) OVERRIDING SYSTEM VALUE "
                                       "VALUES (1, 11, 'Pan Tadeusz', 'Mickiewicz Adam'), (2, 11, 'Dziady', 'Mickiewicz Adam')")));
        QVERIFY(Exec(c, QStringLiteral("INSERT INTO hasla_os (hos_id, hos_num_gr, hos_dodat, hos_tekst, hos_typ_dok) "
                                       "OVERRIDING SYSTEM VALUE VALUES (1, 1, '', 'Mickiewicz Adam', '100000000'), "
                                       "(2, 2, '', 'Mickiewicz Adam', '100000000')")));
        QVERIFY(Exec(c, QStringLiteral("INSERT INTO wyst_hos (wst_hos_id, wst_opis_id, wst_hos_num_gr) VALUES (1, 1, 1), (2, 2, 2)")));
        QVERIFY(Exec(c, QStringLiteral("CREATE FUNCTION keep_links() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$$ BEGIN RAISE EXCEPTION 'powiązania zablokowane'; END $$")));
        QVERIFY(Exec(c, QStringLiteral("CREATE TRIGGER keep_links BEFORE UPDATE ON wyst_hos FOR EACH ROW EXECUTE FUNCTION keep_links()")));
        WindowAnswers answers;
        Library lib;
        QCOMPARE(lib.Call("UpgradeInfo101to102"), 1);
        QCOMPARE(Version(), QStringLiteral("102"));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT string_agg(wst_hos_id || '-' || wst_opis_id, ',' ORDER BY wst_opis_id) FROM wyst_hos")),
                 QStringLiteral("1-1,2-2"));
        QCOMPARE(Scalar(c, QStringLiteral("SELECT string_agg(hos_id::text, ',' ORDER BY hos_id) FROM hasla_os")), QStringLiteral("1,2"));
        c.Close();
    }

    // The wizard: introduction, login page, an empty progress page, one page per step from the starting
    // version (with its modules), the summary; each step page announces and ends its transaction.
    void wizardPages_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("transactions");
        const QString empty = QStringLiteral("CUpdatePage: Brak listy zadań do wykonania / Brak zadań do wykonania.");
        QTest::newRow("1.00") << 100
                              << QStringList{"CIntroPage", "CLoginPage", empty,
                                             "CUpdatePage: Przebudowa Zakończony OK, Opracowanie Zakończony OK, Gromadzenie Zakończony OK, "
                                             "Katalogi Zakończony OK",
                                             "CUpdatePage: Katalogi Zakończony OK",
                                             "CUpdatePage: Opracowanie Zakończony OK, Gromadzenie Zakończony OK, Katalogi Zakończony OK",
                                             "CSummaryPage"}
                              << 3;
        QTest::newRow("1.03") << 103 << QStringList{"CIntroPage", "CLoginPage", empty, "CSummaryPage"} << 0;
    }
    void wizardPages()
    {
        QFETCH(int, version);
        QFETCH(QStringList, pages);
        QFETCH(int, transactions);
        WindowAnswers answers;
        QStringList seen;
        QWizardPage* current = nullptr;
        answers.SetTick([&] {
            QWizard* wizard = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("CUpdateWizard"))
                    wizard = qobject_cast<QWizard*>(w);
            if (!wizard)
                return;
            QWizardPage* page = wizard->currentPage();
            if (page != current) {
                current = page;
                seen << page->objectName();
            }
            if (page->objectName() == QLatin1String("CUpdatePage")) {
                auto* list = page->findChild<QTableWidget*>(QStringLiteral("modules"));
                auto* label = page->findChild<QLabel*>(QStringLiteral("moduleLabel"));
                QStringList rows;
                bool done = true;
                for (int r = 0; r < list->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < 3; ++c)
                        if (list->item(r, c))
                            cells << list->item(r, c)->text();
                    done = done && cells.size() == 3;
                    rows << cells.join(QLatin1Char(' '));
                }
                const bool empty = rows == QStringList{QStringLiteral("Brak listy zadań do wykonania")};
                if (empty)
                    done = label->text() == QStringLiteral("Brak zadań do wykonania.");
                if (!done)
                    return;
                seen.last() = QStringLiteral("CUpdatePage: ") + rows.join(QStringLiteral(", ")) +
                              (empty ? QStringLiteral(" / ") + label->text() : QString());
            }
            // Clicked from the event loop: the next page may open a box of its own.
            QAbstractButton* button =
                wizard->button(wizard->currentId() == wizard->pageIds().last() ? QWizard::FinishButton : QWizard::NextButton);
            QTimer::singleShot(0, button, &QAbstractButton::click);
        });
        Library lib;
        QCOMPARE(lib.Wizard(version), 0);
        QCOMPARE(seen, pages);
        QCOMPARE(answers.Texts().count(QStringLiteral("Begin transaction")), transactions);
        QCOMPARE(answers.Texts().count(QStringLiteral("Commit transaction")), transactions);
    }
};

QTEST_MAIN(TestDbUpgradeLibrary)
#include "tst_dbupgrade_library.moc"
