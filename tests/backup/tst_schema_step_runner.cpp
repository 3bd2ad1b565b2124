// The statement runner of the schema steps: a column change takes down and puts back the views that read
// the column whatever their names, and a statement the data does not allow is passed over inside the
// step's transaction without undoing the rest of it.
#include "db/CSQLQuery.h"
#include "backup/CSchemaStepRunner.h"
#include "backup/UpgradeLock.h"
#include "db/Logger.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSchemaStepRunner : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    Logger& Log()
    {
        static Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
        return log;
    }
    QString LogText()
    {
        QFile f(Log().Path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestDb::ClusterConfigured());
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
        QDir().mkpath(m_dir.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    }

    // Views of any name, including ones that only a quoted name can give (blanks, capitals, a quote,
    // a semicolon), come back unchanged over the widened column, and nothing else runs.
    void alterColumnPutsBackViewsOfAnyName()
    {
        TestDb::Fresh db;
        QVERIFY(db.ok());
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE probe (c vc50)")));
        QVERIFY(db.exec(QStringLiteral("CREATE VIEW \"Lista Wypożyczeń\" AS SELECT c FROM probe")));
        QVERIFY(db.exec(QStringLiteral("CREATE VIEW \"w\"\"; DROP TABLE param; --\" AS SELECT c FROM \"Lista Wypożyczeń\"")));
        QVERIFY(db.exec(QStringLiteral("INSERT INTO probe VALUES ('abc')")));
        CSQLQuery query;
        query.SetConnection(&db.connection());
        int transaction = 0;
        CSchemaStepRunner r(query, Log(), transaction);
        QVERIFY2(r.AlterColumn(QStringLiteral("probe"), QStringLiteral("c"), QStringLiteral("vc150"), false), qPrintable(r.LastError()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(c.relname || ':' || format_type(a.atttypid, a.atttypmod), ',' "
                                          "ORDER BY c.relname) FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                                          "AND a.attname = 'c' WHERE c.relname IN ('probe', 'Lista Wypożyczeń', "
                                          "'w\"; DROP TABLE param; --')")),
                 QStringLiteral("Lista Wypożyczeń:vc150,probe:vc150,w\"; DROP TABLE param; --:vc150"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT c FROM \"w\"\"; DROP TABLE param; --\"")), QStringLiteral("abc"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM param WHERE par_id = 11")), QStringLiteral("1"));
    }

    // Inside the step's transaction: the statement before and the one after a refused unique index stay,
    // the refused one is logged with its text, and the transaction commits.
    void passOverKeepsTheRestOfTheStep()
    {
        TestDb::Fresh db;
        QVERIFY(db.ok());
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE probe (n integer); INSERT INTO probe VALUES (1), (1)")));
        CSQLQuery query;
        query.SetConnection(&db.connection());
        int transaction = 0;
        // A step commits only under the library's upgrade lock.
        const UpgradeLock::Hold lock(db.connection(), &db.connection(), UpgradeLock::AtOnce);
        QVERIFY(lock.Taken());
        CSchemaStepRunner r(query, Log(), transaction);
        QVERIFY(r.Begin());
        QVERIFY(r.Exec(QStringLiteral("INSERT INTO probe VALUES (2)")));
        QVERIFY(r.ExecPassOver(QStringLiteral("CREATE UNIQUE INDEX IX_PROBE_N ON probe (n)")));
        QVERIFY(r.Exec(QStringLiteral("INSERT INTO probe VALUES (3)")));
        QVERIFY(r.ExecPassOver(QStringLiteral("CREATE INDEX IX_PROBE_PLAIN ON probe (n)")));
        QVERIFY(r.Commit());
        QCOMPARE(transaction, 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(n::text, ',' ORDER BY n) FROM probe")), QStringLiteral("1,1,2,3"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(indexname, ',') FROM pg_indexes WHERE tablename = 'probe'")),
                 QStringLiteral("ix_probe_plain"));
        QVERIFY(LogText().contains(QStringLiteral("Pominięto polecenie, którego dane bazy nie pozwalają wykonać: "
                                                  "CREATE UNIQUE INDEX IX_PROBE_N ON probe (n)")));
    }

    // A part of a step whose upgrade does not hold the library's lock (its lock's session ended meanwhile)
    // commits nothing: the commit fails, says why, and the part is rolled back.
    void commitWithoutTheLockStoresNothing()
    {
        TestDb::Fresh db;
        QVERIFY(db.ok());
        QVERIFY(db.exec(QStringLiteral("CREATE TABLE probe (n integer)")));
        CSQLQuery query;
        query.SetConnection(&db.connection());
        int transaction = 0;
        CSchemaStepRunner r(query, Log(), transaction);
        QVERIFY(r.Begin());
        QVERIFY(r.Exec(QStringLiteral("INSERT INTO probe VALUES (1)")));
        QVERIFY(!r.Commit());
        r.Rollback();
        QCOMPARE(transaction, 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM probe")), QStringLiteral("0"));
        QVERIFY(LogText().contains(QStringLiteral("Aktualizacja bazy utraciła blokadę aktualizacji: zmiany nie zostały zapisane")));
    }

    // A statement whose text could not be made (an object the built-in script lacks) fails; the server
    // would take an empty text for success.
    void emptyStatementFails()
    {
        TestDb::Fresh db;
        QVERIFY(db.ok());
        CSQLQuery query;
        query.SetConnection(&db.connection());
        int transaction = 0;
        CSchemaStepRunner r(query, Log(), transaction);
        QVERIFY(!r.Exec(QString()));
        QVERIFY(!r.ReplaceView(QStringLiteral("KARWYP"), QString()));
    }
};

QTEST_MAIN(TestSchemaStepRunner)
#include "tst_schema_step_runner.moc"
