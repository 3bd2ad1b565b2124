/*
 * Runs SQL statements through CSQLExec against a fresh PostgreSQL database and checks how errors,
 * notices, return values and refusals reach the caller. The setup points the data directory at a
 * temporary home and creates one SQL function. The test slots share that database through m_db,
 * but each builds its own CSQLExec. Prepare must come before Execute, whose flags choose between
 * silence, a log file and a message box.
 */
#include "db/CSQLExec.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

class TestExec : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    // Created in initTestCase and not with the object, so that the environment is set before the
    // database is opened.
    std::unique_ptr<TestDb::Fresh> m_db;

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
        QVERIFY(m_db->ok());
        // One call yields both two notices and a return value, which returnValueAndMessages needs
        // together.
        QVERIFY(m_db->exec("CREATE FUNCTION answer(a int) RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE NOTICE 'first note'; RAISE NOTICE 'second note'; RETURN a * 2; END $$"));
    }
    void cleanupTestCase() { m_db.reset(); }

    void notPrepared()
    {
        CSQLExec e("VEYLumetra");
        // The list already holds an entry, yet the new message must come first.
        QStringList list{"older"};
        QCOMPARE(int(e.Execute("SELECT 1", 0, &list)), -1);
        QCOMPARE(list.first(), QString("CSQLExec::Najpierw wykonaj 'Prepare((SQLHANDLE *)hdbc)'"));
    }

    // The flags are bits: 1 silences, 2 logs and 4 shows a box. 3 combines the first two, and
    // silence wins.
    void failingStatement_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<bool>("logged");
        QTest::newRow("quiet") << 1 << 0 << false;
        QTest::newRow("quiet wins over log") << 3 << 0 << false;
        QTest::newRow("log") << 2 << 0 << true;
        QTest::newRow("box") << 4 << 1 << false;
    }

    void failingStatement()
    {
        QFETCH(int, flags);
        QFETCH(int, boxes);
        QFETCH(bool, logged);
        // Removes the log of an earlier row, so that its existence below speaks for this row
        // alone.
        QFile::remove(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log");
        TestMessageBoxes shown;
        CSQLExec e("VEYLumetra");
        QVERIFY(SqlSucceeded(e.Prepare(m_db->connection().m_hdbc)));
        QStringList list;
        // The error text reaches the list whatever the flags say, even when they silence the log
        // and the box.
        QCOMPARE(int(e.Execute("SELECT * FROM no_such_table", flags, &list)), int(SQL_ERROR));
        QVERIFY(!list.isEmpty());
        QVERIFY(list.first().contains("no_such_table"));
        // 42P01 is PostgreSQL's state for an undefined table.
        QCOMPARE(e.GetState(), QString("42P01"));
        QCOMPARE(shown.count(), boxes);
        if (boxes)
            QVERIFY(shown.texts().first().startsWith("Stan: 42P01  Kod: "));
        QCOMPARE(QFile::exists(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log"), logged);
    }

    void returnValueAndMessages()
    {
        TestMessageBoxes shown;
        CSQLExec e("VEYLumetra");
        QVERIFY(SqlSucceeded(e.Prepare(m_db->connection().m_hdbc)));
        int result = 0;
        // Binding stores the address of result, so the variable must stay alive until the value
        // has been delivered.
        QVERIFY(SqlSucceeded(e.BindOutputParam(&result, 1)));
        QStringList list;
        QVERIFY(SqlSucceeded(e.Execute("{? = call answer(21)}", 4, &list)));
        // ODBC drivers may fill output parameters only once all results are used up, so result is
        // read after this call.
        e.SkipResults();
        QCOMPARE(result, 42);
        // The driver hands the server's notices over in one record.
        QCOMPARE(list.size(), 1);
        QVERIFY(list.at(0).contains("first note"));
        QVERIFY(list.at(0).contains("second note"));
        QCOMPARE(shown.count(), 1);
        // 0xF0 masks the icon bits of the box flags; notices appear as information, not as an
        // error.
        QCOMPARE(shown.shown().first().flags & 0xF0, unsigned(Vey::MB_ICONINFORMATION));
        e.Close();
    }

    void overlongStatementRefused()
    {
        CSQLExec e("VEYLumetra");
        QVERIFY(SqlSucceeded(e.Prepare(m_db->connection().m_hdbc)));
        // Cut at the buffer's end this would still be a valid statement deleting more than asked.
        const QString sql = "SELECT 1 /*" + QString(CSQLExec::kMaxSql, 'x') + "*/";
        QStringList list;
        // The filler alone is kMaxSql characters long, so the whole text exceeds the limit. It
        // must be refused with one message, not shortened.
        QCOMPARE(int(e.Execute(sql, 1, &list)), int(SQL_ERROR));
        QCOMPARE(list.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestExec)
#include "tst_exec.moc"
