// The schema upgrade of an old database with series, run with the program's own maintenance windows
// and jobs (the index update, the description updates, the database rebuild) on the main connection, as
// the application's host runs them: the series update that fails leaves the step at its version, a link
// lost after the update committed makes the next run repeat the step, and every description keeps its
// series through it all.
#include "app/admin/CAdminSchemaUpgradeHost.h"
#include "app/admin/CDatabaseRebuildDlg.h"
#include "app/admin/CIndexRebuildDlg.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "backup/CSchemaUpgrade.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "UpgradeTestSupport.h"
#include "db/VeySecret.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <functional>

using namespace UpgradeTest;

namespace {

// The application's host, with something done before and after the series update of the step at 2.01.
class JobsHost : public CAdminSchemaUpgradeHost {
public:
    // The index update waits for its window to be closed by hand; the series links it would make are in
    // the database already.
    int RunIndexRebuildDialog() override { return 1; }
    int RunDatabaseInitDialog(int mode) override
    {
        if (mode == 1 && before)
            before();
        const int result = CAdminSchemaUpgradeHost::RunDatabaseInitDialog(mode);
        if (mode == 1)
            seriesUpdates << result;
        if (mode == 1 && after)
            after();
        return result;
    }
    int RunDatabaseRebuild(bool descriptions, bool subjectHeadings, bool formalHeadings, bool holdings) override
    {
        return RunDatabaseRebuildDialog(subjectHeadings, formalHeadings, descriptions, holdings);
    }

    std::function<void()> before;
    std::function<void()> after;
    QList<int> seriesUpdates;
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

} // namespace

class TestSchemaUpgradeJobs : public QObject {
    Q_OBJECT

private:
    Environment m_env;

    // Runs a statement on a connection of its own (the test's, beside the program's).
    bool Admin(const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        return c.Open() && Exec(c, sql);
    }
    QString AdminScalar(const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(ConnectionString(m_env.database));
        return c.Open() ? Scalar(c, sql) : QStringLiteral("no connection");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Prepare(m_env));
        QVERIFY(TestDb::ClusterConfigured());
        VeyApp().m_schemaVersion = 227;
    }
    void cleanupTestCase()
    {
        SetSchemaUpgradeHost(nullptr);
        VeyApp().m_mainConnection.Close();
        TestDb::DropDatabase(m_env.database);
        TestDb::DropDatabase(m_env.otherDatabase);
    }

    // A 1.00 database whose record texts name their headings, updated by "-UPDATE -SILENT" as the start-up
    // runs it, with the upgrade library and the program's own jobs: nobody answers, so nothing may wait
    // for an answer (the question before the scan, the library's window for each step, the index update's
    // window); every question is answered in the log. The headings the record texts name are kept: the
    // duplicates merged at 1.02 are named by the kept heading's number, a co-author stays a co-author, a
    // heading whose row is gone is refused and logged rather than saved without a name, spellings in
    // another letter case each keep their text and their descriptions, and a series number that names
    // no series stays the series' text. The index update that 1.03 asks for runs where its tables are.
    // A description that cannot be saved again keeps the links it had, and the update is not told as a
    // full success.
    void oldDatabaseUpdatedUnattended()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_dirty.sql"),
                                                          QStringLiteral("vey2000_at_100_texts.sql")},
                              &error),
                 qPrintable(error));
        VeyApp().m_mainConnection.Close();
        QFile::resize(UpgradeLog().Path(), 0);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        // A window that waits to be closed by hand is closed here, and noted.
        QStringList waitedFor;
        answers.SetTick([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CIndexRebuildDlg*>(w);
                if (dlg && dlg->isVisible() && dlg->CloseButton()->isEnabled()) {
                    waitedFor << dlg->windowTitle();
                    dlg->CloseButton()->click();
                }
            }
        });
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        SetReviverExitCode(m_env, 0);

        CVEY2000App app;
        CStartupChecks& checks = CStartupChecks::Of(app);
        QStringList printed;
        checks.m_printLine = [&](const QString& line) { printed << line; };
        app.m_arguments = QStringList{QStringLiteral("VEYLumetra"), QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"),
                                      QStringLiteral("-U"), qEnvironmentVariable("PGUSER"), QStringLiteral("-H"),
                                      qEnvironmentVariable("PGPASSWORD"), QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie"))};
        QVERIFY(app.ParseCommandLineSwitches());
        app.RunCommandLineUpdate();
        SetSchemaUpgradeHost(nullptr);

        const QString log = LogText();
        // The copy made before the update is no way back through the program, and the update says so.
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.first().startsWith(QStringLiteral("Kopia bazy sprzed aktualizacji (wersja 1.00) zapisana w pliku ")),
                 qPrintable(printed.first()));
        printed.removeFirst();
        // The description whose heading row is gone could not be saved again: the update says so.
        QCOMPARE(printed, QStringList{QStringLiteral("Baza została zaktualizowana, ale nie w całości.\r\nNie udało się zapisać ponownie "
                                                     "opisów o id: 4 (razem 1); zachowały one dotychczasowe indeksy.\nSzczegóły "
                                                     "zapisano w pliku vey.log.")});
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(answers.Texts(), QStringList());
        QCOMPARE(answers.PasswordDialogs(), 0);
        QCOMPARE(waitedFor, QStringList());
        for (const char* answered : {"[Bez obsługi] Przy pierwszym uruchomieniu nowej wersji programu nastąpi skanowanie bazy danych.",
                                     "Czy chcesz kontynuować? (odpowiedź: Tak)",
                                     "[Bez obsługi] Aktualizacja bazy z wersji 1.00 do 1.01 (odpowiedź: OK)",
                                     "[Bez obsługi] Aktualizacja bazy z wersji 1.03 do 1.04 (odpowiedź: OK)",
                                     "[Bez obsługi] Nie udało się zapisać ponownie opisów o id: 4 (razem 1)"})
            QVERIFY2(log.contains(QString::fromUtf8(answered)), answered);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));

        // The index update ran on tables it can work on, and not in vain.
        QVERIFY(!log.contains(QStringLiteral("ser_icon")));
        QVERIFY(!log.contains(QStringLiteral("Aktualizacja indeksów nie powiodła się")));
        // The merged duplicates: the record texts name the kept headings.
        for (const char* merged : {"Opisy wskazujące hos_id 2 wskazują teraz hos_id 1: 1.", "Opisy wskazujące hos_id 6 wskazują teraz hos_id 5: 1.",
                                   "Opisy wskazujące skl_id 2 wskazują teraz skl_id 1: 1."})
            QVERIFY2(log.contains(QString::fromUtf8(merged)), merged);
        // Every description's headings by their links, as its record text names them.
        QCOMPARE(AdminScalar(QStringLiteral(
                     "SELECT string_agg(t, ' | ' ORDER BY t) FROM ("
                     "SELECT w.wst_opis_id || ' hos ' || h.hos_id || ' ' || h.hos_tekst AS t FROM wyst_hos w JOIN hasla_os h ON h.hos_id = w.wst_hos_id "
                     "UNION ALL SELECT w.wst_opis_id || ' skl ' || k.skl_id || ' ' || k.skl_tekst FROM wyst_skl w JOIN slowa_kl k ON k.skl_id = w.wst_skl_id "
                     "UNION ALL SELECT w.wst_opis_id || ' ser ' || s.ser_tekst FROM wyst_ser w JOIN seria s ON s.ser_id = w.wst_ser_id) x")),
                 QStringLiteral("1 hos 1 Mickiewicz Adam | 1 hos 8 Śniadecki Jan | 1 skl 1 Poezja polska | 1 skl 4 Środowisko | "
                                "2 hos 5 Żeromski Stefan | 2 hos 9 śniadecki jan | 2 skl 3 Powieść | "
                                "3 hos 5 Żeromski Stefan | 3 hos 7 Sienkiewicz Henryk | 3 ser 77 | 3 skl 5 ŚRODOWISKO | 4 skl 3 Powieść"));
        // The description that could not be saved again keeps the links it had, its title's too.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(k.ktyt_tekst, ', ') FROM wyst_tyt w JOIN kat_tytul k ON k.ktyt_id = "
                                            "w.wst_ktyt_id WHERE w.wst_opis_id = 4")),
                 QStringLiteral("Nad Niemnem"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT opis_autor FROM opis WHERE opis_id = 3")), QStringLiteral("Sienkiewicz Henryk"));
        // No heading or series without a name; the heading that is gone is named in the log, and the
        // description keeps its number.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT (SELECT count(*) FROM hasla_os WHERE COALESCE(hos_tekst, '') = '') + "
                                            "(SELECT count(*) FROM slowa_kl WHERE COALESCE(skl_tekst, '') = '') + "
                                            "(SELECT count(*) FROM seria WHERE COALESCE(ser_tekst, '') = '')")),
                 QStringLiteral("0"));
        QVERIFY(log.contains(QStringLiteral("Opis o id = 4 wskazuje hasło, którego nie ma w bazie (HASLA_OS 99).")));
        QVERIFY(AdminScalar(QStringLiteral("SELECT opis_dane FROM opis WHERE opis_id = 4")).contains(QStringLiteral("100  a99\r\n")));
        QVERIFY(log.contains(QStringLiteral("Opis o id = 3 wskazuje serię o numerze 77, której nie ma w bazie: numer pozostaje tekstem serii.")));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(skl_id || ' ' || skl_tekst, ', ' ORDER BY skl_id) FROM slowa_kl")),
                 QStringLiteral("1 Poezja polska, 3 Powieść, 4 Środowisko, 5 ŚRODOWISKO"));
        VeyApp().m_mainConnection.Close();
    }

    // Two libraries on one server: a new one under the data source VEY2000 and one at 1.00 under another
    // data source, which "-UPDATE -SILENT -DSN" names with the password in a file. Every step runs on the
    // library named, the library steps too, with the password of the file whatever login is stored for
    // them; the other library is left exactly as it was.
    void updateRunsOnlyOnTheLibraryNamed_data()
    {
        QTest::addColumn<bool>("storedLoginWorks");
        QTest::newRow("stored administrator login works") << true;
        QTest::newRow("stored administrator login refused") << false;
    }
    void updateRunsOnlyOnTheLibraryNamed()
    {
        QFETCH(bool, storedLoginWorks);
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QString(), &error), qPrintable(error));
        QVERIFY2(MakeDatabase(m_env.otherDatabase, QStringLiteral("vey2000_at_100.sql"), &error), qPrintable(error));
        const QString iniPath = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VEYLumetra.ini");
        {
            QSettings ini(iniPath, QSettings::IniFormat);
            ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"),
                         VeySecret::Protect(storedLoginWorks ? qEnvironmentVariable("PGPASSWORD") : QStringLiteral("zle-haslo")));
        }
        CSQLConnection current;
        current.SetDSN(ConnectionString(m_env.database));
        QVERIFY(current.Open());
        const QStringList schemaBefore = SchemaLines(current);
        const QString rowsBefore = Scalar(current, QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' || "
                                                                  "COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param"));
        current.Close();

        const QString passwordFile = m_env.dir.filePath(QStringLiteral("haslo"));
        {
            QFile f(passwordFile);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            f.write(qEnvironmentVariable("PGPASSWORD").toUtf8() + "\n");
        }
        VeyApp().m_mainConnection.Close();
        QFile::resize(UpgradeLog().Path(), 0);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        answers.SetTick([&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<CIndexRebuildDlg*>(w);
                if (dlg && dlg->isVisible() && dlg->CloseButton()->isEnabled())
                    dlg->CloseButton()->click();
            }
        });
        SetSchemaUpgradeHost(&AdminSchemaUpgradeHost());
        SetReviverExitCode(m_env, 0);
        int exitCode = -1;
        QStringList printed;
        {
            CVEY2000App app;
            CStartupChecks& checks = CStartupChecks::Of(app);
            checks.m_printLine = [&](const QString& line) { printed << line; };
            app.m_arguments = QStringList{QStringLiteral("VEYLumetra"), QStringLiteral("-UPDATE"), QStringLiteral("-SILENT"),
                                          QStringLiteral("-DSN"), QStringLiteral("VEYINNA"), QStringLiteral("-U"),
                                          qEnvironmentVariable("PGUSER"), QStringLiteral("-HFILE"), passwordFile,
                                          QStringLiteral("-A"), m_env.dir.filePath(QStringLiteral("kopie-inna"))};
            QVERIFY(app.ParseCommandLineSwitches());
            exitCode = app.RunCommandLineUpdate();
        }
        SetSchemaUpgradeHost(nullptr);
        {
            QSettings ini(iniPath, QSettings::IniFormat);
            ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
        }

        const QString log = LogText();
        // The descriptions of 1.00 have no record text to be saved again from: the update says it is not
        // whole, and ends with its own exit code for that.
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.last().startsWith(QStringLiteral("Baza została zaktualizowana, ale nie w całości.")), qPrintable(printed.last()));
        QCOMPARE(exitCode, 2);
        QVERIFY2(!log.contains(QStringLiteral("'%1'").arg(m_env.database)), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("Zmiana kontekstu połączenia na '%1'.").arg(m_env.otherDatabase)));
        CSQLConnection other;
        other.SetDSN(ConnectionString(m_env.otherDatabase));
        QVERIFY(other.Open());
        QCOMPARE(Scalar(other, QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("227"));
        other.Close();
        // The library under VEY2000 is as it was.
        QVERIFY(current.Open());
        QCOMPARE(Differences(schemaBefore, SchemaLines(current)), QStringList());
        QCOMPARE(Scalar(current, QStringLiteral("SELECT string_agg(par_id || '=' || COALESCE(par_int::text, '') || '/' || "
                                                "COALESCE(par_chr, ''), ',' ORDER BY par_id) FROM param")),
                 rowsBefore);
        current.Close();
        VeyApp().m_mainConnection.Close();
        TestDb::DropDatabase(m_env.otherDatabase);
    }

    void seriesSurviveAFailedUpdateAndALostLink()
    {
        QString error;
        QVERIFY2(MakeDatabase(m_env.database, QStringList{QStringLiteral("vey2000_at_100.sql"), QStringLiteral("vey2000_at_100_series.sql")},
                              &error),
                 qPrintable(error));
        CSQLConnection& main = VeyApp().m_mainConnection;
        main.Close();
        main.SetDSN(ConnectionString(m_env.database));
        QVERIFY(main.Open());
        CSQLQuery query;
        query.SetConnection(&main);
        TestMessageBoxes boxes;
        WindowAnswers answers;
        JobsHost host;
        SetSchemaUpgradeHost(&host);
        SetReviverExitCode(m_env, 0);
        auto upgradeOn = [&](CSQLQuery& on, int& version, int& transactionOpen) {
            version = AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")).toInt();
            return UpgradeDatabaseSchema(version, transactionOpen, on, 0, UpgradeLog());
        };
        auto upgrade = [&](int& version, int& transactionOpen) { return upgradeOn(query, version, transactionOpen); };

        // 1. The series update fails (a new series cannot be added): the step stays at its version.
        host.before = [&] {
            QVERIFY(Admin(QStringLiteral("CREATE FUNCTION vey_test_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                         "$$BEGIN RAISE EXCEPTION 'zaplanowany błąd'; END$$; "
                                         "CREATE TRIGGER vey_test_refuse BEFORE INSERT ON SERIA FOR EACH ROW "
                                         "EXECUTE FUNCTION vey_test_refuse()")));
        };
        int version = 0, transactionOpen = 0;
        int result = upgrade(version, transactionOpen);
        QCOMPARE(host.seriesUpdates, QList<int>{0});
        QCOMPARE(result, 2019);
        QCOMPARE(version, 201);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("200"));

        // 2. The update ends its work, and the link to the server is lost before the step writes its
        // version: the next run repeats the step.
        QVERIFY(Admin(QStringLiteral("DROP TRIGGER vey_test_refuse ON SERIA; DROP FUNCTION vey_test_refuse()")));
        QString backend;
        host.before = [&] { QVERIFY(query.ExecScalarString(backend, QStringLiteral("SELECT pg_backend_pid()"))); };
        host.after = [&] {
            QVERIFY(Admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
            QTRY_COMPARE_WITH_TIMEOUT(AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(backend)),
                                      QStringLiteral("0"), 10000);
        };
        result = upgrade(version, transactionOpen);
        QCOMPARE(host.seriesUpdates, (QList<int>{0, 1}));
        QVERIFY(result != 1);
        QCOMPARE(AdminScalar(QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")), QStringLiteral("200"));

        // 3. The next run on a new link repeats the step and goes on to the end.
        host.before = nullptr;
        host.after = nullptr;
        main.Close();
        QVERIFY(main.Open());
        CSQLQuery again;
        again.SetConnection(&main);
        result = upgradeOn(again, version, transactionOpen);
        QCOMPARE(result, 1);
        QCOMPARE(version, 227);
        QCOMPARE(host.seriesUpdates, (QList<int>{0, 1, 1}));

        // Every description has its series, by its links and by the numbers of its record text.
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(t, ' | ' ORDER BY opis_id) FROM (SELECT w.wst_opis_id AS opis_id, "
                                            "w.wst_opis_id || ':' || string_agg(s.ser_dodat || s.ser_tekst, ',' ORDER BY s.ser_tekst) AS t "
                                            "FROM wyst_ser w JOIN seria s ON s.ser_id = w.wst_ser_id GROUP BY w.wst_opis_id) x")),
                 QStringLiteral("1:Lektury szkolne | 2:Biblioteka Narodowa,Lektury szkolne | 3:Klasyka"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT string_agg(o.opis_id || ':' || s.ser_tekst, ' | ' ORDER BY o.opis_id, s.ser_tekst) "
                                            "FROM opis o CROSS JOIN LATERAL regexp_matches(o.opis_dane, '440  a([0-9]+)', 'g') AS m(n) "
                                            "JOIN seria s ON s.ser_id = CAST(m.n[1] AS integer)")),
                 QStringLiteral("1:Lektury szkolne | 2:Biblioteka Narodowa | 2:Lektury szkolne | 3:Klasyka"));
        QCOMPARE(AdminScalar(QStringLiteral("SELECT count(*) FROM seria")), QStringLiteral("3"));
        main.Close();
    }
};

QTEST_MAIN(TestSchemaUpgradeJobs)
#include "tst_schema_upgrade_jobs.moc"
