/*
 * Checks SqlScript in its two steps: SplitBatches() cuts a script at separator lines, and
 * RunBatches() executes the pieces in order until one fails. Splitting is tested on text alone,
 * running on an empty database of its own.
 */
#include "db/CSQLQuery.h"
#include "db/SqlScript.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

class TestScript : public QObject {
    Q_OBJECT
private slots:
    void splitting_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("batches");
        QTest::newRow("crlf") << "a\r\nb\r\nGO\r\nc\r\ngo\r\n" << QStringList{"a\r\nb\r\n", "c\r\n"};
        // Line ends come out as CRLF whatever the script used.
        QTest::newRow("lf") << "a\nGO\n" << QStringList{"a\r\n"};
        QTest::newRow("last batch without GO is not run") << "a\nGO\nb\n" << QStringList{"a\r\n"};
        // A GO without a line end after it is not seen as a separator, so no batch is closed.
        QTest::newRow("text after the last line end") << "a\nGO" << QStringList{};
        QTest::newRow("only exact GO lines end a batch") << "a\n GO\nGo\nGO \nGO\n"
                                                         << QStringList{"a\r\n GO\r\nGo\r\nGO \r\n"};
        QTest::newRow("empty batch") << "GO\n" << QStringList{""};
    }

    void splitting()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, batches);
        QCOMPARE(SqlScript::SplitBatches(script), batches);
    }

    void runningStopsAtFirstFailure()
    {
        TestDb::Fresh db(TestDb::Kind::Empty);
        QVERIFY(db.ok());
        const QStringList batches = SqlScript::SplitBatches(
            "CREATE TABLE a (x int);\nCREATE FUNCTION f() RETURNS int LANGUAGE plpgsql AS $$\nBEGIN\n"
            "  RETURN 1; -- a; inside\nEND $$;\nGO\nINSERT INTO a VALUES (1); INSERT INTO nothing VALUES (1);\nGO\n"
            "INSERT INTO a VALUES (2);\nGO\n");
        QCOMPARE(batches.size(), 3);
        QString error;
        // The result 1 says that one batch ran before the failure.
        QCOMPARE(SqlScript::RunBatches(db.connection(), batches, &error), 1);
        QVERIFY(error.contains("nothing"));
        // f() gives 1, so the function was created whole despite its inner semicolons; the count
        // adds 0, so the third batch never ran.
        QCOMPARE(db.scalar("SELECT f() + (SELECT count(*) FROM a WHERE x = 2)"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
