// Moving copies between descriptions on a real main database: the questions, the move in one
// transaction that refuses a stale list, and the log with its rotation.
#include "BrowseTestCase.h"

#include "browse/KatalogCopyMove.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "tests/support/TestMessageBoxes.h"

// Each test seeds four copies, builds a KatalogMoveList as the window would, queues answers to the
// message boxes and calls KatalogCopyMove::MoveCopies. It then compares the return value (1 moved,
// 0 not moved), the texts shown, the rows in ZASOB and the lines in the log. CopiesOf reads the
// table through m_db, while the move itself runs on Main(). The list is passed by reference and is
// part of the result: a successful move clears it, a refused one leaves it usable for another try.
class TestKatalogCopyMove : public BrowseTestCase {
    Q_OBJECT

    QString m_log;

    bool NeedsBank() const override { return false; }

    void Prepare() override
    {
        // The log carries the name of the running test function, so tests do not share one. The
        // rows of a data-driven test do share it, which is one reason to remove the log and its
        // rotated twin here.
        m_log = m_home.filePath(QStringLiteral("zasobp-%1.log").arg(QTest::currentTestFunction()));
        QFile::remove(m_log);
        QFile::remove(KatalogCopyMove::RotatedLogPath(m_log));
        // Description 1 owns copies 101 to 103, description 2 owns none and has the same type 11,
        // and description 3 has type 21 and already owns 104.
        QVERIFY(m_db->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES "
                           "(1, 11, 'Lalka', 'Prus'), (2, 11, 'Lalka (wyd. 2)', 'Prus B.'), (3, 21, 'Kolędy', 'Anonim');"
                           "INSERT INTO ZASOB (ZAS_ID, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES "
                           "(101, 1, 1, 1), (102, 1, 1, 2), (103, 1, 1, 3), (104, 3, 1, 4)"));
    }

    // Ids come back in ascending order, so callers can compare with a literal list. string_agg
    // over no rows gives NULL, and skipping empty parts turns an empty text into an empty list.
    QList<int> CopiesOf(int opisId)
    {
        QList<int> ids;
        const QString text = m_db->scalar(QStringLiteral("SELECT string_agg(ZAS_ID::text, ',' ORDER BY ZAS_ID) FROM ZASOB "
                                                         "WHERE ZAS_OPIS_ID = %1")
                                              .arg(opisId));
        for (const QString& s : text.split(',', Qt::SkipEmptyParts))
            ids << s.toInt();
        return ids;
    }

    // A log that cannot be opened counts as having no lines. Lines must end in CR LF to be split,
    // and the empty part after the last line end is dropped, so the size is the number of entries.
    QStringList LogLines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    static KatalogMoveTarget Target(int id, int type, const QString& title, const QString& author)
    {
        KatalogMoveTarget t;
        t.opisId = id;
        t.opisTyp = type;
        t.title = title;
        t.author = author;
        return t;
    }

private slots:
    void movesEveryCopyAndLogsEach()
    {
        KatalogMoveList list{1, 11, {"101", "102", "103"}};
        TestMessageBoxes boxes;
        // Both descriptions have type 11, so one Yes is enough to carry the move through.
        boxes.queueAnswer(Vey::IDYES);
        KatalogCopyMove move(Main(), m_log);
        QCOMPARE(move.MoveCopies(list, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 1);
        QCOMPARE(boxes.count(), 1);
        // The list was given only the id and type of the source, so "Lalka (Prus)" has to come
        // from its row in OPIS, while the target's title and author are the ones passed in Target.
        QCOMPARE(boxes.texts().first(), QStringLiteral("Czy na pewno chcesz przenieść egzemplarz(e) z opisu: \nLalka (Prus) \n"
                                                       "do opisu: \nLalka (wyd. 2) (Prus B.) ?"));
        QCOMPARE(CopiesOf(2), (QList<int>{101, 102, 103}));
        QVERIFY(CopiesOf(1).isEmpty());
        // Clearing the list after success keeps the same copies from being moved twice.
        QCOMPARE(list.sourceId, 0);
        QCOMPARE(list.sourceType, 0);
        QVERIFY(list.copyIds.isEmpty());
        const QStringList lines = LogLines(m_log);
        QCOMPARE(lines.size(), 3);
        // Only the end of each line is compared, which leaves whatever is written before the
        // message open. The lines follow the order of the ids: i = 0 expects zas_id=101, i = 2
        // expects 103.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines[i].endsWith(QStringLiteral(" Zasob został przeniesiony (zas_id=%1) z opisu opis_id=1 do opisu opis_id=2 ")
                                           .arg(101 + i)),
                     qPrintable(lines[i]));

        // The list is empty now: a second double click only says so.
        boxes.clear();
        QCOMPARE(move.MoveCopies(list, Target(3, 21, "Kolędy", "Anonim")), 0);
        QVERIFY(boxes.anyContains(QStringLiteral("Nie zaznaczone zasoby i/lub opis do przeniesienia.")));
    }

    // A copy that another workstation moved away after the list was made: nothing moves.
    void staleListMovesNothing()
    {
        KatalogMoveList list{1, 11, {"101", "102", "103"}};
        // Copy 102 now belongs to description 3, although the list still names it as a copy of
        // description 1.
        QVERIFY(m_db->exec("UPDATE ZASOB SET ZAS_OPIS_ID = 3 WHERE ZAS_ID = 102"));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        KatalogCopyMove move(Main(), m_log);
        QCOMPARE(move.MoveCopies(list, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 0);
        QVERIFY(boxes.anyContains(QStringLiteral("Błąd podczas próby przeniesienia!")));
        // Copies 101 and 103 were still where the list said, yet they stay too: one stale id
        // undoes the whole move. 102 keeps the place the other workstation gave it.
        QCOMPARE(CopiesOf(1), (QList<int>{101, 103}));
        QVERIFY(CopiesOf(2).isEmpty());
        QCOMPARE(CopiesOf(3), (QList<int>{102, 104}));
        QCOMPARE(list.copyIds.size(), 3); // kept
        // Prepare removed the file, so finding it here would mean that a move which did not happen
        // had been logged.
        QVERIFY(!QFile::exists(m_log));
        // The transaction is over: the connection works on.
        QCOMPARE(m_db->scalar("SELECT count(*) FROM ZASOB"), QStringLiteral("4"));
        // PostgreSQL refuses every statement in a failed transaction until it is rolled back, so a
        // plain SELECT on Main(), the connection the move used, shows that the rollback was done.
        QString one;
        QVERIFY(Sql::Scalar(Main(), "SELECT 1", one));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("sourceId");
        QTest::addColumn<int>("sourceType");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<int>("targetId");
        QTest::addColumn<QString>("message");
        const QString empty = QStringLiteral("Błąd podczas próby przeniesienia! \nNie zaznaczone zasoby i/lub opis do przeniesienia. \n"
                                             "Proszę spróbować ponownie.");
        QTest::newRow("no source") << 0 << 11 << QStringList{"101"} << 2 << empty;
        QTest::newRow("no type") << 1 << 0 << QStringList{"101"} << 2 << empty;
        QTest::newRow("no copies") << 1 << 11 << QStringList{} << 2 << empty;
        // Source and target are both 1, which gets a message of its own instead of the general
        // one.
        QTest::newRow("same description") << 1 << 11 << QStringList{"101"} << 1
                                          << "Nie wolno przenosić zasobu do tego samego opisu! \nProszę wybrać inny opis.";
        // The first id is a good one: a single entry that is not a number refuses the whole list.
        QTest::newRow("not a copy id") << 1 << 11 << QStringList{"101", "1; DELETE FROM ZASOB"} << 2 << empty;
        // Id 77 has no row in OPIS, so the values look valid and only the database can tell that
        // the source is missing.
        QTest::newRow("source gone") << 77 << 11 << QStringList{"101"} << 2 << empty;
    }
    // Runs once for each row above. No answer is queued, because a refusal has to come before the
    // question is asked.
    void refusals()
    {
        QFETCH(int, sourceId);
        QFETCH(int, sourceType);
        QFETCH(QStringList, copies);
        QFETCH(int, targetId);
        QFETCH(QString, message);
        KatalogMoveList list{sourceId, sourceType, copies};
        TestMessageBoxes boxes;
        KatalogCopyMove move(Main(), m_log);
        QCOMPARE(move.MoveCopies(list, Target(targetId, 11, "Lalka (wyd. 2)", "Prus B.")), 0);
        // Comparing the whole list of texts also proves that exactly one box was shown.
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(CopiesOf(1), (QList<int>{101, 102, 103}));
        QCOMPARE(list.copyIds, copies);
    }

    void otherTypeAsksAgain()
    {
        KatalogMoveList list{1, 11, {"101"}};
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        // Yes to the usual question, then No to the warning that types 11 and 21 differ.
        boxes.queueAnswer(Vey::IDNO);
        KatalogCopyMove move(Main(), m_log);
        QCOMPARE(move.MoveCopies(list, Target(3, 21, "Kolędy", "Anonim")), 0);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.texts().at(1),
                 QStringLiteral("UWAGA! \nRodzaje i/lub typy opisów się różnią! \nRodzaj i typ opisu z którego przenosimy zasoby: "
                                "%1. \nRodzaj i typ opisu na który przenosimy zasoby: %2. \nCzy kontynuować operację?")
                     .arg(DocumentTypeName(11), DocumentTypeName(21)));
        // Only its own copy 104 is there, so the first Yes alone has moved nothing.
        QCOMPARE(CopiesOf(3), QList<int>{104});

        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        boxes.queueAnswer(Vey::IDYES);
        // The same list serves again, since the refused move did not clear it.
        QCOMPARE(move.MoveCopies(list, Target(3, 21, "Kolędy", "Anonim")), 1);
        QCOMPARE(CopiesOf(3), (QList<int>{101, 104}));

        // No to the first question moves nothing either.
        KatalogMoveList again{1, 11, {"102"}};
        boxes.clear();
        boxes.queueAnswer(Vey::IDNO);
        QCOMPARE(move.MoveCopies(again, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 0);
        QCOMPARE(boxes.count(), 1);
        // 101 left in the move above, so 102 and 103 are what remains of description 1.
        QCOMPARE(CopiesOf(1), (QList<int>{102, 103}));
    }

    // A full log is kept under the rotated name and the new one holds only the new lines.
    void fullLogIsRotated()
    {
        {
            // The inner block closes the file, so its bytes are on disk before the move looks at
            // the size.
            QFile f(m_log);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray old(KatalogCopyMove::kLogLimit, 'x');
            // The nine bytes of "pierwszy\n" replace nine others, so the size stays exactly
            // kLogLimit: a log that has just reached the limit is already rotated.
            old.replace(0, 9, "pierwszy\n");
            f.write(old);
        }
        KatalogMoveList list{1, 11, {"101", "103"}};
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        KatalogCopyMove move(Main(), m_log);
        QCOMPARE(move.MoveCopies(list, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 1);
        QCOMPARE(LogLines(m_log).size(), 2);
        QFile rotated(KatalogCopyMove::RotatedLogPath(m_log));
        QVERIFY(rotated.open(QIODevice::ReadOnly));
        const QByteArray kept = rotated.readAll();
        // The full size and the marker at the start show that the old log was kept whole, with
        // nothing appended to it first.
        QCOMPARE(kept.size(), KatalogCopyMove::kLogLimit);
        QVERIFY(kept.startsWith("pierwszy\n"));

        // A log below the limit grows.
        KatalogMoveList next{1, 11, {"102"}};
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(move.MoveCopies(next, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 1);
        // Two lines from the first move and one from this: the short log was appended to, not
        // rotated again.
        QCOMPARE(LogLines(m_log).size(), 3);
    }

    // A log that cannot be written does not stop the move.
    void unwritableLogStillMoves()
    {
        KatalogMoveList list{1, 11, {"101"}};
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        // QFile does not create missing folders, so opening this log for writing fails.
        KatalogCopyMove move(Main(), m_home.filePath("no-such-folder/zasobp.log"));
        QCOMPARE(move.MoveCopies(list, Target(2, 11, "Lalka (wyd. 2)", "Prus B.")), 1);
        QCOMPARE(CopiesOf(2), QList<int>{101});
    }
};

QTEST_GUILESS_MAIN(TestKatalogCopyMove)
#include "tst_katalog_copy_move.moc"
