/*
 * Runs CSQLQuery and CSQLConnection against a live PostgreSQL database: cursor moves, block reads,
 * failures part way through a result, conversion to text and numbers, scalars and quoting.
 * initTestCase() makes one database whose table n is shared by the tests, so a test that writes to
 * n must leave its 25 rows as they are. A query is given a connection and a rowset size, then
 * opened or executed, then fetched block by block; values are addressed by column and by row
 * within the current block. Tests that break a session open a connection of their own, which keeps
 * the shared one usable.
 */
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

class TestQuery : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    // The rowset size is the number of rows a fetch asks for; with the default of 1 each block is
    // a single row. Usable only after initTestCase() has made the database.
    CSQLQuery query(int rowset = 1)
    {
        CSQLQuery q;
        q.SetConnection(&m_db->connection());
        q.SetRowsetSize(rowset);
        return q;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
        QVERIFY(m_db->ok());
        // With a rowset of 10 these 25 rows come as blocks of 10, 10 and 5, the counts that the
        // block tests below rely on.
        QVERIFY(m_db->exec("CREATE TABLE n (id int, v text); INSERT INTO n SELECT g, 'row ' || g FROM generate_series(1, 25) g"));
    }
    void cleanupTestCase() { m_db.reset(); }

    // A window's statement may outlive the connection it was made on (the program closing): closing it
    // afterwards, or after the connection was opened again, must not touch the freed handle.
    void statementOutlivingItsConnection()
    {
        CSQLConnection conn;
        conn.m_dsn = m_db->connectionString();
        QVERIFY(conn.Open());
        auto q = std::make_unique<CSQLQuery>();
        q->SetConnection(&conn);
        q->SetSQL("SELECT id FROM n ORDER BY id");
        QVERIFY(q->Open());
        QVERIFY(q->ToFirst() == Fetched::Row);
        auto other = std::make_unique<CSQLQuery>();
        other->SetConnection(&conn);
        other->SetSQL("SELECT v FROM n");
        QVERIFY(other->Open());

        // The two queries meet different states: q is destroyed while the connection is closed,
        // other is closed when the same connection object already holds a new session. A check
        // that the connection is merely open would be enough for q but not for other, whose handle
        // belongs to the earlier session.
        QVERIFY(conn.Close());
        q.reset();
        QVERIFY(conn.Open());
        QVERIFY(other->Close());
        other.reset();

        // The reopened connection still works and frees its own statements.
        CSQLQuery again;
        again.SetConnection(&conn);
        again.SetSQL("SELECT count(*) FROM n");
        QVERIFY(again.Open());
        QVERIFY(again.ToFirst() == Fetched::Row);
        QCOMPARE(again.GetString(0), QStringLiteral("25"));
        QVERIFY(again.Close());
        QVERIFY(conn.Close());
    }

    void blocksInEveryDirection()
    {
        CSQLQuery q = query(10);
        q.SetSQL("SELECT id, v FROM n ORDER BY id");
        QVERIFY(q.Open());
        QCOMPARE(q.GetColumnCount(), 2);
        QCOMPARE(q.GetColumnName(0), QString("id"));
        QCOMPARE(q.FetchNextBlock(), 10);
        QCOMPARE(q.GetInt(0, 0), 1);
        QCOMPARE(q.FetchNextBlock(), 10);
        // The arguments are column, then row in the block, both from 0: row 9 of the second block
        // (rows 11 to 20) is row 20.
        QCOMPARE(q.GetString(1, 9), QString("row 20"));
        QCOMPARE(q.FetchNextBlock(), 5);
        QCOMPARE(q.GetInt(0, 4), 25);
        QCOMPARE(q.FetchNextBlock(), 0);

        // The last block is a full one, rows 16 to 25, not the remainder of 5 that forward reading
        // ends with.
        QVERIFY(q.ToLast() == Fetched::Row);
        QCOMPARE(q.GetRowsInBlock(), 10);
        QCOMPARE(q.GetInt(0, 9), 25);
        // Relative moves count rows from the start of the block: 16 - 5 = 11. ToPrevious() and
        // ToNext() move by a whole block instead, from 11 to 1 and later from 1 to 11.
        QVERIFY(q.ToRelative(-5) == Fetched::Row);
        QCOMPARE(q.GetInt(0, 0), 11);
        QVERIFY(q.ToPrevious() == Fetched::Row);
        QCOMPARE(q.GetInt(0, 0), 1);
        // A block that starts at row 21 has only rows 21 to 25 left, so it is short.
        QVERIFY(q.ToAbsolute(21) == Fetched::Row);
        QCOMPARE(q.GetRowsInBlock(), 5);
        QCOMPARE(q.GetInt(0, 0), 21);
        QVERIFY(q.ToFirst() == Fetched::Row);
        QCOMPARE(q.GetInt(0, 0), 1);
        QVERIFY(q.ToNext() == Fetched::Row);
        QCOMPARE(q.GetInt(0, 0), 11);

        // Opening an open cursor starts again from the first block.
        QVERIFY(q.Open());
        QCOMPARE(q.FetchNextBlock(), 10);
        QCOMPARE(q.GetInt(0, 0), 1);
        // Row 10 is one past the block's last row and column 5 does not exist; the checked getter
        // answers both with an empty string.
        QCOMPARE(q.GetStringChecked(1, 10), QString());
        QCOMPARE(q.GetStringChecked(5, 0), QString());
    }

    // A result the driver serves forward-only (a WITH statement) is read block by block all the same.
    void forwardOnlyResultInBlocks()
    {
        CSQLQuery q = query(10);
        QVERIFY(q.Execute("WITH w AS (SELECT id FROM n) SELECT id FROM w ORDER BY id"));
        QCOMPARE(q.FetchNextBlock(), 10);
        QCOMPARE(q.FetchNextBlock(), 10);
        QCOMPARE(q.GetInt(0, 0), 11);
        QCOMPARE(q.FetchNextBlock(), 5);
        QCOMPARE(q.FetchNextBlock(), 0);
    }

    // A result that breaks off after its first block (the server raises on a later row, or the session
    // is ended in the middle of the read) is a failed read, told apart from the end of the result.
    void failureInTheMiddleOfAResult_data()
    {
        QTest::addColumn<bool>("killSession");
        QTest::newRow("error on a later row") << false;
        QTest::newRow("session ended") << true;
    }
    void failureInTheMiddleOfAResult()
    {
        QFETCH(bool, killSession);
        CSQLConnection conn;
        conn.m_dsn = TestDb::ChunkedConnectionString(m_db->name());
        QVERIFY(conn.Open());
        CSQLQuery q;
        q.SetConnection(&conn);
        q.SetRowsetSize(10);
        // Without killSession the condition reads NOT false, so rows from 16 on divide by zero;
        // with it no row raises and only ending the session breaks the read. The divisor g - g
        // depends on the row, so the server cannot work out the division while planning and fail
        // before the first block. The second column carries the process id of the session to end.
        QVERIFY(q.Execute("SELECT g, pg_backend_pid() FROM generate_series(1, 25) g WHERE CASE WHEN g > 15 AND NOT " +
                          QString(killSession ? "true" : "false") + " THEN 1 / (g - g) ELSE 1 END = 1"));
        QCOMPARE(q.FetchNextBlock(), 10);
        QVERIFY(!q.FetchFailed());
        if (killSession)
            QVERIFY(TestDb::AdminExec("SELECT pg_terminate_backend(" + q.GetString(1) + ")"));
        // A negative count means failure; 0 is kept for the end of the result.
        QVERIFY(q.FetchNextBlock() < 0);
        QVERIFY(q.FetchFailed());
        QVERIFY(!q.GetErrorText().isEmpty());
        // Rows 11 to 15 come before the failing one, yet the block counts as empty, so a caller
        // looping over its rows handles none of them.
        QCOMPARE(q.GetRowsInBlock(), 0);

        // The end of a whole result is no failure.
        CSQLConnection fine;
        fine.m_dsn = TestDb::ChunkedConnectionString(m_db->name());
        QVERIFY(fine.Open());
        CSQLQuery all;
        all.SetConnection(&fine);
        all.SetRowsetSize(10);
        QVERIFY(all.Execute("SELECT id FROM n ORDER BY id"));
        int rows = 0;
        // The loop stops on 0 and on a negative count alike, so only FetchFailed() afterwards
        // tells whether the sum covers the whole result.
        for (int n = all.FetchNextBlock(); n > 0; n = all.FetchNextBlock())
            rows += n;
        QCOMPARE(rows, 25);
        QVERIFY(!all.FetchFailed());
    }

    // The row loop and the moves tell a result that breaks off from its end, whichever way it is read.
    void readsTellAFailureFromTheEnd_data()
    {
        QTest::addColumn<bool>("killSession");
        QTest::addColumn<bool>("byMoves");
        QTest::newRow("error on a later row, row loop") << false << false;
        QTest::newRow("error on a later row, moves") << false << true;
        QTest::newRow("session ended, row loop") << true << false;
        QTest::newRow("session ended, moves") << true << true;
    }
    void readsTellAFailureFromTheEnd()
    {
        QFETCH(bool, killSession);
        QFETCH(bool, byMoves);
        // Each data row runs twice, once broken and once whole, so the same reading code has to
        // give both answers.
        for (const bool broken : {true, false}) {
            CSQLConnection conn;
            conn.m_dsn = TestDb::ChunkedConnectionString(m_db->name());
            QVERIFY(conn.Open());
            CSQLQuery q;
            q.SetConnection(&conn);
            q.SetRowsetSize(5);
            // The division is switched on only for the broken run without a kill. With blocks of 5
            // it fails in the fourth one, after at most 15 rows.
            QVERIFY(q.Execute(QString("SELECT g, pg_backend_pid() FROM generate_series(1, 25) g WHERE CASE WHEN g > 15 AND %1 "
                                      "THEN 1 / (g - g) ELSE 1 END = 1")
                                  .arg(broken && !killSession ? "true" : "false")));
            int rows = 0;
            // Receives the row's index within the current block, and ends the session on the very
            // first row when the test asks for it.
            auto take = [&](int r) {
                if (++rows == 1 && broken && killSession)
                    QVERIFY(TestDb::AdminExec("SELECT pg_terminate_backend(" + q.GetString(1, r) + ")"));
            };
            bool whole = false;
            if (byMoves) {
                // Each move brings a block of up to 5 rows, so the inner loop has to walk the
                // block; taking one row per move would count 5 instead of 25.
                Fetched f = q.ToFirst();
                for (; f == Fetched::Row; f = q.ToNext())
                    for (int r = 0; r < q.GetRowsInBlock(); ++r)
                        take(r);
                whole = f == Fetched::End;
                QVERIFY(f == (broken ? Fetched::Failed : Fetched::End));
            } else {
                // ReadRows() does the fetching itself and returns true only if it came to the end
                // of the result.
                whole = q.ReadRows(take);
            }
            QCOMPARE(whole, !broken);
            QCOMPARE(q.GetErrorText().isEmpty(), !broken);
            // No exact count is expected, since rows that had already reached the client when the
            // session ended may still be delivered.
            if (broken)
                QVERIFY(rows < 25);
            else
                QCOMPARE(rows, 25);
        }
    }

    // A single value whose statement fails is no value: the call says so and leaves the variable as it was.
    void scalarOfAFailedStatement()
    {
        CSQLQuery q = query();
        QString text = "kept";
        int noRow = -7;
        QVERIFY(!q.ExecScalarString(text, &noRow, "SELECT 1 / (id - id) FROM n"));
        QCOMPARE(text, QString("kept"));
        int n = 42;
        QVERIFY(!q.ExecScalarInt(n, "SELECT 1 / (id - id) FROM n"));
        QCOMPARE(n, 42);
        QVERIFY(!q.GetErrorText().isEmpty());
        // No row is a success, unlike a failed statement: the number becomes -1 instead of keeping
        // its 42. A real value of -1 looks the same, so where that matters the noRow flag of
        // ExecScalarString() is the one to use.
        QVERIFY(q.ExecScalarInt(n, "SELECT id FROM n WHERE id < 0"));
        QCOMPARE(n, -1);
        QVERIFY(q.ExecScalarString(text, &noRow, "SELECT v FROM n WHERE id = 3"));
        QCOMPARE(text, QString("row 3"));
        QCOMPARE(noRow, 0);
    }

    void valuesAsText_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        // Fractions come back with a decimal comma. The number is the whole part at the front of
        // the text: 12,50 gives 12, a date gives its year, and null or text that begins with a
        // letter gives 0.
        QTest::newRow("numeric fraction") << "0.5::numeric(5,2)" << "0,50" << 0;
        QTest::newRow("numeric") << "12.50::numeric(6,2)" << "12,50" << 12;
        QTest::newRow("integer") << "-42" << "-42" << -42;
        QTest::newRow("null") << "NULL::int" << "" << 0;
        QTest::newRow("polish letters") << "'Zażółć gęślą jaźń ŁÓDŹ'" << "Zażółć gęślą jaźń ŁÓDŹ" << 0;
        QTest::newRow("date") << "DATE '2026-12-14'" << "2026-12-14" << 2026;
    }

    void valuesAsText()
    {
        QFETCH(QString, expr);
        QFETCH(QString, text);
        QFETCH(int, number);
        CSQLQuery q = query();
        QVERIFY(q.Execute("SELECT " + expr));
        QCOMPARE(q.FetchNextBlock(), 1);
        QCOMPARE(q.GetString(0, 0), text);
        QCOMPARE(q.GetInt(0, 0), number);
    }

    void longTextReadWhole()
    {
        const QString big = QString("ąbc").repeated(12000); // 36000 characters, 48000 bytes
        QVERIFY(m_db->exec("CREATE TABLE longt (id int, body text)"));
        QVERIFY(m_db->exec(QString("INSERT INTO longt VALUES (1, '%1'), (2, 'short'), (3, '%1')").arg(big)));
        // With a rowset of 1 the long text is alone in its block. With 3 all the rows share one,
        // and the short text between two long ones shows that each row keeps its own length.
        for (int rowset : {1, 3}) {
            CSQLQuery q = query(rowset);
            QVERIFY(q.Execute("SELECT id, body FROM longt ORDER BY id"));
            QVERIFY(q.FetchNextBlock() > 0);
            QCOMPARE(q.GetString(1, 0).size(), big.size());
            QCOMPARE(q.GetString(1, 0), big);
            if (rowset == 3) {
                QCOMPARE(q.GetString(1, 1), QString("short"));
                QCOMPARE(q.GetString(1, 2), big);
            }
        }
    }

    void statementsAndScalars()
    {
        CSQLQuery q = query();
        QVERIFY(q.Execute("UPDATE n SET v = v WHERE id = 1"));
        QCOMPARE(q.GetColumnCount(), 0);
        // Matching no row does not make an UPDATE fail.
        QVERIFY(q.Execute("UPDATE n SET v = v WHERE id = -1"));

        int v = 77;
        QVERIFY(q.ExecScalarInt(v, "SELECT id FROM n WHERE id = -1"));
        QCOMPARE(v, -1);
        v = 77;
        QVERIFY(!q.ExecScalarInt(v, "SELECT no_such_column FROM n"));
        QCOMPARE(v, 77);
        QVERIFY(!q.GetErrorText().isEmpty());
        QVERIFY(q.ExecScalarInt(v, "SELECT count(*) FROM n"));
        QCOMPARE(v, 25);

        QString s;
        int noRow = 0;
        QVERIFY(q.ExecScalarString(s, &noRow, "SELECT v FROM n WHERE id = -1"));
        QCOMPARE(noRow, 1);
        QVERIFY(q.ExecScalarString(s, &noRow, "SELECT v FROM n WHERE id = 3"));
        QCOMPARE(noRow, 0);
        QCOMPARE(s, QString("row 3"));
        QVERIFY(q.GetServerMajorVersion() >= 15);

        // The rows of a data-changing statement are read like any other result.
        QVERIFY(m_db->exec("CREATE TABLE ret (id int GENERATED BY DEFAULT AS IDENTITY, v text)"));
        // Two ids are returned and the scalar takes the first; the table is new, so its identity
        // starts at 1.
        QVERIFY(q.ExecScalarInt(v, "INSERT INTO ret (v) VALUES ('a'), ('b') RETURNING id"));
        QCOMPARE(v, 1);
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        // With keep set, only what a literal needs is escaped; without it % and _ are escaped too,
        // for use in a LIKE pattern.
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("apostrophe and wildcards") << "O'Brien_50%" << false << "O''Brien\\_50\\%";
        QTest::newRow("wildcards kept") << "O'Brien_50%" << true << "O''Brien_50%";
        // The backslash is doubled and the underscore gets one of its own, so a\_b becomes a\\\_b.
        QTest::newRow("backslash") << "a\\_b" << false << "a\\\\\\_b";
        QTest::newRow("brackets are plain") << "[_]" << false << "[\\_]";
    }

    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(bool, keep);
        QFETCH(QString, quoted);
        QCOMPARE(QuoteSQL(value, keep), quoted);
        // The server agrees: a quoted value is itself as a literal, and matches only itself as a pattern.
        CSQLQuery q = query();
        QString back;
        QVERIFY(q.ExecScalarString(back, QString("SELECT '%1'").arg(QuoteSQL(value, true))));
        QCOMPARE(back, value);
        if (!keep) {
            int hits = -1;
            // The second candidate has X in place of each underscore, so an unescaped _ would
            // match it as well and give 2 hits. All three values go into one arg() call, which
            // fills the markers in a single pass and never reads a % inside a value as a marker.
            QVERIFY(q.ExecScalarInt(hits, QString("SELECT count(*) FROM (VALUES ('%1'), ('%2')) v(x) WHERE x LIKE '%3'")
                                              .arg(QuoteSQL(value, true), QuoteSQL(QString(value).replace('_', 'X'), true),
                                                   QuoteSQL(value, false))));
            QCOMPARE(hits, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
