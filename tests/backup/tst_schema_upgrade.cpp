// The schema upgrade driver on real databases: an old database at 1.00 goes through the library steps and
// every own step to 2.27 and then holds exactly the schema of a new database; a step that fails stops the
// run where it was and the next run resumes there; each other outcome ends with its message.
#include "db/CSQLQuery.h"
#include "backup/CArchiveDatabase.h"
#include "backup/CSchemaUpgrade.h"
#include "backup/UpgradeLock.h"
#include "backup/ISchemaUpgradeHost.h"
#include "db/AppContext.h"
#include "db/Logger.h"
#include "db/PasswordDigest.h"
#include "db/SqlStatement.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "UpgradeTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace UpgradeTest;

namespace {

// Records the program's dialogs and the setup program's run as the steps ask for them, with the
// version the database has at that moment and the number of the library's windows shown before.
class RecordingHost : public ISchemaUpgradeHost {
public:
    RecordingHost(const QString& database, const WindowAnswers& answers)
        : m_answers(answers)
    {
        m_probe.SetDSN(ConnectionString(database));
    }
    ~RecordingHost() override { m_probe.Close(); }

    int RunIndexRebuildDialog() override
    {
        Note(QStringLiteral("index rebuild"));
        return indexResult;
    }
    int RunDatabaseInitDialog(int mode) override
    {
        Note(QStringLiteral("update dialog %1").arg(mode));
        return 1;
    }
    int RunDatabaseRebuild(bool a, bool b, bool c, bool d) override
    {
        Note(QStringLiteral("rebuild %1%2%3%4").arg(QString::number(a), QString::number(b), QString::number(c), QString::number(d)));
        return 1;
    }
    bool RunReviverUpdateTo108() override
    {
        Note(QStringLiteral("reviver"));
        return ISchemaUpgradeHost::RunReviverUpdateTo108();
    }

    QStringList events;
    int indexResult = 1; // the index update's outcome (1 done)
    std::function<void(const QString& what)> onEvent; // something done at each dialog

private:
    void Note(const QString& what)
    {
        if (!m_probe.Open())
            events << QStringLiteral("probe not connected");
        events << QStringLiteral("%1 at %2 after %3 windows")
                      .arg(what, Scalar(m_probe, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")),
                           QString::number(m_answers.Texts().size()));
        if (onEvent)
            onEvent(what);
    }

    CSQLConnection m_probe;
    const WindowAnswers& m_answers;
};

Logger& UpgradeLog()
{
    static Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    return log;
}

QString LogText()
{
    QFile f(UpgradeLog().Path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Whether the log names the object as passed over (the rows kept it from being made) or as made.
bool LoggedAsPassedOver(const QString& name)
{
    const QStringList lines = LogText().split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.contains(QStringLiteral("Pominięto")) && line.contains(name);
    });
}
bool LoggedAsMade(const QString& name)
{
    const QStringList lines = LogText().split(QLatin1Char('\n'));
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
        return line.contains(QStringLiteral("Utworzono brakujące klucze, indeksy i wyzwalacze")) && line.contains(name);
    });
}

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT

private:
    Environment m_env;

    // The driver on the test database, as start-up calls it.
    struct Run {
        int version = 0;
        int transactionOpen = 0;
        int result = 0;
    };
    Run Upgrade(CSQLQuery& query, int startedAt103 = 0)
    {
        Run run;
        QString v;
        if (!query.ExecScalarString(v, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")))
            v.clear(); // the version then reads as 0
        run.version = v.toInt();
        // As every caller does, under the library's upgrade lock.
        const UpgradeLock::Hold lock(*query.GetConnection(), query.GetConnection(), UpgradeLock::AtOnce);
        if (!lock.Taken())
            qWarning("no upgrade lock: %s %s", qPrintable(lock.Error()), qPrintable(lock.Holder()));
        run.result = UpgradeDatabaseSchema(run.version, run.transactionOpen, query, startedAt103, UpgradeLog());
        return run;
    }

    // A new database made from the schema script, open on the given connection.
    void OpenNewDatabase(CSQLConnection& main) { OpenDatabase(main, QString()); }
    // A database at 1.00, open on the given connection.
    void OpenOldDatabase(CSQLConnection& main) { OpenDatabase(main, QStringLiteral("vey2000_at_100.sql")); }
    // A database at 1.00 open for an upgrade run, with its query, the message boxes recorded, the library's
    // windows answered, the recording host in place and the setup program succeeding; `test` then runs on
    // them. Nothing of it runs when the database did not open.
    template <typename Test>
    void OnOldDatabaseForUpgrade(Test&& test)
    {
        CSQLConnection main;
        OpenOldDatabase(main);
        if (QTest::currentTestFailed())
            return;
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        RecordingHost host(m_env.database, answers);
        SetSchemaUpgradeHost(&host);
        SetReviverExitCode(m_env, 0);
        test(main, query, boxes, answers, host);
    }
    void OpenDatabase(CSQLConnection& main, const QString& fixture)
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, fixture, &error), qPrintable(error));
        main.SetDSN(ConnectionString(m_env.database));
        QVERIFY(main.Open());
    }

    // A new database with the given changes, upgraded once: the run ends at 2.27 with nothing left open.
    void UpgradeChangedDatabase(CSQLConnection& main, const QString& changes)
    {
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, changes));
        QFile::resize(UpgradeLog().Path(), 0);
        CSQLQuery query;
        query.SetConnection(&main);
        const Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(r.transactionOpen, 0);
    }

    // The upgraded database has the schema of a new one, and the upgrade showed no message.
    void EndsAsANewDatabase(CSQLConnection& main, const TestMessageBoxes& boxes)
    {
        TestDb::Fresh fresh(TestDb::Kind::Main);
        QVERIFY(fresh.ok());
        QCOMPARE(Differences(SchemaLines(fresh.connection()), SchemaLines(main)), QStringList());
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Prepare(m_env));
        QVERIFY(TestDb::ClusterConfigured());
    }

    void cleanup() { SetSchemaUpgradeHost(nullptr); }
    void cleanupTestCase() { TestDb::DropDatabase(m_env.database); }

    // The driver changes nothing of a library whose upgrade lock its process does not hold: not on a
    // connection opened before another session took the lock, and not when that session is a superuser's.
    // The lock is the library's alone: another library's is another lock.
    void driverRunsOnlyUnderTheUpgradeLock()
    {
        QString error;
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        // Something for the pass at 2.27 to do: a key of a new library is missing.
        QVERIFY(Exec(main, QStringLiteral("DROP INDEX IX_ZAS_BARCOD_U")));
        CSQLQuery query;
        query.SetConnection(&main);
        const QStringList before = SchemaLines(main);
        const auto unlocked = [&] {
            int version = 227, transactionOpen = 0;
            const int result = UpgradeDatabaseSchema(version, transactionOpen, query, 0, UpgradeLog());
            return result == SchemaUpgrade::kNotLocked && version == 227 && transactionOpen == 0 &&
                   Differences(before, SchemaLines(main)).isEmpty();
        };
        // No lock at all.
        QVERIFY(unlocked());
        // Another session of the library, the cluster's superuser's, holds it.
        CSQLConnection other;
        other.SetDSN(ConnectionString(m_env.database));
        QVERIFY(other.Open());
        QVERIFY(Exec(other, QStringLiteral("SELECT pg_advisory_lock(1447385429, 0)")));
        {
            const UpgradeLock::Hold second(main, &main, UpgradeLock::AtOnce);
            QVERIFY(!second.Taken());
            QVERIFY(second.Busy());
            QVERIFY2(second.Holder().contains(QStringLiteral("sesja ")), qPrintable(second.Holder()));
            QCOMPARE(second.Database(), m_env.database);
            QVERIFY(unlocked());
        }
        // Another library's lock is no lock of this one.
        QVERIFY2(MakeDatabase(m_env.otherDatabase, QString(), &error), qPrintable(error));
        {
            CSQLConnection elsewhere;
            elsewhere.SetDSN(ConnectionString(m_env.otherDatabase));
            QVERIFY(elsewhere.Open());
            const UpgradeLock::Hold there(elsewhere, &elsewhere, UpgradeLock::AtOnce);
            QVERIFY(there.Taken());
            QVERIFY(unlocked());
        }
        TestDb::DropDatabase(m_env.otherDatabase);
        // Let go, the lock is this process's, nested holds share it, and the driver runs.
        other.Close();
        const UpgradeLock::Hold held(main, &main, UpgradeLock::AtOnce);
        QVERIFY(held.Taken());
        {
            const UpgradeLock::Hold nested(main, &main, UpgradeLock::AtOnce);
            QVERIFY(nested.Taken());
        }
        QVERIFY(UpgradeLock::HeldFor(&main));
        int version = 227, transactionOpen = 0;
        QCOMPARE(UpgradeDatabaseSchema(version, transactionOpen, query, 0, UpgradeLog()), 1);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'ix_zas_barcod_u'")), QStringLiteral("1"));
    }

    // The lock held for the whole upgrade: where its session is ended meanwhile (an administrator ends
    // what looks like an idle session), the upgrade commits no step after that, neither its own nor the
    // library's, and the version stays where the last step under the lock left it. Under the lock again,
    // the next run goes on from there.
    void driverStopsOnceItsLockIsGone_data()
    {
        QTest::addColumn<QString>("when"); // the library's window or the program's dialog shown then
        QTest::addColumn<int>("stays");    // the version left
        QTest::newRow("during the library's first step") << QStringLiteral("Aktualizacja bazy z wersji 1.00 do 1.01") << 101;
        QTest::newRow("during the step from 1.10") << QStringLiteral("update dialog 0") << 110;
    }
    void driverStopsOnceItsLockIsGone()
    {
        QFETCH(QString, when);
        QFETCH(int, stays);
        OnOldDatabaseForUpgrade([&](CSQLConnection& main, CSQLQuery& query, TestMessageBoxes& boxes, WindowAnswers& answers,
                                    RecordingHost& host) {
            QFile::resize(UpgradeLog().Path(), 0);
            // Another library of the server is being upgraded meanwhile: its lock is no lock of this one's.
            QString error;
            QVERIFY2(MakeDatabase(m_env.otherDatabase, QString(), &error), qPrintable(error));
            CSQLConnection elsewhere;
            elsewhere.SetDSN(ConnectionString(m_env.otherDatabase));
            QVERIFY(elsewhere.Open());
            auto there = std::make_unique<UpgradeLock::Hold>(elsewhere, &elsewhere, UpgradeLock::AtOnce);
            QVERIFY(there->Taken());
            // The lock's holder in the database the connection works on (the server lists every database's).
            const QString holder = QStringLiteral("FROM pg_locks WHERE locktype = 'advisory' AND classid = 1447385429 AND objid = 0 "
                                                  "AND objsubid = 2 AND granted AND database = (SELECT oid FROM pg_database "
                                                  "WHERE datname = current_database())");
            // The session that holds the library's lock is ended, and gone, once.
            bool ended = false;
            const auto endTheLock = [&] {
                if (ended)
                    return;
                ended = true;
                CSQLConnection admin;
                admin.SetDSN(ConnectionString(m_env.database));
                QVERIFY(admin.Open());
                QCOMPARE(Scalar(admin, QStringLiteral("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) ") + holder), QStringLiteral("1"));
                // Gone once its process has ended, however long that takes on a loaded machine (the upgrade
                // waits meanwhile: no events are handled).
                QElapsedTimer gone;
                gone.start();
                while (Scalar(admin, QStringLiteral("SELECT count(*) ") + holder) != QLatin1String("0") && gone.elapsed() < 120000)
                    QThread::msleep(20);
                QCOMPARE(Scalar(admin, QStringLiteral("SELECT count(*) ") + holder), QStringLiteral("0"));
            };
            host.onEvent = [&](const QString& what) {
                if (what == when)
                    endTheLock();
            };
            // A window of the library's, while it is shown (before it is answered and the step goes on).
            answers.SetBeforeAnswer([&](const QString& text) {
                if (text == when)
                    endTheLock();
            });
            Run run = Upgrade(query);
            QVERIFY(ended);
            QVERIFY(run.result != 1);
            QCOMPARE(run.transactionOpen, 0);
            QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QString::number(stays));
            QVERIFY(LogText().contains(QStringLiteral("[Upgrade] Aktualizacja bazy utraciła blokadę aktualizacji")));
            // The other library's upgrade keeps its lock.
            QVERIFY(UpgradeLock::HeldFor(&elsewhere));
            QCOMPARE(Scalar(elsewhere, QStringLiteral("SELECT count(*) ") + holder), QStringLiteral("1"));
            there.reset();
            elsewhere.Close();
            TestDb::DropDatabase(m_env.otherDatabase);

            host.onEvent = nullptr;
            run = Upgrade(query);
            QCOMPARE(run.result, 1);
            QCOMPARE(run.version, 227);
            main.Close();
            // The setup program's runs are no other test's.
            QFile::remove(m_env.programFolder + QStringLiteral("/reviver.calls"));
        });
    }

    // 1.00 to 2.27: the library's four steps with their title windows, the setup program at 1.07 (failing
    // first: the run stops at 1.07 and the next run resumes there), the dialogs of 1.10 and 2.01, the
    // index update that 1.03 asks for once the tables of 2.01 are there, the rebuild of 2.02, and at the
    // end the schema of a new database.
    void chainFrom100ReachesTheSchemaOfANewDatabase()
    {
        CSQLConnection main;
        OpenOldDatabase(main);
        if (QTest::currentTestFailed())
            return;
        CSQLQuery query;
        query.SetConnection(&main);
        TestDb::Fresh fresh(TestDb::Kind::Main);
        QVERIFY(fresh.ok());
        // The old database really is another one.
        QVERIFY(Differences(SchemaLines(fresh.connection()), SchemaLines(main)).size() > 100);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        RecordingHost host(m_env.database, answers);
        SetSchemaUpgradeHost(&host);

        SetReviverExitCode(m_env, 3);
        Run run = Upgrade(query);
        QCOMPARE(run.result, -1);
        QCOMPARE(run.version, 107);
        QCOMPARE(run.transactionOpen, 0);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("107"));
        QCOMPARE(answers.Texts(), QStringList({QStringLiteral("Aktualizacja bazy z wersji 1.00 do 1.01"),
                                               QStringLiteral("Aktualizacja bazy z wersji 1.01 do 1.02"),
                                               QStringLiteral("Aktualizacja bazy z wersji 1.02 do 1.03"),
                                               QStringLiteral("Aktualizacja bazy z wersji 1.03 do 1.04")}));
        QCOMPARE(host.events, QStringList({QStringLiteral("reviver at 107 after 4 windows")}));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Błąd aktualizacji bazy danych nr 3")});
        QCOMPARE(ReviverCalls(m_env), QStringList{QStringLiteral("-UPDATETO108")});
        QCOMPARE(Scalar(main, QStringLiteral("SELECT datconnlimit FROM pg_database WHERE datname = current_database()")),
                 QStringLiteral("-1"));

        SetReviverExitCode(m_env, 0);
        host.events.clear();
        run = Upgrade(query);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.version, 227);
        QCOMPARE(run.transactionOpen, 0);
        QCOMPARE(answers.Texts().size(), 4);
        QCOMPARE(host.events, QStringList({QStringLiteral("reviver at 107 after 4 windows"),
                                           QStringLiteral("update dialog 0 at 110 after 4 windows"),
                                           QStringLiteral("update dialog 1 at 200 after 4 windows"),
                                           QStringLiteral("index rebuild at 202 after 4 windows"),
                                           QStringLiteral("rebuild 1111 at 202 after 4 windows")}));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int || '/' || par_chr FROM param WHERE par_id = 11")),
                 QStringLiteral("227/"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int || '/' || par_chr FROM param WHERE par_id = 12")),
                 QStringLiteral("1600/8"));
        int flag = 0;
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, flag, run.result, query, true, UpgradeLog()), 1);
        // The backup age can be read: the history starts with its creation row.
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM backup_history WHERE bh_type = 'C'")), QStringLiteral("1"));

        // Exactly the schema of a new database: an archive of the upgraded library restores into the
        // program's database, and the program's code meets the same objects in both.
        const QStringList expected = SchemaLines(fresh.connection());
        const QStringList upgraded = SchemaLines(main);
        QVERIFY2(expected.size() > 400 && !expected.value(0).startsWith(QLatin1String("query failed")), qPrintable(QString::number(expected.size()) + QLatin1Char(' ') + expected.value(0)));
        const QStringList diff = Differences(expected, upgraded);
        if (!diff.isEmpty())
            qWarning().noquote() << diff.join(QLatin1Char('\n'));
        QVERIFY(diff.isEmpty());

        // What the steps did to the rows of 1.00.
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(haslo, ',' ORDER BY id) FROM uczytl")),
                 MakePasswordDigest(QStringLiteral("abc")) + QStringLiteral(",,vey0001"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(hos_id || ':' || hos_dodat || '|' || hos_tekst, ',' ORDER BY hos_id) "
                                             "FROM hasla_os")),
                 QStringLiteral("1:|Mickiewicz Adam,3:(|Łódź"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(wst_hos_id || '-' || wst_opis_id || '-' || wst_hos_num_gr, ',' "
                                             "ORDER BY wst_opis_id) FROM wyst_hos")),
                 QStringLiteral("1-1-1,1-2-1,3-3-3"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(skl_id || '-' || skl_icon, ',' ORDER BY skl_id) FROM slowa_kl")),
                 QStringLiteral("1-1,3-3"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(opis_typ::text, ',' ORDER BY opis_id) FROM opis")),
                 QStringLiteral("11,21,11"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(ktyt_typ_dok, ',' ORDER BY ktyt_id) FROM kat_tytul")),
                 QStringLiteral("101000000,101000000"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(par_id || '=' || par_chr, ',' ORDER BY par_id) FROM param "
                                             "WHERE par_id IN (16, 21, 40, 43, 44, 45)")),
                 QStringLiteral("16=3,21=111001,40=,43=,44=,45="));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(srv_id || ' ' || srv_nazwa || ' ' || srv_adres || ':' || srv_port || '/' "
                                             "|| srv_database, ',' ORDER BY srv_id) FROM server")),
                 QStringLiteral("1 Biblioteka Narodowa %1:1921/48OMNIS_NLOP,2 ORPEG 0.0.0.0:999/Patron4")
                     .arg(QLatin1String(SchemaUpgrade::kNationalLibraryEndpoint226)));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(zas_id || '=' || COALESCE(zas_barcod, 'NULL') || '/' || zks_r_ceny, ',' "
                                             "ORDER BY zas_id) FROM zasob")),
                 QStringLiteral("1=0001/0,2=/1"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(COALESCE(kod, 'NULL'), ',' ORDER BY id) FROM uczytl")),
                 QStringLiteral(",123,NULL"));
        main.Close();
    }

    // An old database whose rows the keys and unique indexes of later versions refuse (an inventory
    // number entered twice, loans of readers and copies that are gone, a stocktaking row stored twice,
    // two active readers of one name, dictionary names stored twice in another letter case, a
    // stocktaking without its list of books): each such key or index is passed over and named in the
    // log with its rows, the rest of its step stays, and the chain reaches 2.27 with every row kept, so
    // the program can start. A personal heading that begins with a national letter stored twice is
    // merged like any other.
    void dirtyOldDatabaseReachesTheCurrentVersion()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_dirty.sql")},
                              &error),
                 qPrintable(error));
        CSQLConnection main;
        main.SetDSN(ConnectionString(m_env.database));
        QVERIFY(main.Open());
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        RecordingHost host(m_env.database, answers);
        SetSchemaUpgradeHost(&host);
        SetReviverExitCode(m_env, 0);
        QFile::resize(UpgradeLog().Path(), 0);

        const Run run = Upgrade(query);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.version, 227);
        QCOMPARE(run.transactionOpen, 0);
        int flag = 0;
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, flag, run.result, query, true, UpgradeLog()), 1);

        const QStringList logLines = LogText().split(QLatin1Char('\n'));
        for (const char* skipped : {"IX_UNIQUE_ZASOB", "PK_SKONTRUM", "FK_uSTWYP_uCZYTL", "FK_uWYPOZ_ZASOB", "FK_ZASOB_KSIEGA_INW",
                                    "IX_uCZYTL_NAZIM"}) {
            bool named = false;
            for (const QString& line : logLines)
                named = named || (line.contains(QStringLiteral("Pominięto polecenie, którego dane bazy nie pozwalają wykonać: ")) &&
                                  line.contains(QLatin1String(skipped)));
            QVERIFY2(named, skipped);
        }
        // Keys the rows allow are there; those they refuse are not; every row stays.
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint "
                                             "WHERE conname IN ('fk_ustwyp_zasob', 'fk_ustwyp_uczytl', 'fk_uwypoz_uczytl', "
                                             "'fk_uwypoz_zasob', 'pk_skontrum', 'fk_zasob_opis')")),
                 QStringLiteral("fk_ustwyp_zasob,fk_uwypoz_uczytl,fk_zasob_opis"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname IN ('ix_unique_zasob', 'ix_uczytl_nazim')")),
                 QStringLiteral("0"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT (SELECT count(*) FROM zasob) || '/' || (SELECT count(*) FROM ustwyp) || '/' "
                                             "|| (SELECT count(*) FROM uwypoz) || '/' || (SELECT count(*) FROM skontrum) || '/' "
                                             "|| (SELECT count(*) FROM uczytl)")),
                 QStringLiteral("4/1/2/2/4"));
        // The backup age can be read: the history has the creation row.
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM backup_history WHERE bh_type = 'C'")), QStringLiteral("1"));
        // The library's indexes over names stored twice are passed over with their rows named; the others
        // are there.
        for (const char* line : {"Pominięto indeks IX_KSINW_NAZWA: wiersze KSIEGA_INW o tym samym kluczu (KSINW_NAZWA): "
                                 "KSINW_ID 1: 'Główna'; KSINW_ID 2: 'główna'",
                                 "Pominięto indeks IX_RUB_TEKST: wiersze RODZ_UB o tym samym kluczu (RUB_TEKST): "
                                 "RUB_ID 1: 'Zagubienie'; RUB_ID 4: 'zagubienie'",
                                 "Pominięto indeks IX_SPN_TEKST: wiersze SPOS_NAB o tym samym kluczu (SPN_TEKST): "
                                 "SPN_ID 1: 'Zakup'; SPN_ID 3: 'ZAKUP'",
                                 "Pominięto indeks IX_RKS_TEKST: wiersze RODZ_KS o tym samym kluczu (RKS_TEKST): "
                                 "RKS_ID 1: 'Lektury'; RKS_ID 3: 'lektury'",
                                 "Połączono powtórzone hasło 'Żeromski Stefan' (hasla_os): hos_id 6 w hos_id 5",
                                 "Skontrum bez listy ksiąg inwentarzowych (SKONTRUM_INFO, SKI_ID 2): lista pusta."})
            QVERIFY2(LogText().contains(QString::fromUtf8(line)), line);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes WHERE indexname IN "
                                             "('ix_ksinw_nazwa', 'ix_rub_tekst', 'ix_spn_tekst', 'ix_rks_tekst', 'ix_unique_haslo_os', "
                                             "'ix_unique_haslo_przed')")),
                 QStringLiteral("ix_unique_haslo_os,ix_unique_haslo_przed"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT (SELECT count(*) FROM rodz_ks) || '/' || (SELECT count(*) FROM ksiega_inw) || '/' "
                                             "|| (SELECT count(*) FROM rodz_ub) || '/' || (SELECT count(*) FROM spos_nab) || '/' "
                                             "|| (SELECT string_agg(ski_id || '=' || ski_ksinw_lista, ',' ORDER BY ski_id) FROM skontrum_info)")),
                 QStringLiteral("3/2/4/3/1=,2="));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(wst_hos_id || '-' || wst_opis_id || '-' || wst_hos_num_gr, ',' "
                                             "ORDER BY wst_opis_id, wst_hos_id) FROM wyst_hos JOIN hasla_os ON hos_id = wst_hos_id "
                                             "WHERE hos_tekst = 'Żeromski Stefan'")),
                 QStringLiteral("5-2-5,5-3-5"));
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

    // An index update that does not end its work stops the upgrade before the step at 2.02, which the
    // next run repeats with the update.
    void failedIndexUpdateStopsTheUpgrade()
    {
        OnOldDatabaseForUpgrade([&](CSQLConnection& main, CSQLQuery& query, TestMessageBoxes& boxes, WindowAnswers&, RecordingHost& host) {
            host.indexResult = 0;
            Run run = Upgrade(query);
            QCOMPARE(run.result, -1);
            QCOMPARE(run.version, 202);
            QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("202"));
            QCOMPARE(host.events.filter(QStringLiteral("index rebuild")), QStringList{QStringLiteral("index rebuild at 202 after 4 windows")});
            QCOMPARE(host.events.filter(QStringLiteral("rebuild 1111")), QStringList());
            QVERIFY(LogText().contains(QStringLiteral("[Upgrade] Aktualizacja indeksów nie powiodła się: aktualizacja bazy zatrzymana na "
                                                      "wersji 2.02.")));
            int flag = run.transactionOpen;
            QCOMPARE(ReportSchemaUpgradeOutcome(run.version, flag, run.result, query, true, UpgradeLog()), -2);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 202 ; -1)")});

            host.indexResult = 1;
            host.events.clear();
            run = Upgrade(query);
            QCOMPARE(run.result, 1);
            QCOMPARE(run.version, 227);
            QCOMPARE(host.events, QStringList({QStringLiteral("index rebuild at 202 after 4 windows"),
                                               QStringLiteral("rebuild 1111 at 202 after 4 windows")}));
            main.Close();
        });
    }

    // A library step that fails after an earlier one of the same run completed: the failure names the
    // version the database is really at.
    void failedLibraryStepNamesTheVersionReached()
    {
        CSQLConnection main;
        OpenOldDatabase(main);
        if (QTest::currentTestFailed())
            return;
        // A table where the step at 1.02 makes a view of the descriptions' list.
        QVERIFY(Exec(main, QStringLiteral("CREATE TABLE o_a (x integer)")));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        RecordingHost host(m_env.database, answers);
        SetSchemaUpgradeHost(&host);
        const Run run = Upgrade(query);
        QCOMPARE(run.result, -4);
        QCOMPARE(run.version, 101);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("101"));
        int flag = run.transactionOpen;
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, flag, run.result, query, true, UpgradeLog()), -2);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Aktualizacja bazy danych nie powiodła się. (kod 101 ; -4)")});
        main.Close();
    }

    // Each own step from 1.04 to 1.17 that fails part-way (a fault planted in the database for the
    // step) writes no version and commits nothing: the run stops with -1 at the step's start, and the
    // schema and the settings are as before the run, the work done before the failure undone with it.
    void failingOwnStepKeepsItsVersion_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("logged");
        const QString refuse = QStringLiteral("CREATE FUNCTION planted_fault() RETURNS trigger LANGUAGE plpgsql AS "
                                              "$$ BEGIN RAISE EXCEPTION 'zaplanowany błąd'; END $$; ");
        const QString viewAsTable = QStringLiteral("DROP VIEW %1 CASCADE; CREATE TABLE %1 (x integer)");
        const QString programVersion =
            refuse + QStringLiteral("CREATE TRIGGER planted_fault BEFORE UPDATE ON param FOR EACH ROW WHEN (NEW.par_id = 12) "
                                    "EXECUTE FUNCTION planted_fault()");
        QTest::newRow("1.04") << 104
                              << refuse + "CREATE TRIGGER planted_fault BEFORE UPDATE ON slowa_kl FOR EACH STATEMENT "
                                          "EXECUTE FUNCTION planted_fault()"
                              << "zaplanowany błąd";
        QTest::newRow("1.07") << 107
                              << refuse + "CREATE TRIGGER planted_fault BEFORE INSERT ON server FOR EACH STATEMENT "
                                          "EXECUTE FUNCTION planted_fault()"
                              << "zaplanowany błąd";
        QTest::newRow("1.08") << 108 << "ALTER TABLE hasla_os DROP COLUMN hos_numer CASCADE; ALTER TABLE hasla_os ADD COLUMN hos_numer xml"
                              << "no default operator class";
        QTest::newRow("1.09") << 109 << programVersion << "zaplanowany błąd";
        QTest::newRow("1.10") << 110 << viewAsTable.arg(QLatin1String("zasob_ksinw")) << "is not a view";
        QTest::newRow("1.11") << 111
                              << "DROP TRIGGER trig_hasla ON hasla_os; DROP FUNCTION trig_hasla(); "
                                 "CREATE FUNCTION trig_hasla() RETURNS integer LANGUAGE sql AS 'SELECT 1'"
                              << "cannot change return type";
        QTest::newRow("1.12") << 112 << viewAsTable.arg(QLatin1String("zasob_ksinw")) << "is not a view";
        QTest::newRow("1.13") << 113 << programVersion << "zaplanowany błąd";
        QTest::newRow("1.14") << 114 << viewAsTable.arg(QLatin1String("ubytek_ksinw")) << "is not a view";
        QTest::newRow("1.15") << 115 << viewAsTable.arg(QLatin1String("karwyp")) << "is not a view";
        QTest::newRow("1.16") << 116 << "DROP TABLE server CASCADE" << "does not exist";
        QTest::newRow("1.17") << 117 << viewAsTable.arg(QLatin1String("karwyp")) << "is not a view";
    }
    void failingOwnStepKeepsItsVersion()
    {
        QFETCH(int, from);
        QFETCH(QString, plant);
        QFETCH(QString, logged);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("UPDATE param SET par_int = %1 WHERE par_id = 11; UPDATE param SET par_chr = '1110' "
                                          "WHERE par_id = 21")
                               .arg(from)));
        QVERIFY(Exec(main, plant));
        const QStringList schemaBefore = SchemaLines(main);
        QVERIFY(schemaBefore.size() > 400 && !schemaBefore.first().startsWith(QLatin1String("query failed")));
        const QString settings = QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' "
                                                "|| COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param");
        const QString settingsBefore = Scalar(main, settings);
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        RecordingHost host(m_env.database, answers);
        SetSchemaUpgradeHost(&host);
        SetReviverExitCode(m_env, 0);
        QFile::resize(UpgradeLog().Path(), 0);

        const Run run = Upgrade(query);
        QCOMPARE(run.result, -1);
        QCOMPARE(run.version, from);
        QCOMPARE(run.transactionOpen, 0);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QString::number(from));
        QCOMPARE(Scalar(main, settings), settingsBefore);
        const QStringList diff = Differences(schemaBefore, SchemaLines(main));
        if (!diff.isEmpty())
            qWarning().noquote() << diff.join(QLatin1Char('\n'));
        QVERIFY(diff.isEmpty());
        QVERIFY2(LogText().contains(logged), qPrintable(LogText().right(600)));
        main.Close();
    }

    // A database at 2.27 passes without a step and has its finish marker.
    void currentDatabasePassesUntouched()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        const Run run = Upgrade(query);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.version, 227);
        int flag = run.transactionOpen;
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, flag, run.result, query, true, UpgradeLog()), 1);
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

    // A library that the upgrade took to the current version from 2.24 (the steps write the functions they
    // make again with other line ends than the schema script has), or from the oldest version, restores
    // from its own quick archive, its rows with it.
    void upgradedLibraryRestores_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("from 2.24") << QString();
        QTest::newRow("from 1.00") << QStringLiteral("vey2000_at_100.sql");
    }
    void upgradedLibraryRestores()
    {
        QFETCH(QString, fixture);
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, fixture, &error), qPrintable(error));
        CSQLConnection main;
        main.SetDSN(ConnectionString(m_env.database));
        QVERIFY(main.Open());
        if (fixture.isEmpty())
            QVERIFY(Exec(main, QStringLiteral("UPDATE param SET par_int = 224 WHERE par_id = 11; UPDATE param SET par_chr = '1110' "
                                              "WHERE par_id = 21; DROP VIEW znacznik_konca")));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        // The host's probe of the version is closed before the restore, which wants the database to itself.
        auto host = std::make_unique<RecordingHost>(m_env.database, answers);
        SetSchemaUpgradeHost(host.get());
        SetReviverExitCode(m_env, 0);
        const Run run = Upgrade(query);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.version, 227);
        QVERIFY(Exec(main, QStringLiteral("INSERT INTO opacusr VALUES (7, 7, 'Zażółć gęślą jaźń', 0, 0)")));
        main.Close();
        SetSchemaUpgradeHost(nullptr);
        host.reset();

        // The program's login and the administrator's login kept for the archive runs.
        const QString login = QStringLiteral("vey_upg_prog");
        const QString password = QStringLiteral("Haslo-programu-3");
        QVERIFY(TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                                 "CREATE ROLE %1 LOGIN; END IF; END$$; ALTER ROLE %1 PASSWORD '%2'")
                                      .arg(login, password)));
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), login));
        QVERIFY(CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                                 qEnvironmentVariable("PGPASSWORD")));
        CVolumeArchiveParams p;
        p.databaseName = m_env.database;
        p.fastPath = m_env.dir.filePath(QStringLiteral("fast")) + QLatin1Char('/');
        p.tempFolder = m_env.dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        CArchiveDatabase backup(p);
        QString report;
        QCOMPARE(backup.RunQuickArchive(report, true), int(CArchiveDatabase::QuickOk));
        QVERIFY(main.Open());
        QVERIFY(Exec(main, QStringLiteral("UPDATE opacusr SET nazim = 'po kopii' WHERE id = 7")));
        main.Close();

        p.sqlUser = login;
        p.sqlPassword = password;
        CArchiveDatabase restore(p);
        QString shown;
        restore.m_showSqlError = [&](const QString& text) { shown = text; };
        restore.m_notify = [&](const QString& text, unsigned) { shown += text; return 1; };
        QVERIFY2(restore.RestoreQuickArchive(backup.m_archivePath) == CArchiveDatabase::RestoreQuickOk,
                 qPrintable(shown + QLatin1Char('|') + restore.m_sqlError));
        QVERIFY(main.Open());
        QCOMPARE(Scalar(main, QStringLiteral("SELECT nazim FROM opacusr WHERE id = 7")), QStringLiteral("Zażółć gęślą jaźń"));
        main.Close();
        TestDb::DropDatabase(m_env.database);
        // The schema the program's login keeps for its backups' checks is its own.
        TestDb::DropDatabase(QStringLiteral("wzorzec_") + m_env.database.left(48));
        QVERIFY(TestDb::AdminExec(QStringLiteral("DROP ROLE %1").arg(login)));
    }

    // A database that an earlier program took to 2.27 without the backup history, the readers' name key,
    // the one-row-a-day key of the reading-room visits, the free-text search indexes and the catalogue's
    // count indexes, with an older stocktaking close and older stocktaking starts, gets all of them at the
    // next start, with the creation row the backup age needs and the counts of a day stored twice added up
    // into one row; the next run after that changes nothing.
    void currentDatabaseWithoutLaterObjectsIsCompleted()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("DROP TABLE backup_history; DROP INDEX ix_uczytl_nazim; DROP INDEX ix_uodwcz_dt_odw; "
                                          "INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2026-10-05', 5), ('2026-10-06', 3), "
                                          "('2026-10-05', 7)")));
        // An earlier program's close of the old storage, without the lock on the open stocktaking.
        QVERIFY(Exec(main, QStringLiteral("CREATE OR REPLACE FUNCTION vey_skontrum_end(data_stop varchar, uwagi_stop varchar) "
                                          "RETURNS integer LANGUAGE plpgsql AS $$BEGIN RETURN -1; END$$")));
        // Earlier starts of both storages, which left out the copies without a way of acquisition.
        QVERIFY(Exec(main, QStringLiteral("CREATE OR REPLACE FUNCTION vey_holdingcheck_init(startdate varchar, startnote varchar, "
                                          "par1 varchar, par2 varchar, par3 integer, lastholdingcheck_id integer, "
                                          "lastholdingcheckold_id integer, OUT status integer, OUT res integer) "
                                          "LANGUAGE plpgsql AS $$BEGIN status := 0; res := 9; END$$; "
                                          "CREATE OR REPLACE FUNCTION vey_skontrum_init(data varchar, uwagi varchar, par1 varchar, "
                                          "par2 varchar, OUT res integer) LANGUAGE plpgsql AS $$BEGIN res := 9; END$$")));
        QVERIFY(Exec(main, QStringLiteral("DROP FUNCTION vey_search_indexes(); "
                                          "DROP INDEX ix_ktyt_tekst_szuk, ix_hos_tekst_szuk, ix_opis_dane_trgm, ix_ktyt_tekst_trgm, "
                                          "ix_ktyt_katalog, ix_hos_katalog, ix_opis_bez_typu")));
        // Without the texts kept beside the links (and their triggers), with a title linked meanwhile.
        QVERIFY(Exec(main, QStringLiteral("DROP TABLE wyst_szuk; DROP FUNCTION vey_szuk_wyst, vey_szuk_slownik, vey_search_links CASCADE; "
                                          "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 11, 'Lalka'); "
                                          "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST) VALUES (1, 'Lalka'); "
                                          "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (1, 1)")));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        for (int run = 0; run < 2; ++run) {
            const Run r = Upgrade(query);
            QCOMPARE(r.result, 1);
            QCOMPARE(r.version, 227);
            QCOMPARE(r.transactionOpen, 0);
            QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM backup_history WHERE bh_type = 'C'")), QStringLiteral("1"));
            QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_uczytl_nazim'")), QStringLiteral("1"));
            QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(DT_ODW || '=' || ILOSC, ',' ORDER BY DT_ODW) FROM uODWCZ")),
                     QStringLiteral("2026-10-05=12,2026-10-06=3"));
            QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(szk_rodzaj || szk_klucz || ':' || szk_opis_id || ':' || szk_tekst, ',') "
                                                 "FROM wyst_szuk")),
                     QStringLiteral("t1:1:lalka"));
        }
        EndsAsANewDatabase(main, boxes);
    }

    // A database without the key of the issues' link to their volume gets it, with its index, where the
    // rows allow it; an issue that points at a volume that is gone keeps its row, and the key is passed
    // over and named in the log.
    void volumeKeyIsCompletedWhereTheRowsAllowIt_data()
    {
        QTest::addColumn<bool>("orphan");
        QTest::newRow("issues point at their volumes") << false;
        QTest::newRow("an issue points at a volume that is gone") << true;
    }

    void volumeKeyIsCompletedWhereTheRowsAllowIt()
    {
        QFETCH(bool, orphan);
        CSQLConnection main;
        TestMessageBoxes boxes;
        UpgradeChangedDatabase(main, QStringLiteral("ALTER TABLE ZASOB DROP CONSTRAINT FK_ZASOB_ROCZNIK; DROP INDEX IX_ZAS_RCZ_ID; "
                                                    "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 70, 'Świerszczyk'); "
                                                    "INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZCZ_ISROCZNIK) VALUES (1, 0, 1, 1); "
                                                    "INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZAS_RCZ_ID) VALUES (2, 1, 1, 1, %1)")
                                         .arg(orphan ? 99 : 1));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_constraint WHERE conname = 'fk_zasob_rocznik'")),
                 QString::number(orphan ? 0 : 1));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_zas_rcz_id'")), QStringLiteral("1"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM ZASOB")), QStringLiteral("2"));
        QCOMPARE(LoggedAsPassedOver(QStringLiteral("FK_ZASOB_ROCZNIK")), orphan);
        QCOMPARE(LoggedAsMade(QStringLiteral("FK_ZASOB_ROCZNIK")), !orphan);
        if (!orphan) {
            TestDb::Fresh fresh(TestDb::Kind::Main);
            QVERIFY(fresh.ok());
            QCOMPARE(Differences(SchemaLines(fresh.connection()), SchemaLines(main)), QStringList());
        }
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

    // A database without the key of one card per active reader gets it where the rows allow it; where
    // two active readers share a card, both keep it, and the key is passed over and named in the log
    // (the next start tries again). A deleted reader's card is no obstacle.
    void readerCardKeyIsCompletedWhereTheRowsAllowIt_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("every card with one active reader") << false;
        QTest::newRow("two active readers share a card") << true;
    }

    void readerCardKeyIsCompletedWhereTheRowsAllowIt()
    {
        QFETCH(bool, shared);
        CSQLConnection main;
        TestMessageBoxes boxes;
        UpgradeChangedDatabase(main, QStringLiteral("DROP INDEX IX_uCZYTL_KODRFID_V; "
                                                    "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V, KODRFID) VALUES "
                                                    "('Nowak', 'Jan', 'Nowak Jan', '3b', '', 1, '\\x0a1b'::bytea), "
                                                    "('Stary', 'Ktoś', 'Stary Ktoś', '1a', '', 0, '\\x0a1b'::bytea), "
                                                    "('Kowal', 'Ewa', 'Kowal Ewa', '3b', '', 1, '\\x%1'::bytea)")
                                         .arg(shared ? QStringLiteral("0a1b") : QStringLiteral("0c0d")));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_uczytl_kodrfid_v'")),
                 QString::number(shared ? 0 : 1));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM uCZYTL WHERE KODRFID IS NOT NULL")), QStringLiteral("3"));
        QCOMPARE(LoggedAsPassedOver(QStringLiteral("IX_uCZYTL_KODRFID_V")), shared);
        QCOMPARE(LoggedAsMade(QStringLiteral("IX_uCZYTL_KODRFID_V")), !shared);
        if (shared)
            QCOMPARE(boxes.count(), 0);
        else
            EndsAsANewDatabase(main, boxes);
    }

    // A library made before the dictionaries held one row per text: the rows stored twice are merged into
    // the oldest (a series with its links, record texts and flags), then the unique keys are added.
    void dictionaryTextsStoredTwiceAreMerged()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral(
                               "DROP INDEX IX_UNIQUE_SERIA; DROP INDEX IX_UNIQUE_SLWYD; DROP INDEX IX_UNIQUE_SLMSCWYD; "
                               "DROP INDEX IX_UNIQUE_SLOZNODP; "
                               "INSERT INTO SLOWN_WYD (SLWYD_TEXT) VALUES ('Znak'), ('ZNAK'), ('PWN'); "
                               "INSERT INTO SLOWN_MSCWYD (SLMSCWYD_TEXT) VALUES ('Kraków'), ('Kraków'); "
                               "INSERT INTO SERIA (SER_ID, SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES "
                               "(10, '', 'Seria A', '100000010', 0), (11, '', 'seria a', '101000000', 1), (12, '', 'Inna', '100000010', 1); "
                               "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_DANE) VALUES "
                               "(1, 10, 'Jeden', E'001  avey2000\\r\\n245  aJeden\\r\\n440  a11\\rv2\\r\\n'), "
                               "(2, 10, 'Dwa', E'001  avey2000\\r\\n245  aDwa\\r\\n440  a10\\rv1\\r\\n440  a11\\rv3\\r\\n440  a12\\r\\n'); "
                               "INSERT INTO WYST_SER (WST_SER_ID, WST_OPIS_ID) VALUES (11, 1), (10, 2), (11, 2), (12, 2)")));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        const Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(SLWYD_TEXT, '#' ORDER BY SLWYD_ID) FROM SLOWN_WYD")),
                 QStringLiteral("Znak#PWN"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM SLOWN_MSCWYD")), QStringLiteral("1"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(SER_ID || ':' || SER_TYP_DOK || ':' || SER_ICON, ' ' ORDER BY SER_ID) "
                                             "FROM SERIA")),
                 QStringLiteral("10:101000010:1 12:100000010:1"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(WST_SER_ID || '/' || WST_OPIS_ID, ' ' ORDER BY WST_OPIS_ID, WST_SER_ID) "
                                             "FROM WYST_SER")),
                 QStringLiteral("10/1 10/2 12/2"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(replace(replace(OPIS_DANE, chr(13), '|'), chr(10), ''), ' ' "
                                             "ORDER BY OPIS_ID) FROM OPIS")),
                 QStringLiteral("001  avey2000|245  aJeden|440  a10|v2| 001  avey2000|245  aDwa|440  a10|v1|440  a12|"));
        EndsAsANewDatabase(main, boxes);
    }

    // A database whose functions of the texts kept beside the links are an earlier program's (the table
    // is there) gets the functions of the schema script.
    void earlierLinkTextFunctionsAreReplaced_data()
    {
        QTest::addColumn<QString>("earlier");
        QTest::addColumn<int>("differences");
        QTest::newRow("lock") << "CREATE OR REPLACE FUNCTION vey_szuk_zablokuj(rodzaj \"char\", klucze integer[], opisy integer[]) "
                                 "RETURNS void LANGUAGE plpgsql AS $$BEGIN LOCK TABLE WYST_SZUK IN SHARE ROW EXCLUSIVE MODE; END$$"
                              << 2;
        QTest::newRow("trigger") << "CREATE OR REPLACE FUNCTION vey_szuk_wyst() RETURNS trigger LANGUAGE plpgsql "
                                    "AS $$BEGIN RETURN NULL; END$$"
                                 << 2;
        // The lock of a program before the descriptions' numbers were passed, beside the present one.
        QTest::newRow("lock with two arguments")
            << "CREATE FUNCTION vey_szuk_zablokuj(rodzaj \"char\", klucze integer[]) RETURNS void LANGUAGE plpgsql "
               "AS $$BEGIN LOCK TABLE WYST_SZUK IN SHARE ROW EXCLUSIVE MODE; END$$"
            << 1;
        QTest::newRow("stocktaking close with other arguments")
            << "CREATE FUNCTION vey_skontrum_end(data_stop varchar) RETURNS integer LANGUAGE plpgsql AS $$BEGIN RETURN 0; END$$"
            << 1;
    }
    void earlierLinkTextFunctionsAreReplaced()
    {
        QFETCH(QString, earlier);
        QFETCH(int, differences);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, earlier));
        TestDb::Fresh fresh(TestDb::Kind::Main);
        QVERIFY(fresh.ok());
        QCOMPARE(Differences(SchemaLines(fresh.connection()), SchemaLines(main)).size(), differences);
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(Differences(SchemaLines(fresh.connection()), SchemaLines(main)), QStringList());
        // Settled: the next start replaces nothing.
        const QString functions = QStringLiteral("SELECT string_agg(oid || ':' || xmin, ',' ORDER BY oid) FROM pg_proc "
                                                 "WHERE proname LIKE 'vey\\_sz%' OR proname IN ('vey_search_links', 'vey_skontrum_end')");
        const QString before = Scalar(main, functions);
        r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(Scalar(main, functions), before);
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

    // A database with the indexes of an earlier program gets the ones added since: those of the free-text
    // search, and that of the stocktaking entries' barcodes, which a mark by barcode then goes through.
    void earlierIndexesAreCompleted_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("usedBy");
        QTest::newRow("free-text search") << "ix_opis_bez_typu" << QString();
        // One of the search indexes alone (an older archive that lacks it, every other object there).
        QTest::newRow("free-text search, a trigram index alone") << "ix_opis_dane_trgm" << QString();
        QTest::newRow("free-text search, a prefix index alone") << "ix_hos_tekst_szuk" << QString();
        QTest::newRow("stocktaking barcodes") << "ix_holdingcheckentry_barcode"
                                              << "UPDATE HOLDINGCHECKENTRY e SET status = 3 WHERE e.holdingcheckid = 1 "
                                                 "AND e.status IN (1, 2) AND e.barcode = CAST('BC1' AS citext)";
    }
    void earlierIndexesAreCompleted()
    {
        QFETCH(QString, index);
        QFETCH(QString, usedBy);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("DROP INDEX ") + index));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        const Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = '%1'").arg(index)), QStringLiteral("1"));
        if (!usedBy.isEmpty()) {
            QVERIFY(Exec(main, QStringLiteral("SET enable_seqscan = off")));
            const QString plan = Scalar(main, QStringLiteral("EXPLAIN (FORMAT JSON) ") + usedBy);
            QVERIFY2(plan.contains(index, Qt::CaseInsensitive), qPrintable(plan));
        }
        EndsAsANewDatabase(main, boxes);
    }

    // A database whose register of withdrawals left out the withdrawals without a kind (its view joined
    // the kinds with an inner join) gets the view that lists them; the next start changes nothing.
    void withdrawalsWithoutAKindReachTheRegister()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("DROP VIEW UBYTEK_KSINW; CREATE VIEW UBYTEK_KSINW AS SELECT o.OPIS_TYTUL, o.OPIS_AUTOR, "
                                          "o.OPIS_OZN_TOMU, o.OPIS_RWYD, z.ZKS_SYGNAT, u.UB_NUMER, z.ZAS_ID, z.ZAS_NRI, "
                                          "k.KSINW_WYR_LIT, k.KSINW_ID, r.RUB_TEKST, u.UB_DATA, z.ZKS_CENA, z.ZKS_R_CENY, o.OPIS_ID, "
                                          "z.ZKS_UB_ID, CAST(CAST(1000000 + z.ZKS_CENA AS varchar) AS citext) AS ZKS_CENA_CHAR "
                                          "FROM UBYTEK u JOIN ZASOB z ON u.UB_ID = z.ZKS_UB_ID JOIN OPIS o ON z.ZAS_OPIS_ID = o.OPIS_ID "
                                          "JOIN RODZ_UB r ON u.UB_RUB_ID = r.RUB_ID JOIN KSIEGA_INW k ON z.ZAS_KSINW_ID = k.KSINW_ID; "
                                          "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 11, 'Lalka'); "
                                          "INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, NULL, 3, '2026-05-04'); "
                                          "INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS, ZKS_UB_ID) "
                                          "SELECT 1, 0, 1, min(KSINW_ID), 7, 1, 1 FROM KSIEGA_INW")));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM UBYTEK_KSINW")), QStringLiteral("0"));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(r.transactionOpen, 0);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT UB_NUMER || ':' || ZAS_NRI || ':' || COALESCE(RUB_TEKST, '-') FROM UBYTEK_KSINW")),
                 QStringLiteral("3:7:-"));
        TestDb::Fresh fresh(TestDb::Kind::Main);
        QVERIFY(fresh.ok());
        QCOMPARE(Differences(SchemaLines(fresh.connection()), SchemaLines(main)), QStringList());
        const QString view = QStringLiteral("SELECT oid || ':' || xmin FROM pg_class WHERE relname = 'ubytek_ksinw'");
        const QString before = Scalar(main, view);
        r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(Scalar(main, view), before);
        QCOMPARE(boxes.count(), 0);
        main.Close();
    }

    // A database whose stocktaking entries do not keep their copies gets the column and its index; the
    // entries of the open stocktaking get the copies that hold their numbers now, a closed one's stay
    // without. One whose entries do not keep their status from before a withdrawal gets that column, its
    // entries' copies untouched. One without the old storage's table of rows set aside by a withdrawal (or
    // its index) gets it, also when that is all it lacks. The next start changes nothing.
    void stocktakingEntriesGetTheirCopies_data()
    {
        QTest::addColumn<QString>("dropped");
        QTest::addColumn<QString>("copies");
        const QString columns = QStringLiteral("ALTER TABLE HOLDINGCHECKENTRY DROP COLUMN ");
        QTest::newRow("copies and earlier statuses") << columns + "copyid, DROP COLUMN statusbeforewithdrawal" << "1:-,2:5";
        QTest::newRow("earlier statuses") << columns + "statusbeforewithdrawal" << "1:-,2:-";
        QTest::newRow("the old storage's withdrawn rows") << columns + "statusbeforewithdrawal; DROP TABLE SKONTRUM_UBYTEK" << "1:-,2:-";
        QTest::newRow("the index of the old storage's withdrawn rows")
            << columns + "statusbeforewithdrawal; DROP INDEX IX_SKONTRUM_UBYTEK" << "1:-,2:-";
        // The entries complete: the old storage's table, or its index, is all that is missing.
        QTest::newRow("the old storage's withdrawn rows alone") << "DROP TABLE SKONTRUM_UBYTEK" << "1:-,2:-";
        QTest::newRow("the index of the old storage's withdrawn rows alone") << "DROP INDEX IX_SKONTRUM_UBYTEK" << "1:-,2:-";
    }
    // One copy (number 7 of the first inventory book) and two stocktakings, of status 1 and 0.
    static QString OneCopyAndTwoStocktakings()
    {
        return QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (1, 11, 'Lalka'); "
                              "INSERT INTO ZASOB (ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS) "
                              "SELECT 5, 0, 1, min(KSINW_ID), 7, 0 FROM KSIEGA_INW; "
                              "INSERT INTO HOLDINGCHECK (id, number, startdate, status) VALUES "
                              "(1, 1, '2026-01-01', 1), (2, 2, '2026-12-01', 0); ");
    }
    void stocktakingEntriesGetTheirCopies()
    {
        QFETCH(QString, dropped);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, OneCopyAndTwoStocktakings() + QStringLiteral("INSERT INTO HOLDINGCHECKENTRY (holdingcheckid, inventorybookid, inventorynumber, "
                                          "documenttype, status) SELECT h, min(KSINW_ID), 7, 11, 1 FROM KSIEGA_INW, "
                                          "generate_series(1, 2) h GROUP BY h; ") + dropped));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        QCOMPARE(r.transactionOpen, 0);
        const QString copies = QStringLiteral("SELECT string_agg(holdingcheckid || ':' || COALESCE(CAST(copyid AS text), '-'), ',' "
                                              "ORDER BY holdingcheckid) FROM HOLDINGCHECKENTRY");
        QTEST(Scalar(main, copies), "copies");
        QCOMPARE(Scalar(main, QStringLiteral("SELECT CAST(to_regclass('skontrum_ubytek') IS NOT NULL AND "
                                             "to_regclass('ix_skontrum_ubytek') IS NOT NULL AS integer)")),
                 QStringLiteral("1"));
        const QString index = QStringLiteral("SELECT oid || ':' || xmin FROM pg_class WHERE relname = 'ix_holdingcheckentry_copy'");
        const QString before = Scalar(main, index);
        r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(Scalar(main, index), before);
        EndsAsANewDatabase(main, boxes);
    }

    // A new-storage stocktaking open across the upgrade, with entries of copies an earlier program deleted
    // (and left in it): those entries leave the open stocktaking, which then counts and values as not found
    // only the copies still in the collection, and the log and a message name them; a closed stocktaking
    // keeps its own.
    void entriesOfCopiesDeletedBeforeLeaveTheOpenStocktaking()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, OneCopyAndTwoStocktakings() + QStringLiteral("INSERT INTO HOLDINGCHECKENTRY (holdingcheckid, inventorybookid, inventorynumber, "
                                          "documenttype, status, price) SELECT h, min(KSINW_ID), n, 11, 1, n * 1.5 FROM KSIEGA_INW, "
                                          "generate_series(1, 2) h, (VALUES (7), (8), (9)) v(n) GROUP BY h, n; "
                                          "ALTER TABLE HOLDINGCHECKENTRY DROP COLUMN copyid, DROP COLUMN statusbeforewithdrawal")));
        const QString book = Scalar(main, QStringLiteral("SELECT KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_ID LIMIT 1"));
        QFile::resize(UpgradeLog().Path(), 0);
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        const Run r = Upgrade(query);
        QCOMPARE(r.result, 1);
        QCOMPARE(r.version, 227);
        // Not found, by count and value, of each stocktaking.
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(holdingcheckid || ': ' || n || ' | ' || v, ', ' ORDER BY holdingcheckid) "
                                             "FROM (SELECT holdingcheckid, count(*) AS n, sum(price) AS v FROM HOLDINGCHECKENTRY "
                                             "WHERE status = 1 GROUP BY holdingcheckid) x")),
                 QStringLiteral("1: 3 | 36.00, 2: 1 | 10.50"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(holdingcheckid || ':' || inventorynumber || ':' || "
                                             "COALESCE(CAST(copyid AS text), '-'), ',' ORDER BY holdingcheckid, inventorynumber) "
                                             "FROM HOLDINGCHECKENTRY")),
                 QStringLiteral("1:7:-,1:8:-,1:9:-,2:7:5"));
        QVERIFY2(LogText().contains(QStringLiteral("[Upgrade] Z otwartego skontrum usunięto pozycje egzemplarzy usuniętych przed "
                                                   "aktualizacją (razem 2): %1 nr 8, %1 nr 9.")
                                        .arg(book)),
                 qPrintable(LogText()));
        // The librarian is told which entries left the stocktaking, once.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Z otwartego skontrum usunięto pozycje egzemplarzy usuniętych przed "
                                                           "aktualizacją (razem 2): %1 nr 8, %1 nr 9.\n\nTe egzemplarze nie są już "
                                                           "liczone w skontrum jako nieodnalezione.")
                                                .arg(book)});
        main.Close();
    }

    // Books whose letter mark the lending desk cannot read back (anything but letters) are named, with
    // what to do, in the log and in one message at each pass; the books stay as they are.
    void unreadableBookMarksAreNamed()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('2', 'Stara'), "
                                          "('.B', 'Kropka'), ('Ż', 'Dobra')")));
        QFile::resize(UpgradeLog().Path(), 0);
        CSQLQuery query;
        query.SetConnection(&main);
        for (int pass = 1; pass <= 2; ++pass) {
            TestMessageBoxes boxes;
            const Run r = Upgrade(query);
            QCOMPARE(r.result, 1);
            QCOMPARE(r.version, 227);
            QCOMPARE(boxes.count(), 1);
            const QString text = boxes.texts().first();
            QVERIFY2(text.contains(QStringLiteral("Stara (wyróżnik \"2\")\nKropka (wyróżnik \".B\")")), qPrintable(text));
            QVERIFY(!text.contains(QStringLiteral("Dobra")));
            QVERIFY(text.contains(QStringLiteral("Inne › Ustawienia..., na stronie \"Księgi inwentarzowe\" przycisk \"Edytuj\"")));
            QCOMPARE(LogText().count(QStringLiteral("Stara (wyróżnik \"2\")")), pass);
        }
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(KSINW_WYR_LIT, ',' ORDER BY KSINW_NUM) FROM KSIEGA_INW")),
                 QStringLiteral(",2,.B,Ż"));
        main.Close();
    }

    // Each outcome that ends the start-up, with its message: a database newer than the program, a
    // version no stage handles, a database without its finish marker.
    void outcomesThatEndTheStartUp_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("newer") << "UPDATE param SET par_int = 228 WHERE par_id = 11" << -1 << 228
                               << "Wersja bazy 2.28 nie jest obsługiwana przez program w wersji 16.00"
                               << "Wersja bazy 2.28 nie jest obsługiwana przez program w wersji 16.00";
        QTest::newRow("no stage") << "UPDATE param SET par_int = 150 WHERE par_id = 11" << 1 << 150
                                  << "Aktualizacja bazy danych nie powiodła się. (kod 150 ; 1)"
                                  << "Aktualizacja bazy danych nie powiodła się. (kod 150 ; 1)";
        QTest::newRow("completion fails") << "DROP TABLE backup_history; CREATE DOMAIN backup_history AS integer" << -1 << 227
                                          << "Aktualizacja bazy danych nie powiodła się. (kod 227 ; -1)"
                                          << "Aktualizacja bazy danych nie powiodła się. (kod 227 ; -1)";
        QTest::newRow("no finish marker") << "DROP VIEW znacznik_konca" << 1 << 227
                                          << "Wykryto błędy w schemacie bazy danych. Nie można uruchomić programu. (db: 227)"
                                          << "CheckDbFinishMarker: Objects are missing. DB is broken! Baza zepsuta. "
                                             "Skontaktuj sie z serwisem VEY.";
    }
    void outcomesThatEndTheStartUp()
    {
        QFETCH(QString, prepare);
        QFETCH(int, result);
        QFETCH(int, version);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, prepare));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        Run run = Upgrade(query);
        QCOMPARE(run.result, result);
        QCOMPARE(run.version, version);
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, run.transactionOpen, run.result, query, true, UpgradeLog()), -2);
        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(LogText().contains(logged));
        main.Close();
    }

    // A login that may connect but was given no right on the finish marker (as a second login on a library
    // whose marker an upgrade made again): the start-up names the missing right, not a broken database.
    void finishMarkerWithoutRightIsAMissingRight()
    {
        QVERIFY(MakeDatabase(m_env.database, QString()));
        const QString login = QStringLiteral("rv_noright_%1").arg(QCoreApplication::applicationPid());
        QVERIFY(TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1; CREATE ROLE %1 LOGIN PASSWORD 'NoRight#1'; "
                                                 "GRANT CONNECT ON DATABASE \"%2\" TO %1")
                                      .arg(login, m_env.database)));
        struct Drop {
            QString login, database;
            ~Drop()
            {
                TestDb::AdminExec(QStringLiteral("REVOKE ALL ON DATABASE \"%2\" FROM %1; DROP ROLE IF EXISTS %1").arg(login, database));
            }
        } drop{login, m_env.database};
        CSQLConnection c;
        c.SetDSN(TestDb::ConnectionString(m_env.database, login, QStringLiteral("NoRight#1")));
        QVERIFY(c.Open());
        CSQLQuery query;
        query.SetConnection(&c);
        TestMessageBoxes boxes;
        int open = 0;
        QCOMPARE(ReportSchemaUpgradeOutcome(227, open, 1, query, true, UpgradeLog()), -2);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Login '%1' nie ma prawa odczytu (SELECT) widoku znacznik_konca w tej "
                                                           "bazie: brakuje mu uprawnień do bazy, baza nie jest uszkodzona. Nadaj "
                                                           "loginowi uprawnienia do bazy programem konfiguracyjnym (reviver).")
                                                .arg(login)});
        c.Close();
    }

    // The last steps on a database of 2.24 whose second server already holds the national library's
    // address: that server loses the address, the first one gets it, and the run ends at 2.27.
    void nationalLibraryServerMovesToTheFirstRow()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("DROP VIEW znacznik_konca; UPDATE param SET par_int = 224 WHERE par_id = 11;"
                                          "UPDATE server SET srv_adres = 'stary.example', srv_port = 210 WHERE srv_id = 1;"
                                          "UPDATE server SET srv_adres = '%1' WHERE srv_id = 2")
                                .arg(QLatin1String(SchemaUpgrade::kNationalLibraryEndpoint224))));
        CSQLQuery query;
        query.SetConnection(&main);
        const Run run = Upgrade(query);
        QCOMPARE(run.result, 1);
        QCOMPARE(run.version, 227);
        QCOMPARE(Scalar(main, QStringLiteral("SELECT string_agg(srv_adres || ':' || srv_port, ',' ORDER BY srv_id) FROM server")),
                 QStringLiteral("%1:1921,0.0.0.0:999").arg(QLatin1String(SchemaUpgrade::kNationalLibraryEndpoint226)));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT count(*) FROM information_schema.views WHERE table_name = 'znacznik_konca'")),
                 QStringLiteral("1"));
        main.Close();
    }

    // Without the library file a database at 1.00 stays as it is.
    void missingLibraryStopsTheUpgrade()
    {
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("UPDATE param SET par_int = 100 WHERE par_id = 11")));
        CSQLQuery query;
        query.SetConnection(&main);
        QTemporaryDir empty;
        qputenv("VEY_PROGRAM_DIR", empty.path().toLocal8Bit());
        TestMessageBoxes boxes;
        const Run run = Upgrade(query);
        qputenv("VEY_PROGRAM_DIR", m_env.programFolder.toLocal8Bit());
        QCOMPARE(run.result, -100);
        QCOMPARE(run.version, 100);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Brak pliku VEYDBUpgrade.dll")});
        QVERIFY(LogText().contains(QStringLiteral("|Brak pliku VEYDBUpgrade.dll")));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("100"));
        main.Close();
    }

    // A step from 2.13 on that fails leaves its transaction open; the caller's rollback undoes the whole
    // step (here the server statements before the failing finish marker) and shows the Part's message,
    // on the server machine with the version and code, on a client the remote-upgrade text.
    void failedStepIsRolledBackWhole_data()
    {
        QTest::addColumn<bool>("serverMachine");
        QTest::addColumn<QString>("message");
        QTest::newRow("server") << true << "Aktualizacja bazy danych nie powiodła się. (kod 226 ; 22780)";
        QTest::newRow("client") << false
                                << "Program nie może aktualizować bazy zdalnie!\r\nProszę o przeprowadzenie aktualizacji bazy na "
                                   "serwerze (aktualizacja się odbędzie podczas pierwszego uruchomienia programu na serwerze)";
    }
    void failedStepIsRolledBackWhole()
    {
        QFETCH(bool, serverMachine);
        QFETCH(QString, message);
        CSQLConnection main;
        OpenNewDatabase(main);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(Exec(main, QStringLiteral("UPDATE param SET par_int = 226 WHERE par_id = 11")));
        QVERIFY(Exec(main, QStringLiteral("UPDATE server SET srv_adres = 'stary.example', srv_port = 210 WHERE srv_id = 1")));
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        Run run = Upgrade(query);
        QCOMPARE(run.result, 22780);
        QCOMPARE(run.version, 226);
        QCOMPARE(run.transactionOpen, 1);
        QCOMPARE(ReportSchemaUpgradeOutcome(run.version, run.transactionOpen, run.result, query, serverMachine, UpgradeLog()), -2);
        QCOMPARE(run.transactionOpen, 0);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(Scalar(main, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("226"));
        QCOMPARE(Scalar(main, QStringLiteral("SELECT srv_adres || ':' || srv_port FROM server WHERE srv_id = 1")),
                 QStringLiteral("stary.example:210"));
        main.Close();
    }
};

QTEST_MAIN(TestSchemaUpgrade)
#include "tst_schema_upgrade.moc"
