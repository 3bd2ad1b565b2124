// The stocktaking procedures the schema steps install, on a new database: the refusals that keep one
// stocktaking open at a time and the deletion that keeps the base of a later stocktaking.
#include "db/CSQLQuery.h"
#include "backup/SchemaObjects.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

// Runs the stocktaking procedures against one scratch database and compares their result codes and
// the rows they leave. initTestCase installs the procedures and a fixture of three copies, and the
// two test slots then share that database. Qt Test runs slots in declaration order, and each start
// is refused while a stocktaking is open, so the new-storage slot has to close its last one before
// the old-storage slot begins. Expected codes and rows depend on the statements before them, so
// moving or adding a call shifts later results.
class TestSchemaProcedures : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    // Reads one value as text, which is why the queries below join several columns with '/' or ':'
    // and compare a single string.
    QString Q(const QString& sql) { return m_db->scalar(sql); }
    // QVERIFY2 returns from this helper only: a failed statement marks the test as failed, but the
    // calling slot runs on.
    void Exec(const QString& sql) { QVERIFY2(m_db->exec(sql), qPrintable(sql)); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toLocal8Bit());
        QDir().mkpath(m_home.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        for (const char* name : {"vey_skontrum_init", "vey_skontrum_end", "vey_skontrum_del", "vey_holdingcheck_init",
                                 "vey_holdingcheck_del", "vey_holdingcheck_unend", "vey_recreate_user"}) {
            const QString sql = SchemaObjects::Procedure(QString::fromLatin1(name));
            // The server accepts an empty statement without an error, so a procedure name with no
            // text has to be caught here.
            QVERIFY(!sql.isEmpty());
            QString error;
            QVERIFY2(m_db->exec(sql, &error), qPrintable(error));
        }
        // The start of databases older than yearly volumes is the script's own, less that one term.
        const QString older = SchemaObjects::SkontrumInitWithoutYearlyVolumes();
        QVERIFY(older.contains(QStringLiteral("(o.OPIS_TYP < 60 OR o.OPIS_TYP > 80)")));
        QVERIFY(!older.contains(QStringLiteral("ZCZ_ISROCZNIK")));
        // Two books' worth of copies: 1 and 2 in the main book, 2 on loan; 3 withdrawn.
        Exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (1, 11, 'Lalka', 'Prus')"));
        // Number 7 is what the new storage must later report as lastlossnumber; copy 3 points at
        // this row through ZKS_UB_ID.
        Exec(QStringLiteral("INSERT INTO UBYTEK (UB_ID, UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, 1, 7, '2020-01-01')"));
        Exec(QStringLiteral("INSERT INTO ZASOB (ZAS_ID, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS, ZKS_UB_ID) VALUES "
                            "(1, 1, 1, 1, 0, NULL), (2, 1, 1, 2, 0, NULL), (3, 1, 1, 3, 1, 1)"));
        Exec(QStringLiteral("INSERT INTO uCZYTL (ID, NAZIM) VALUES (1, 'Nowak Anna')"));
        // Both dates are long past, yet copy 2 is still expected to count as on loan.
        Exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (1, 2, '2020-01-01', '2020-01-15')"));
    }
    void cleanupTestCase() { m_db.reset(); }

    void newStorageStartsOneStocktakingAtATime()
    {
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_init('2024-01-10', 'start', '1', '', 1, 0, 0)")),
                 QStringLiteral("0/0"));
        const QString id = Q(QStringLiteral("SELECT max(id) FROM holdingcheck"));
        // Row 14 of param holds the id of the open stocktaking; the manual closes below set it to
        // 0 along with status 1.
        QCOMPARE(Q(QStringLiteral("SELECT par_int || ' ' || par_chr FROM param WHERE par_id = 14")), id + QStringLiteral(" aktualne skontrum"));
        // Copy 1 is on the shelf (1), copy 2 on loan (5), copy 3 withdrawn (4).
        QCOMPARE(Q(QStringLiteral("SELECT string_agg(inventorynumber || ':' || status, ',' ORDER BY inventorynumber) FROM holdingcheckentry")),
                 QStringLiteral("1:1,2:5,3:4"));
        QCOMPARE(Q(QStringLiteral("SELECT lastinventorynumber || '/' || lastlossnumber FROM holdingcheckinvbook")), QStringLiteral("3/7"));
        // count(column) skips nulls, so 3/2 means that one of the three rows has no way of
        // acquisition.
        QCOMPARE(Q(QStringLiteral("SELECT count(*) || '/' || count(wayacquisitionid) FROM holdingcheckwayacq")), QStringLiteral("3/2"));

        // Open: a second start is refused and changes nothing; so is a reopening.
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_init('2024-02-10', '', '1', '', 0, 0, 0)")),
                 QStringLiteral("10/10"));
        QCOMPARE(Q(QStringLiteral("SELECT count(*) FROM holdingcheck")), QStringLiteral("1"));
        QCOMPARE(Q(QStringLiteral("SELECT vey_holdingcheck_unend()")), QStringLiteral("3"));

        // Closed, and a second one based on it: the first cannot be deleted, the open one neither.
        Exec(QStringLiteral("UPDATE holdingcheck SET status = 1; UPDATE param SET par_int = 0 WHERE par_id = 14"));
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_init('2024-03-10', '', '1', '', 0, %1, 0)").arg(id)),
                 QStringLiteral("0/0"));
        // Copy 1 was left at 1 in the base stocktaking and starts at 2 here; the loan and the
        // withdrawal keep 5 and 4.
        QCOMPARE(Q(QStringLiteral("SELECT string_agg(inventorynumber || ':' || status, ',' ORDER BY inventorynumber) FROM holdingcheckentry "
                                  "WHERE holdingcheckid = (SELECT max(id) FROM holdingcheck)")),
                 QStringLiteral("1:2,2:5,3:4"));
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_del(%1)").arg(id)), QStringLiteral("3/3"));
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_del((SELECT max(id) FROM holdingcheck))")),
                 QStringLiteral("2/2"));
        // Three entries from each of the two stocktakings: neither refused deletion removed a row.
        QCOMPARE(Q(QStringLiteral("SELECT count(*) FROM holdingcheckentry")), QStringLiteral("6"));

        // An empty book list fails inside and keeps nothing.
        Exec(QStringLiteral("UPDATE holdingcheck SET status = 1; UPDATE param SET par_int = 0 WHERE par_id = 14"));
        // status is 0 here although the start failed, so res has to be read as well.
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_init('2024-04-10', '', '', '', 0, 0, 0)")),
                 QStringLiteral("0/9"));
        QCOMPARE(Q(QStringLiteral("SELECT count(*) FROM holdingcheck")), QStringLiteral("2"));
        QCOMPARE(Q(QStringLiteral("SELECT vey_holdingcheck_unend()")), QStringLiteral("0"));
        // Only the later stocktaking is reopened (0); the first stays closed (1).
        QCOMPARE(Q(QStringLiteral("SELECT string_agg(status::text, ',' ORDER BY id) FROM holdingcheck")), QStringLiteral("1,0"));
        // Leaves nothing open for the next slot, which starts an old-storage stocktaking in the
        // same database.
        Exec(QStringLiteral("UPDATE holdingcheck SET status = 1; UPDATE param SET par_int = 0 WHERE par_id = 14"));
    }

    void oldStorageRefusals()
    {
        QCOMPARE(Q(QStringLiteral("SELECT vey_skontrum_end('2024-01-01', '')")), QStringLiteral("1"));
        // Gives 2 while no old-storage stocktaking exists; the same call gives 3 below, once one
        // is open.
        QCOMPARE(Q(QStringLiteral("SELECT vey_skontrum_del(2, 99, 1, '')")), QStringLiteral("2"));
        QCOMPARE(Q(QStringLiteral("SELECT res FROM vey_skontrum_init('2024-01-01', '', '1', '')")), QStringLiteral("0"));
        // Not on loan, not withdrawn: copy 1 only.
        QCOMPARE(Q(QStringLiteral("SELECT string_agg(sk_zas_id::text, ',') FROM skontrum")), QStringLiteral("1"));
        QCOMPARE(Q(QStringLiteral("SELECT res FROM vey_skontrum_init('2024-01-02', '', '1', '')")), QStringLiteral("10"));
        // The refusal crosses storages: an open old-storage stocktaking blocks a new-storage start
        // too.
        QCOMPARE(Q(QStringLiteral("SELECT status || '/' || res FROM vey_holdingcheck_init('2024-01-02', '', '1', '', 0, 0, 0)")),
                 QStringLiteral("10/10"));
        QCOMPARE(Q(QStringLiteral("SELECT vey_skontrum_del(2, 99, 1, '')")), QStringLiteral("3"));
        QCOMPARE(Q(QStringLiteral("SELECT vey_skontrum_end('2024-01-05', 'koniec')")), QStringLiteral("0"));
        // Here ski_status 0 goes with a closed stocktaking, the reverse of holdingcheck, where 0
        // is open and 1 closed.
        QCOMPARE(Q(QStringLiteral("SELECT ski_status || ' ' || ski_data_stop FROM skontrum_info")), QStringLiteral("0 2024-01-05"));
        QCOMPARE(Q(QStringLiteral("SELECT string_agg(sk_ub::text, ',') FROM skontrum")), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestSchemaProcedures)
#include "tst_schema_procedures.moc"
