// The schema upgrade of an old database with series, run with the program's own maintenance windows
// and jobs (the index update, the description updates, the database rebuild) on the main connection, as
// the application's host runs them: the series update that fails leaves the step at its version, a link
// lost after the update committed makes the next run repeat the step, and every description keeps its
// series through it all.
#include "app/admin/CAdminSchemaUpgradeHost.h"
#include "app/admin/CDatabaseRebuildDlg.h"
#include "backup/CSchemaUpgrade.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "UpgradeTestSupport.h"

#include <QtTest>

#include <functional>

using namespace UpgradeTest;

namespace {

// The application's host, with something done before and after the series update of the step at 2.01.
class JobsHost : public CAdminSchemaUpgradeHost {
public:
    // The index update after 1.03 waits for its window to be closed by hand; the series links it would
    // make are in the database already.
    void RunIndexRebuildDialog() override {}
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
