// Lending and returns of book copies: the checks, the loan periods, returns, the undo, two desks
// lending or returning one copy at the same moment, and a link lost in the middle of a loan.

#include "circulation/CCzyt.h"
#include "circulation/CLoanCardData.h"
#include "collection/WithdrawalRegister.h"
#include "CircFixture.h"
#include "tests/support/CommitCut.h"
#include "DeskRace.h"
#include "db/Convert.h"
#include "SafeBoxes.h"
#include "db/SqlStatement.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/TestMessageBoxes.h"

#include <optional>
#include <thread>

class TestLoans : public QObject {
    Q_OBJECT
    CircFixture f;

    QString dueOf(int copyId)
    {
        return f.db->scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(copyId));
    }

private slots:
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void lends_data()
    {
        QTest::addColumn<QString>("klasa");
        QTest::addColumn<int>("kind");          // 0 none, 1 set book, 2 textbook
        QTest::addColumn<QString>("situation"); // free, own, other, otherPast, otherWithdrawn, withdrawn, lentOther,
                                                // lentSelf, idOfABorrower
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("days");          // loan period of a loan made, -1 none
        QTest::addColumn<QString>("message");
        QTest::newRow("pupil") << "3b" << 0 << "free" << "K1" << 1 << 14 << "";
        QTest::newRow("free copy whose id is a borrower's") << "3b" << 0 << "idOfABorrower" << "K1" << 1 << 14 << "";
        QTest::newRow("pupil by inventory number") << "3b" << 0 << "free" << " 5b " << 1 << 14 << "";
        QTest::newRow("teacher") << "N" << 0 << "free" << "K1" << 1 << 30 << "";
        QTest::newRow("class N with a blank is a pupil") << "N " << 0 << "free" << "K1" << 1 << 14 << "";
        QTest::newRow("set book to a teacher") << "N" << 1 << "free" << "K1" << 1 << 7 << "";
        QTest::newRow("textbook") << "3b" << 2 << "free" << "K1" << 1 << 300 << "";
        QTest::newRow("own reservation") << "3b" << 0 << "own" << "K1" << 1 << 14 << "";
        QTest::newRow("own reservation behind another's") << "3b" << 0 << "otherThenOwn" << "K1" << 1 << 14 << "";
        QTest::newRow("another reader's past reservations") << "3b" << 0 << "otherPast" << "K1" << 1 << 14 << "";
        QTest::newRow("another reader's reservation") << "3b" << 0 << "other" << "K1" << 0 << -1
                                                      << "Pozycja K1 jest zamówiona do 2099-12-20 14:30.";
        QTest::newRow("reserved and withdrawn") << "3b" << 0 << "otherWithdrawn" << "K1" << 0 << -1
                                                << "Pozycja K1 jest zamówiona do 2099-12-20 14:30.";
        QTest::newRow("withdrawn") << "3b" << 0 << "withdrawn" << "K1" << 0 << -1
                                   << "Pozycja K1 znajduje się w rejestrze ubytków i nie można jej wypożyczyć.";
        QTest::newRow("on loan to another") << "3b" << 0 << "lentOther" << "K1" << 0 << -1
                                            << "Pozycja wypożyczona do 2099-01-01.";
        QTest::newRow("on loan to this reader: a return") << "3b" << 0 << "lentSelf" << "K1" << 1 << -1
                                                          << "na pewno jest oddawana pozycja";
        QTest::newRow("reader's code") << "3b" << 0 << "free" << "R1" << 0 << -1
                                       << "Ten kod kreskowy jest kodem czytelnika (R1).";
        QTest::newRow("unknown code") << "3b" << 0 << "free" << "X9" << 0 << -1
                                      << "Nie ma takiego numeru inwentarzowego lub kodu kreskowego (X9).";
        // The inventory books cannot be read while the copies can: an error, not an unknown code.
        QTest::newRow("inventory books not read") << "3b" << 0 << "booksUnread" << " 5b " << 0 << -1 << "CCzyt::FindInwKod ERR";
    }

    void lends()
    {
        QFETCH(QString, klasa);
        QFETCH(int, kind);
        QFETCH(QString, situation);
        QFETCH(QString, code);
        QFETCH(int, result);
        QFETCH(int, days);
        QFETCH(QString, message);
        const int reader = f.reader("Nowak", "Jan", klasa, "R1");
        const int other = f.reader("Kowal", "Ewa", "2a");
        const int k = f.copy("Lalka", 5, "K1", kind == 1 ? f.setBooks : kind == 2 ? f.textbooks : 0);
        f.uds->Init();
        const QString reserve = QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES (%1, %2, '%3', %4, %5)");
        // Another reader's current reservation is the first row the server finds.
        if (situation == "other" || situation == "otherWithdrawn" || situation == "otherThenOwn")
            f.db->exec(reserve.arg(QString::number(other), QString::number(k), "2099-12-20", "14.30", "1"));
        if (situation == "own" || situation == "otherThenOwn")
            f.db->exec(reserve.arg(QString::number(reader), QString::number(k), "2099-12-20", "14.30", "1"));
        // Another reader's history of that copy: a reservation fulfilled (2), one cancelled (3) and one not
        // collected (4) hold the copy for nobody.
        if (situation == "otherPast") {
            f.db->exec(reserve.arg(QString::number(other), QString::number(k), "2020-01-01", "9", "2"));
            f.db->exec(reserve.arg(QString::number(other), QString::number(k), "2020-02-01", "9", "3"));
            f.db->exec(reserve.arg(QString::number(other), QString::number(k), "2020-03-01", "9", "4"));
        }
        // The reader's history of that copy: a reservation not collected (4) and one cancelled (3).
        if (situation == "own") {
            f.db->exec(reserve.arg(QString::number(reader), QString::number(k), "2020-01-01", "9", "4"));
            f.db->exec(reserve.arg(QString::number(reader), QString::number(k), "2020-02-01", "9", "3"));
        }
        if (situation.contains("ithdrawn"))
            f.withdraw(k);
        // A reader whose id is the copy's (made so when the ids do not meet), with a loan of another copy:
        // the copy is free all the same.
        if (situation == "idOfABorrower") {
            const int borrower = f.db->scalar(QStringLiteral("INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, SZK) OVERRIDING "
                                                             "SYSTEM VALUE VALUES (%1, 'Zięba', 'Ola', 'Zięba Ola', '1a', '') "
                                                             "ON CONFLICT (ID) DO UPDATE SET ID = EXCLUDED.ID RETURNING ID")
                                                  .arg(k))
                                     .toInt();
            QCOMPARE(borrower, k);
            const int lent = f.copy("Potop", 6, "K2");
            QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', "
                                              "'2099-01-01'); INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-01-01')")
                                   .arg(QString::number(borrower), QString::number(lent))));
        }
        if (situation.startsWith("lent"))
            f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2099-01-01');"
                                      "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-01-01')")
                           .arg(QString::number(situation == "lentSelf" ? reader : other), QString::number(k)));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        CCzyt c;
        std::optional<LockWait::Holder> books;
        if (situation == "booksUnread") {
            QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
            books.emplace(f.db->name(), "KSIEGA_INW");
            QVERIFY(books->ok());
        }
        QCOMPARE(c.Wypoz(code, reader), result);
        if (books) {
            books.reset();
            QVERIFY(Sql::Exec(&VeyApp().m_mainConnection, "SET lock_timeout = 0"));
            QVERIFY2(!boxes.anyContains("Nie ma takiego"), qPrintable(boxes.texts().join('\n')));
            QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        }
        if (message.isEmpty())
            QCOMPARE(boxes.count(), 0);
        else
            QVERIFY2(boxes.anyContains(message), qPrintable(boxes.texts().join('\n')));
        if (days >= 0) {
            QCOMPARE(dueOf(k), DateFromToday(days));
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1 AND CZ_ID=%2 AND DT_ZWR IS NULL").arg(QString::number(k), QString::number(reader))), 1);
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uODW WHERE CZ_ID=%1").arg(reader)), 1);
            QCOMPARE(c.GetLastBatchReader(), reader);
            QCOMPARE(c.GetLastBatch(), QList<int>{k});
        }
        // Only the current reservation is fulfilled; the reader's history of the copy stays as it was.
        const QString statuses = QStringLiteral("SELECT string_agg(STATUS::text, ',' ORDER BY DT_ODB) FROM uZAM WHERE CZ_ID=%1");
        if (situation == "own")
            QCOMPARE(f.db->scalar(statuses.arg(reader)), QStringLiteral("4,3,2"));
        if (situation == "otherPast")
            QCOMPARE(f.db->scalar(statuses.arg(other)), QStringLiteral("2,3,4"));
        if (situation == "otherThenOwn") {
            QCOMPARE(f.db->scalar(statuses.arg(reader)), QStringLiteral("2"));
            QCOMPARE(f.db->scalar(statuses.arg(other)), QStringLiteral("1"));
        }
        if (situation == "other" || situation == "withdrawn")
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(k)), 0);
        if (situation == "lentSelf") {
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(k)), 0);
            QCOMPARE(f.db->scalar(QStringLiteral("SELECT DT_ZWR FROM uSTWYP WHERE WOL_ID=%1").arg(k)), DateFromToday(0));
        }
    }

    // Another workstation changes the loan periods after this one read its settings: the desk lends with
    // the periods stored at the moment of the loan, a book and a periodical issue alike.
    void lendsWithThePeriodsInForce()
    {
        const int reader = f.reader("Nowak", "Jan", "3b", "R1");
        const int setBook = f.copy("Lalka", 5, "K1", f.setBooks);
        const int pupils = f.copy("Potop", 6, "K2");
        const int issue = f.issue("Świerszczyk", 2);
        f.uds->Init();
        CSQLConnection workstation;
        workstation.SetDSN(f.db->connectionString());
        QVERIFY(workstation.Open());
        QVERIFY(Sql::Exec(&workstation, "UPDATE PARAM SET PAR_INT = 9 WHERE PAR_ID = 3; UPDATE PARAM SET PAR_INT = 12 "
                                        "WHERE PAR_ID = 1; UPDATE PARAM SET PAR_INT = 5 WHERE PAR_ID = 4"));
        TestMessageBoxes boxes;
        CCzyt c;
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.Wypoz("K2", reader), 1);
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.WypozCz(issue, reader), 1);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dueOf(setBook), DateFromToday(9));
        QCOMPARE(dueOf(pupils), DateFromToday(12));
        QCOMPARE(dueOf(issue), DateFromToday(5));
        // A period that cannot be read lends nothing.
        QVERIFY(Sql::Exec(&workstation, "ALTER TABLE PARAM RENAME COLUMN PAR_INT TO PAR_INT_GONE"));
        const int another = f.copy("Kordian", 7, "K3");
        QCOMPARE(c.Wypoz("K3", reader), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(another)), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().startsWith("Nie udało się odczytać ustawień programu."), qPrintable(boxes.texts().first()));
        QVERIFY(Sql::Exec(&workstation, "ALTER TABLE PARAM RENAME COLUMN PAR_INT_GONE TO PAR_INT"));
    }

    // Another workstation changes a book's letter mark after this desk started, then gives a copy of
    // another book a barcode that the old mark would read as a number of that book (its check reads the
    // marks stored, so the barcode is accepted). The desk reads the code with the marks stored at the time
    // of the read: every path takes the code for the barcode, and the loan and the return are of that copy.
    void readsCodesWithTheMarksInForce()
    {
        const int reader = f.reader("Nowak", "Jan", "3b", "R1");
        const int bookC = f.db->scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('C', 'Czytanki') "
                                       "RETURNING KSINW_ID").toInt();
        QVERIFY(bookC > 0);
        const int c150 = f.copy("Potop", 150);
        QVERIFY(f.db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_KSINW_ID = %1 WHERE ZAS_ID = %2").arg(QString::number(bookC), QString::number(c150))));
        const int b37 = f.copy("Lalka", 37);
        f.uds->Init();
        CSQLConnection workstation;
        workstation.SetDSN(f.db->connectionString());
        QVERIFY(workstation.Open());
        QVERIFY(Sql::Exec(&workstation, QStringLiteral("UPDATE KSIEGA_INW SET KSINW_WYR_LIT = 'X' WHERE KSINW_ID = %1").arg(bookC)));
        QVERIFY(Sql::Exec(&workstation, QStringLiteral("UPDATE ZASOB SET ZAS_BARCOD = '150C' WHERE ZAS_ID = %1").arg(b37)));
        TestMessageBoxes boxes;
        CCzyt c;
        QCOMPARE(c.FindInwKod("150C", false), 2);
        QString a, b, t;
        QCOMPARE(c.DescribeCode("150C", a, b, t), 2);
        QCOMPARE(t, QStringLiteral("Lalka"));
        QCOMPARE(c.FindInwKod("150x", false), 3);
        QCOMPARE(c.Wypoz("150C", reader), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1 AND CZ_ID=%2").arg(QString::number(b37), QString::number(reader))), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(c150)), 0);
        QCOMPARE(c.Wypoz("150x", reader), 1);
        // The loan card finds each loan by its code, and the returns are of those copies.
        CLoanCardData card(reader, f.uds.get());
        QCOMPARE(card.FindLoanCopy("150C", 2), b37);
        QCOMPARE(card.FindLoanCopy("150X", 3), c150);
        QCOMPARE(c.Zwrot("150X", reader, false, true), 1);
        QCOMPARE(c.Zwrot("150C", reader, false, false), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID IN (%1, %2) AND DT_ZWR IS NOT NULL").arg(QString::number(b37), QString::number(c150))), 2);
        QVERIFY2(!boxes.anyContains(QStringLiteral("Nieznana")), qPrintable(boxes.texts().join('\n')));
    }

    void returns_data()
    {
        QTest::addColumn<int>("late");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<bool>("lentBefore"); // the copy was lent to him once before (a set book borrowed twice a year)
        QTest::newRow("one day late") << 1 << "\n\nTermin zwrotu przekroczono o 1 dzień." << false;
        QTest::newRow("five days late") << 5 << "\n\nTermin zwrotu przekroczono o 5 dni." << false;
        QTest::newRow("on the due date") << 0 << " ?" << false;
        QTest::newRow("early") << -3 << " ?" << false;
        QTest::newRow("lent to him before, one day late") << 1 << "\n\nTermin zwrotu przekroczono o 1 dzień." << true;
        QTest::newRow("lent to him before, early") << -3 << " ?" << true;
    }

    void returns()
    {
        QFETCH(int, late);
        QFETCH(QString, tail);
        QFETCH(bool, lentBefore);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        if (lentBefore)
            QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2025-10-01', '2025-10-20')")
                                   .arg(QString::number(reader), QString::number(k))));
        f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '%3');"
                                  "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-01-01')")
                       .arg(QString::number(reader), QString::number(k), AddDays(DateFromToday(0), -late)));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        CCzyt c;
        QCOMPARE(c.Zwrot("K1", 0, true, false), 1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.texts().first(), "Czy z konta czytelnika Nowak Jan na pewno jest oddawana pozycja \n\"Lalka\", Autor, 5B [K1] ?"
                                            + (tail == " ?" ? QString() : tail));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 0);
        // His history: each loan with its own return, the earlier one as it was.
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT string_agg(DT_WYP || '>' || DT_ZWR, ',' ORDER BY DT_WYP) FROM uSTWYP WHERE CZ_ID=%1 AND WOL_ID=%2")
                                  .arg(QString::number(reader), QString::number(k))),
                 QString(lentBefore ? "2025-10-01>2025-10-20," : "") + "2026-01-01>" + DateFromToday(0));
    }

    // The borrower of a returned copy cannot be read (the server refuses: a lock held by another session):
    // the desk says so and takes nothing back, rather than go on with no reader loaded.
    void returnRefusedWhenTheReaderIsNotRead()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2099-01-01');"
                                          "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-01-01')")
                               .arg(QString::number(reader), QString::number(k))));
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        {
            LockWait::Holder holder(f.db->name(), "uCZYTL");
            QVERIFY(holder.ok());
            QCOMPARE(c.Zwrot("K1", 0, false, false), 0);
        }
        QVERIFY(Sql::Exec(&VeyApp().m_mainConnection, "SET lock_timeout = 0"));
        QVERIFY2(boxes.texts().value(0).startsWith("Nie udało się odczytać danych czytelnika."), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
    }

    void returnsWithoutQuestionAndRefusesUnlent()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        f.copy("Lalka", 5, "K1");
        f.uds->Init();
        TestMessageBoxes boxes;
        CCzyt c;
        QCOMPARE(c.Zwrot("K1", reader, false, false), 0);
        QCOMPARE(boxes.texts(), QStringList{"Zwrot : pozycja \"Lalka\", Autor nie jest wypożyczona."});
        boxes.clear();
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.Zwrot("5B", reader, false, true), 1);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uODW"), 2);
    }

    void undoesLastBatch()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int i1 = f.issue("Świerszczyk 1", 3);
        const int i2 = f.issue("Świerszczyk 2", 3);
        f.uds->Init();
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.WypozCz(i1, reader), 1);
        QCOMPARE(c.WypozCz(i2, reader), 1);
        QCOMPARE(c.GetLastBatch(), (QList<int>{k, i1, i2}));
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 0);
        QCOMPARE(f.count("SELECT sum(ZCZ_ILOSC_WYPOZ) FROM ZASOB WHERE ZAS_TYP=1"), 0);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 0);
        QCOMPARE(boxes.count(), 1);
    }

    // Each book lent is a batch of its own: two books lent to one pupil, one after the other, and "Usuń
    // wyp." takes back the second only; he still holds the first, its history row open. A second undo
    // has nothing left to take back.
    void undoAfterTwoBooksKeepsTheFirst()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int first = f.copy("Lalka", 5, "K1");
        const int second = f.copy("Potop", 6, "K2");
        f.uds->Init();
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.Wypoz("K2", reader), 1);
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 1);
        const QString lent = QStringLiteral("SELECT COALESCE(string_agg(CZ_ID || ':' || WOL_ID, ',' ORDER BY WOL_ID), '') FROM uWYPOZ");
        const QString open = QStringLiteral("SELECT COALESCE(string_agg(CZ_ID || ':' || WOL_ID, ',' ORDER BY WOL_ID), '') FROM uSTWYP "
                                            "WHERE DT_ZWR IS NULL");
        const QString held = QStringLiteral("%1:%2").arg(QString::number(reader), QString::number(first));
        QCOMPARE(f.db->scalar(lent), held);
        QCOMPARE(f.db->scalar(open), held);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1").arg(second)), 0);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 0);
        QCOMPARE(f.db->scalar(lent), held);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?"});
    }

    // A batch of a book and an issue; then the book (or the issue, or both) is returned at this desk, or
    // the book meanwhile at another desk. The undo takes back what is still on loan and says truly what
    // stays returned; a second undo has nothing left.
    void undoAfterAReturn_data()
    {
        QTest::addColumn<QString>("returned"); // book, issue, both: here; elsewhere: the book at another desk;
                                               // bookTwice: here, lent again elsewhere and returned here again
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("told");
        QTest::newRow("the book returned here")
            << "book" << 1
            << "Cofnięto wypożyczenia pozycji, które były jeszcze wypożyczone.\nPozycji zwróconych na tym stanowisku: 1 - "
               "pozostają zwrócone.";
        QTest::newRow("the issue returned here")
            << "issue" << 1
            << "Cofnięto wypożyczenia pozycji, które były jeszcze wypożyczone.\nPozycji zwróconych na tym stanowisku: 1 - "
               "pozostają zwrócone.";
        QTest::newRow("the book returned at another desk")
            << "elsewhere" << 1
            << "Cofnięto wypożyczenia pozycji, które były jeszcze wypożyczone.\nPozycji zwróconych w międzyczasie na innym "
               "stanowisku: 1 - pozostają zwrócone.";
        QTest::newRow("both returned here") << "both" << 0 << CCzyt::kBatchReturnedHere;
        // The book returned here, lent to him again at another desk and returned here again: one book
        // returned, the issue still lent.
        QTest::newRow("the book returned here twice")
            << "bookTwice" << 1
            << "Cofnięto wypożyczenia pozycji, które były jeszcze wypożyczone.\nPozycji zwróconych na tym stanowisku: 1 - "
               "pozostają zwrócone.";
    }
    void undoAfterAReturn()
    {
        QFETCH(QString, returned);
        QFETCH(int, result);
        QFETCH(QString, told);
        const int reader = f.reader("Nowak", "Jan", "3b");
        f.copy("Lalka", 5, "K1");
        const int i = f.issue("Świerszczyk", 3);
        f.uds->Init();
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.WypozCz(i, reader), 1);
        if (returned == "book" || returned == "both" || returned == "bookTwice")
            QCOMPARE(c.Zwrot("K1", reader, false, false), 1);
        if (returned == "bookTwice") {
            CCzyt other;
            QVERIFY(other.LoadById(reader) == Loaded::Row);
            QCOMPARE(other.Wypoz("K1", reader), 1);
            QCOMPARE(c.Zwrot("K1", reader, false, false), 1);
        }
        if (returned == "issue" || returned == "both")
            QCOMPARE(c.ZwrotCz(i, reader, false), 1);
        if (returned == "elsewhere") {
            CCzyt other;
            QCOMPARE(other.Zwrot("K1", reader, false, false), 1);
        }
        const QString stillLent = "SELECT count(*) FROM uWYPOZ";
        const QString historyOpen = "SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL";
        const QString historyReturned = "SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NOT NULL";
        const int returnedRows = f.count(historyReturned);
        boxes.clear();
        if (result == 1)
            boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), result);
        QCOMPARE(boxes.texts().last(), told);
        // Nothing is left on loan, the returns stay in the history, the issue's copies are all in.
        QCOMPARE(f.count(stillLent), 0);
        QCOMPARE(f.count(historyOpen), 0);
        QCOMPARE(f.count(historyReturned), returnedRows);
        QCOMPARE(f.count("SELECT COALESCE(sum(ZCZ_ILOSC_WYPOZ), 0) FROM ZASOB WHERE ZAS_TYP=1"), 0);
        boxes.clear();
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 0);
        QCOMPARE(boxes.count(), 0);
    }

    // Undoing loans made from reservations makes the reservations current again, as they were before
    // the loans; the reader's older reservations of the copies keep their status.
    void undoPutsTheReservationsBack()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int i = f.issue("Świerszczyk", 1);
        f.uds->Init();
        const QString reserve = QStringLiteral("INSERT INTO uZAM (CZ_ID, WOL_ID, DT_ODB, GODZ, STATUS) VALUES (%1, %2, '%3', 12, %4)");
        for (int copy : {k, i}) {
            QVERIFY(f.db->exec(reserve.arg(QString::number(reader), QString::number(copy), "2099-01-01", "1")));
            QVERIFY(f.db->exec(reserve.arg(QString::number(reader), QString::number(copy), "2020-01-01", "4")));
        }
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        QCOMPARE(c.Wypoz("K1", reader), 1);
        QCOMPARE(c.WypozCz(i, reader), 1);
        const QString statuses = QStringLiteral("SELECT string_agg(WOL_ID || ':' || STATUS, ',' ORDER BY WOL_ID, DT_ODB) FROM uZAM");
        const auto before = [&](const char* status) {
            return QStringLiteral("%1:4,%1:%3,%2:4,%2:%3").arg(QString::number(k), QString::number(i), QLatin1String(status));
        };
        QCOMPARE(f.db->scalar(statuses), before("2"));
        boxes.queueAnswer(Vey::IDYES);
        QCOMPARE(c.UsunOstatnieWypozyczenie(), 1);
        QCOMPARE(f.db->scalar(statuses), before("1"));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_TYP=1"), 0);
        // The reservation holds the issue's only copy for him again: another reader is refused.
        const int other = f.reader("Kowal", "Ewa", "3b");
        QCOMPARE(c.WypozCz(i, other), 0);
        QCOMPARE(boxes.texts().last(), QStringLiteral("Ta pozycja jest już zamówiona przez innego czytelnika."));
    }

    // The visit row is part of the loan's or the return's transaction: when it cannot be stored,
    // nothing of the loan or return is.
    void visitFailureUndoesTheChange_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("rollback");
        QTest::newRow("loan") << "loan" << "CCzyt::Wypoz : Rollback() OK";
        QTest::newRow("return") << "return" << "CCzyt::Zwrot : Rollback() OK";
        QTest::newRow("periodical loan") << "periodicalLoan" << "CCzyt::WypozCz : Rollback() OK";
        QTest::newRow("periodical return") << "periodicalReturn" << "CCzyt::ZwrotCz : Rollback() OK";
    }
    void visitFailureUndoesTheChange()
    {
        QFETCH(QString, op);
        QFETCH(QString, rollback);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int i = f.issue("Świerszczyk", 2);
        f.uds->Init();
        const bool periodical = op.startsWith("periodical");
        const int copy = periodical ? i : k;
        const bool isReturn = op.endsWith("eturn");
        if (isReturn)
            QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2099-01-01');"
                                              "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-01-01');"
                                              "UPDATE ZASOB SET ZCZ_ILOSC_WYPOZ=1 WHERE ZAS_ID=%3")
                                   .arg(QString::number(reader), QString::number(copy), QString::number(i))));
        QVERIFY(f.db->exec("CREATE FUNCTION no_visit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "RAISE EXCEPTION 'no visit'; END $$;"
                           "CREATE TRIGGER no_visit BEFORE INSERT ON uODW FOR EACH ROW EXECUTE FUNCTION no_visit()"));
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        const int result = op == "loan"     ? c.Wypoz("K1", reader)
                           : op == "return" ? c.Zwrot("K1", reader, false, false)
                           : periodical && !isReturn ? c.WypozCz(i, reader)
                                                     : c.ZwrotCz(i, reader, false);
        QCOMPARE(result, 0);
        QVERIFY2(boxes.texts().contains("CCzyt::Odwiedziny ERR Open") && boxes.texts().last() == rollback,
                 qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), isReturn ? 1 : 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), isReturn ? 1 : 0);
        QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(i)), isReturn ? 1 : 0);
        QVERIFY(c.GetLastBatch().isEmpty());
    }

    void databaseKeepsOneLoanPerBookCopy()
    {
        const int a = f.reader("Nowak", "Jan", "3b");
        const int b = f.reader("Kowal", "Ewa", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int i = f.issue("Świerszczyk", 3);
        const QString loan = QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2026-01-02')");
        QVERIFY(f.db->exec(loan.arg(QString::number(a), QString::number(k))));
        QVERIFY(!f.db->exec(loan.arg(QString::number(b), QString::number(k))));
        QVERIFY(f.db->exec(loan.arg(QString::number(a), QString::number(i))));
        QVERIFY(f.db->exec(loan.arg(QString::number(b), QString::number(i))));
        QVERIFY(!f.db->exec(loan.arg(QString::number(b), QString::number(i))));
    }

    // Two desks lend one copy to two readers at the same moment, both past the checks made before the
    // transaction: the copy is lent once and the other desk is told why not. A reader made first keeps
    // the readers' ids apart from the copy's: the guard is seen to look at the copy's loan.
    void twoDesksRace()
    {
        f.reader("Adamska", "Anna", "1a");
        const int reader[2] = {f.reader("Nowak", "Jan", "3b"), f.reader("Kowal", "Ewa", "3b")};
        const int k = f.copy("Lalka", 5, "K1");
        QVERIFY(k != reader[0] && k != reader[1]);
        f.uds->Init();
        SafeBoxes boxes;
        const DeskRace::Outcome o =
            DeskRace::Run(f.db->connectionString(),
                          QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(QString::number(k)),
                          [&](CCzyt& desk, int n) { return desk.Wypoz("K1", reader[n]); });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP s WHERE NOT EXISTS (SELECT 1 FROM uWYPOZ w WHERE w.CZ_ID=s.CZ_ID AND w.WOL_ID=s.WOL_ID)"), 0);
        QCOMPARE(boxes.texts(), QStringList{"Pozycja wypożyczona do " + DateFromToday(14) + "."});
    }

    // Two desks return the same copy at the same moment: it is returned once, and the other desk is
    // told plainly that it was returned elsewhere.
    void twoDesksReturnOneCopy()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        CCzyt c;
        QCOMPARE(c.Wypoz("K1", reader), 1);
        SafeBoxes boxes;
        const DeskRace::Outcome o =
            DeskRace::Run(f.db->connectionString(),
                          QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE WOL_ID=%1 FOR UPDATE").arg(QString::number(k)),
                          [&](CCzyt& desk, int n) { return desk.Zwrot("K1", n ? reader : 0, false, false); });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 0);
        QCOMPARE(boxes.texts(), QStringList{"Pozycja została już zwrócona na innym stanowisku."});
    }

    // A loan queued behind the deletion of its reader at another desk (the deletion first, the loan past
    // every check made before its transaction): the loan is refused, and nothing lands on the deleted
    // reader; a book copy and a periodical issue alike.
    void loanAfterTheReadersDeletion_data()
    {
        QTest::addColumn<bool>("periodical");
        QTest::newRow("book copy") << false;
        QTest::newRow("periodical issue") << true;
    }
    void loanAfterTheReadersDeletion()
    {
        QFETCH(bool, periodical);
        const int reader = f.reader("Nowak", "Jan", "3b");
        f.copy("Lalka", 5, "K1");
        const int issue = f.issue("Świerszczyk", 3);
        f.uds->Init();
        SafeBoxes boxes(true);
        const DeskRace::Outcome o = DeskRace::RunInTurn(
            f.db->connectionString(), QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR UPDATE").arg(reader),
            [&](CSQLConnection& c, int n) {
                CCzyt desk(&c);
                if (n == 0)
                    return desk.UsunCzytelnika(reader);
                return periodical ? desk.WypozCz(issue, reader) : desk.Wypoz("K1", reader);
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT V || ' ' || NAZIM FROM uCZYTL WHERE ID=%1").arg(reader)),
                 QStringLiteral("0 ŻŻ%1").arg(reader));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ") + f.count("SELECT count(*) FROM uSTWYP"), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT COALESCE(ZCZ_ILOSC_WYPOZ, 0) FROM ZASOB WHERE ZAS_ID=%1").arg(issue)), 0);
        QCOMPARE(boxes.texts().last(), CCzyt::kReaderDeleted);
    }

    // A return at one desk and the undo of the same loan at another, in either order, both past their
    // checks: the data holds either way, and the desk that comes second is told what the first did.
    void returnMeetsUndo_data()
    {
        QTest::addColumn<bool>("returnFirst");
        QTest::addColumn<QString>("told");
        QTest::newRow("the return first") << true << CCzyt::kUndoAfterReturn;
        QTest::newRow("the undo first") << false << CCzyt::kLoanUndoneElsewhere;
    }
    void returnMeetsUndo()
    {
        QFETCH(bool, returnFirst);
        QFETCH(QString, told);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        std::unique_ptr<CCzyt> desks[2];
        const int returning = returnFirst ? 0 : 1;
        SafeBoxes boxes(true);
        const DeskRace::Outcome o = DeskRace::RunInTurn(
            f.db->connectionString(), QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE WOL_ID=%1 FOR UPDATE").arg(k),
            [&](CSQLConnection&, int n) {
                return n == returning ? desks[n]->Zwrot("K1", reader, false, false) : desks[n]->UsunOstatnieWypozyczenie();
            },
            [&](CSQLConnection& c, int n) {
                desks[n] = std::make_unique<CCzyt>(&c);
                // The undoing desk is the one that lent.
                if (n != returning)
                    QCOMPARE(desks[n]->Wypoz("K1", reader), 1);
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), returnFirst ? 1 : 0);
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?", told}));
    }

    // Desk A lends a copy to a pupil; desk B returns it and lends it again to the same pupil; the undo of
    // the last loans at A takes back nothing: the loan it made is no more, and B's loan, its open history
    // row and (for a periodical issue) the copy it took stay. A book copy and a periodical issue alike.
    void undoLeavesTheLoanAnotherDeskMadeAgain_data()
    {
        QTest::addColumn<bool>("periodical");
        QTest::newRow("book copy") << false;
        QTest::newRow("periodical issue") << true;
    }
    void undoLeavesTheLoanAnotherDeskMadeAgain()
    {
        QFETCH(bool, periodical);
        const int pupil = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int issue = f.issue("Świerszczyk", 3);
        const int lent = periodical ? issue : k;
        f.uds->Init();
        CSQLConnection connA, connB;
        for (CSQLConnection* c : {&connA, &connB}) {
            c->SetDSN(f.db->connectionString());
            QVERIFY(c->Open());
        }
        CCzyt deskA(&connA), deskB(&connB);
        SafeBoxes boxes(true);
        const auto lend = [&](CCzyt& desk) { return periodical ? desk.WypozCz(issue, pupil) : desk.Wypoz("K1", pupil); };
        QCOMPARE(lend(deskA), 1);
        QCOMPARE(periodical ? deskB.ZwrotCz(issue, pupil, false) : deskB.Zwrot("K1", pupil, false, false), 1);
        QCOMPARE(lend(deskB), 1);
        const QString loanRow = QStringLiteral("SELECT CZ_ID || '/' || WOL_ID || '/' || DT_ZWR FROM uWYPOZ");
        const QString loanB = f.db->scalar(loanRow);
        QCOMPARE(deskA.UsunOstatnieWypozyczenie(), 0);
        QCOMPARE(f.db->scalar(loanRow), loanB);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2").arg(QString::number(pupil), QString::number(lent))), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1 AND DT_ZWR IS NULL").arg(lent)), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1").arg(lent)), 2);
        if (periodical)
            QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)), 1);
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?", CCzyt::kUndoAfterReturn}));
        // B's own undo takes back B's loan.
        QCOMPARE(deskB.UsunOstatnieWypozyczenie(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1").arg(lent)), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID=%1 AND DT_ZWR IS NULL").arg(lent)), 0);
        if (periodical)
            QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)), 0);
    }

    // Desk B changes the return date of desk A's loan (one date, or a renewal by days of the marked rows):
    // the loan is still A's, and A's undo takes it back whole (its open history row too), with nothing
    // said of a return.
    void undoTakesBackItsLoanWhoseDateChangedElsewhere_data()
    {
        QTest::addColumn<bool>("periodical");
        QTest::addColumn<bool>("byDays");
        for (bool periodical : {false, true})
            for (bool byDays : {false, true})
                QTest::newRow(qPrintable(QString("%1, %2").arg(periodical ? "periodical issue" : "book copy",
                                                               byDays ? "renewed by days" : "one date")))
                    << periodical << byDays;
    }
    void undoTakesBackItsLoanWhoseDateChangedElsewhere()
    {
        QFETCH(bool, periodical);
        QFETCH(bool, byDays);
        const int pupil = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int issue = f.issue("Świerszczyk", 3);
        const int lent = periodical ? issue : k;
        f.uds->Init();
        CSQLConnection connA;
        connA.SetDSN(f.db->connectionString());
        QVERIFY(connA.Open());
        CCzyt deskA(&connA);
        SafeBoxes boxes(true);
        QCOMPARE(periodical ? deskA.WypozCz(issue, pupil) : deskA.Wypoz("K1", pupil), 1);
        const QString due = f.db->scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(lent)).trimmed();
        const QString later = QDate::fromString(due, "yyyy-MM-dd").addDays(7).toString("yyyy-MM-dd");
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        CLoanCardData deskB(pupil, f.uds.get());
        if (byDays)
            QCOMPARE(deskB.ChangeReturnDates({lent}, 7, later, today), 0);
        else
            QVERIFY(deskB.SetReturnDate(lent, later, due) == CLoanCardData::DateSet::Done);
        QCOMPARE(f.db->scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(lent)).trimmed(), later);
        QCOMPARE(deskA.UsunOstatnieWypozyczenie(), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 0);
        if (periodical)
            QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(issue)), 0);
        QCOMPARE(boxes.texts(), QStringList{"Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?"});
    }

    // The same meeting inside the transactions: desk B's new loan of the copy (returned there) and desk A's
    // undo both past their checks, waiting for the copy, in either order: B's loan is stored and stays.
    void undoMeetsTheLoanMadeAgainElsewhere_data()
    {
        QTest::addColumn<bool>("undoFirst");
        QTest::newRow("the undo first") << true;
        QTest::newRow("the new loan first") << false;
    }
    void undoMeetsTheLoanMadeAgainElsewhere()
    {
        QFETCH(bool, undoFirst);
        const int pupil = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        const int undoing = undoFirst ? 0 : 1;
        std::unique_ptr<CCzyt> desks[2];
        SafeBoxes boxes(true);
        const DeskRace::Outcome o = DeskRace::RunInTurn(
            f.db->connectionString(), QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(k),
            [&](CSQLConnection&, int n) {
                return n == undoing ? desks[n]->UsunOstatnieWypozyczenie() : desks[n]->Wypoz("K1", pupil);
            },
            [&](CSQLConnection& c, int n) {
                desks[n] = std::make_unique<CCzyt>(&c);
                if (n == 1) {
                    QCOMPARE(desks[undoing]->Wypoz("K1", pupil), 1);
                    QCOMPARE(desks[1 - undoing]->Zwrot("K1", pupil, false, false), 1);
                }
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2")
                             .arg(QString::number(pupil), QString::number(k))),
                 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 2);
        QCOMPARE(boxes.texts(), (QStringList{"Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?", CCzyt::kUndoAfterReturn}));
    }

    // A batch of issues, one of them returned at another desk and lent there again to the same reader:
    // the undo takes back the batch's other loans and leaves that one.
    void undoOfABatchLeavesTheLoanMadeAgainElsewhere()
    {
        const int pupil = f.reader("Nowak", "Jan", "3b");
        const int first = f.issue("Świerszczyk", 3), second = f.issue("Płomyczek", 3);
        f.uds->Init();
        CSQLConnection connB;
        connB.SetDSN(f.db->connectionString());
        QVERIFY(connB.Open());
        CCzyt deskA, deskB(&connB);
        SafeBoxes boxes(true);
        QCOMPARE(deskA.WypozCz(first, pupil), 1);
        QCOMPARE(deskA.WypozCz(second, pupil), 1);
        QCOMPARE(deskB.ZwrotCz(first, pupil, false), 1);
        QCOMPARE(deskB.WypozCz(first, pupil), 1);
        QCOMPARE(deskA.UsunOstatnieWypozyczenie(), 1);
        QCOMPARE(f.db->scalar("SELECT string_agg(WOL_ID::text, ',') FROM uWYPOZ"), QString::number(first));
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(first)), 1);
        QCOMPARE(f.count(QStringLiteral("SELECT ZCZ_ILOSC_WYPOZ FROM ZASOB WHERE ZAS_ID=%1").arg(second)), 0);
        QCOMPARE(boxes.texts().last(), CCzyt::UndoLeftReturned(0, 1));
    }

    // The loans' records written anew meanwhile (as a restore of the database writes them), the loan itself
    // standing: the undo is refused, as it cannot tell the loan for its own, and says so; it does not say
    // that the copy was returned at another desk, which it was not.
    void undoAfterTheLoansWereWrittenAnew_data()
    {
        QTest::addColumn<QString>("written");
        QTest::newRow("the history") << "uSTWYP";
        QTest::newRow("the history and the loans") << "uSTWYP, uWYPOZ";
    }
    void undoAfterTheLoansWereWrittenAnew()
    {
        QFETCH(QString, written);
        const int pupil = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        CCzyt desk;
        SafeBoxes boxes(true);
        QCOMPARE(desk.Wypoz("K1", pupil), 1);
        for (const QString& table : written.split(", "))
            for (const char* step : {"CREATE TEMP TABLE copied AS SELECT * FROM %1", "DELETE FROM %1",
                                     "INSERT INTO %1 SELECT * FROM copied", "DROP TABLE copied"})
                QVERIFY(f.db->exec(QString::fromLatin1(step).arg(table)));
        QCOMPARE(desk.UsunOstatnieWypozyczenie(), 0);
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2")
                             .arg(QString::number(pupil), QString::number(k))),
                 1);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP WHERE DT_ZWR IS NULL"), 1);
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Nie cofnięto wypożyczenia: jego zapis został w międzyczasie zapisany od nowa (np. przy "
                                "odtwarzaniu bazy danych) i nie można potwierdzić, że to wypożyczenie z tego stanowiska. "
                                "Pozycja pozostaje wypożyczona."));
    }

    // A loan at one desk and the withdrawal of the same copy at another (or the replacement of a
    // withdrawal that gives it the copy), both past every check made before their transactions, in either
    // order. The loan first: the withdrawal waits for it and is then refused; the copy stays in the
    // collection, on loan. The withdrawal first: the loan waits for the copy and is then refused; the
    // copy is withdrawn and lent to no one.
    void lentCopyIsNotWithdrawnMeanwhile_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("loanFirst");
        QTest::newRow("the loan, then a withdrawal") << false << true;
        QTest::newRow("the loan, then a replacement of a withdrawal") << true << true;
        QTest::newRow("a withdrawal, then the loan") << false << false;
        QTest::newRow("a replacement of a withdrawal, then the loan") << true << false;
    }
    void lentCopyIsNotWithdrawnMeanwhile()
    {
        QFETCH(bool, replace);
        QFETCH(bool, loanFirst);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const int old = f.copy("Potop", 6, "K2");
        const int kind = f.count("SELECT min(RUB_ID) FROM RODZ_UB");
        f.uds->Init();
        int oldWithdrawal = 0;
        {
            SafeBoxes quiet;
            QVERIFY(WithdrawalRegister(&VeyApp().m_mainConnection).WithdrawCopy(old, f.bookB, kind, "2026-01-05") > 0);
            oldWithdrawal = f.count(QStringLiteral("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID=%1").arg(old));
        }
        const auto description = [&](int copy) {
            return f.count(QStringLiteral("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID=%1").arg(copy));
        };
        const int descK = description(k), descOld = description(old);
        SafeBoxes boxes;
        const DeskRace::Outcome o = DeskRace::RunInTurn(
            f.db->connectionString(), QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(k),
            [&](CSQLConnection& c, int n) {
                if ((n == 0) == loanFirst)
                    return CCzyt(&c).Wypoz("K1", reader);
                WithdrawalRegister reg(&c);
                if (replace)
                    return reg.ReplaceWithdrawal(k, descK, oldWithdrawal, old, descOld) ? 1 : 0;
                return reg.WithdrawCopy(k, f.bookB, kind, "2026-01-06") > 0 ? 1 : 0;
            });
        QVERIFY(o.met);
        QCOMPARE(o.succeeded, 1);
        const QString stateOfK = QStringLiteral("SELECT ZAS_STATUS || '/' || COALESCE(ZKS_UB_ID::text, '-') FROM ZASOB WHERE ZAS_ID=%1").arg(k);
        const QString stateOfOld = QStringLiteral("SELECT ZAS_STATUS || '/' || COALESCE(ZKS_UB_ID::text, '-') FROM ZASOB WHERE ZAS_ID=%1").arg(old);
        if (loanFirst) {
            QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID=%1").arg(k)), 1);
            QCOMPARE(f.db->scalar(stateOfK), QString("0/-"));
            QCOMPARE(f.db->scalar(stateOfOld), QString("1/%1").arg(oldWithdrawal));
            QCOMPARE(f.count("SELECT count(*) FROM UBYTEK"), 1);
            QCOMPARE(boxes.texts(), QStringList{"Egzemplarz jest wypożyczony. Nie można ubytkować."});
            return;
        }
        // The loan met the copy withdrawn: nothing is lent, the copy stays in the register.
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ") + f.count("SELECT count(*) FROM uSTWYP"), 0);
        const int withdrawalOfK = f.count(QStringLiteral("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID=%1").arg(k));
        QVERIFY(withdrawalOfK > 0);
        QCOMPARE(f.db->scalar(stateOfK), QString("1/%1").arg(withdrawalOfK));
        if (replace) {
            QCOMPARE(withdrawalOfK, oldWithdrawal);
            QCOMPARE(f.db->scalar(stateOfOld), QString("0/-"));
        } else {
            QCOMPARE(f.db->scalar(stateOfOld), QString("1/%1").arg(oldWithdrawal));
        }
        QCOMPARE(f.count("SELECT count(*) FROM UBYTEK"), replace ? 1 : 2);
        // The old copy's description, back in the collection, is indexed again: these descriptions have no
        // record text, which the indexing tells.
        QStringList told = boxes.texts();
        if (replace)
            told.removeAll(QStringLiteral("Brak danych w rekordzie opisu"));
        QCOMPARE(told, QStringList{"Pozycja K1 znajduje się w rejestrze ubytków i nie można jej wypożyczyć."});
    }

    // The database's own guard: two sessions insert a loan of one book copy for two readers; the second
    // waits for the first and is refused once the first commits.
    void databaseGuardSeesTheOtherLoan()
    {
        const int a = f.reader("Nowak", "Jan", "3b");
        const int b = f.reader("Kowal", "Ewa", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        const QString loan = QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-01-01', '2026-01-02')");
        CSQLConnection first, second;
        first.SetDSN(f.db->connectionString());
        second.SetDSN(f.db->connectionString());
        QVERIFY(first.Open() && second.Open());
        const QString pid = DeskRace::BackendPid(second);
        QVERIFY(first.BeginTrans() && second.BeginTrans());
        CSQLQuery q1, q2;
        q1.SetConnection(&first);
        q2.SetConnection(&second);
        QVERIFY(q1.Execute(loan.arg(QString::number(a), QString::number(k))));
        bool secondStored = true;
        std::thread t([&] { secondStored = q2.Execute(loan.arg(QString::number(b), QString::number(k))); });
        const bool waited = DeskRace::AllWaiting({pid});
        QVERIFY(first.CommitTrans());
        t.join();
        second.RollbackTrans();
        QVERIFY(waited);
        QVERIFY(!secondStored);
        QCOMPARE(f.db->scalar("SELECT string_agg(CZ_ID::text, ',') FROM uWYPOZ"), QString::number(a));
        first.Close();
        second.Close();
    }

    // A loan that the server cancels as a deadlock is made again, whole, before the librarian is told
    // anything: another session holds the copy the loan waits for, then asks for the reader the loan has
    // locked; the loan, which waits the shorter time before the server looks for a deadlock, is cancelled,
    // and its second run, after the pause, passes once the other session has ended. The pause here waits
    // until the other session has taken the reader and committed, so that a loaded machine cannot let
    // the second run reach the reader first.
    void loanCancelledAsADeadlockRunsAgain()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        DeadlockCross other(f.db->connectionString(), VeyApp().m_mainConnection,
                            QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(k),
                            QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR UPDATE").arg(reader));
        TestMessageBoxes boxes;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        const int result = c.Wypoz("K1", reader);
        const bool crossed = other.Finish();
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(result, 1);
        QVERIFY2(crossed, qPrintable(other.State()));
        QCOMPARE(f.count(QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(reader)), 1);
    }

    // The link dies while the loan waits for the copy, which another desk holds: nothing of the loan
    // stays and the librarian is told.
    void lostLinkDuringLoan()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        CSQLQuery q;
        q.SetConnection(&VeyApp().m_mainConnection);
        QString pid;
        QVERIFY(q.ExecScalarString(pid, "SELECT pg_backend_pid()"));
        CSQLConnection other;
        other.SetDSN(f.db->connectionString());
        QVERIFY(other.Open());
        QVERIFY(other.BeginTrans());
        CSQLQuery lock;
        lock.SetConnection(&other);
        lock.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
        QString dummy;
        QVERIFY(lock.ExecScalarString(dummy, QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(k)));
        TestMessageBoxes boxes;
        int result = -1;
        CCzyt c;
        QVERIFY(c.LoadById(reader) == Loaded::Row);
        std::thread t([&] { result = c.Wypoz("K1", reader); });
        bool waiting = false;
        for (int i = 0; i < 200 && !waiting; ++i) {
            QTest::qWait(50);
            waiting = TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid=%1 AND wait_event_type='Lock'")
                                              .arg(pid)) == "1";
        }
        QVERIFY(waiting);
        QVERIFY(!TestDb::AdminScalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).isEmpty());
        t.join();
        other.RollbackTrans();
        other.Close();
        QCOMPARE(result, 0);
        // The database layer reports the broken link; the account adds that the loan was not made.
        QVERIFY2(boxes.texts().last() == CCzyt::LostLinkMessage(), qPrintable(boxes.texts().join("|")));
        QVERIFY(!boxes.anyContains("Rollback() OK"));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 0);
        QCOMPARE(f.count("SELECT count(*) FROM uODW"), 0);
    }

    // The link dies during the COMMIT of a loan, a return or the undo of the last loans, before the
    // server got it or after it stored the change: the desk connects again, looks, and tells which; the
    // undo list holds what is stored, and an undo that was not stored is made by the next one.
    void lostLinkAtCommit_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("message");
        const QString head = QStringLiteral("Połączenie z bazą danych zostało zerwane podczas zapisu. Po ponownym połączeniu: ");
        QTest::newRow("loan, not stored") << "loan" << false << head + "wypożyczenie nie zostało zapisane.";
        QTest::newRow("loan, stored") << "loan" << true << head + "wypożyczenie zostało zapisane.";
        QTest::newRow("return, not stored") << "return" << false << head + "zwrot nie został zapisany.";
        QTest::newRow("return, stored") << "return" << true << head + "zwrot został zapisany.";
        QTest::newRow("undo, not stored") << "undo" << false << head + "cofnięcie wypożyczeń nie zostało zapisane.";
        QTest::newRow("undo, stored") << "undo" << true << head + "cofnięcie wypożyczeń zostało zapisane.";
    }
    void lostLinkAtCommit()
    {
        QFETCH(QString, op);
        QFETCH(bool, stored);
        QFETCH(QString, message);
        const int reader = f.reader("Nowak", "Jan", "3b");
        const int k = f.copy("Lalka", 5, "K1");
        f.uds->Init();
        CommitCut cut(stored ? CommitCut::AfterCommit : CommitCut::BeforeCommit);
        QVERIFY(cut.ok());
        CSQLConnection desk;
        desk.SetDSN(cut.ConnectionString(f.db->name()));
        QVERIFY(desk.Open());
        TestMessageBoxes boxes;
        int result = -1;
        const bool loan = op == "loan";
        {
            CCzyt c(&desk);
            QVERIFY(c.LoadById(reader) == Loaded::Row);
            if (!loan)
                QCOMPARE(c.Wypoz("K1", reader), 1);
            cut.Arm();
            boxes.queueAnswer(Vey::IDYES);
            result = loan ? c.Wypoz("K1", reader) : op == "return" ? c.Zwrot("K1", reader, false, false)
                                                                : c.UsunOstatnieWypozyczenie();
            QVERIFY(cut.HasCut());
            const bool inBatch = op == "return" || (loan == stored);
            QCOMPARE(c.GetLastBatch(), inBatch ? QList<int>{k} : QList<int>{});
            QCOMPARE(boxes.texts().mid(op == "undo" ? 1 : 0), QStringList{message});
            QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), loan == stored ? 1 : 0);
            // An undo that was not stored is still to be made, over the link made again: the next one takes
            // the loan back, with its history row.
            if (op == "undo" && !stored) {
                boxes.queueAnswer(Vey::IDYES);
                QCOMPARE(c.UsunOstatnieWypozyczenie(), 1);
                QCOMPARE(c.GetLastBatch(), QList<int>{});
                QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
                QCOMPARE(f.count("SELECT count(*) FROM uSTWYP"), 0);
            }
        }
        QCOMPARE(result, stored ? 1 : 0);
        // The desk works on over the link made again.
        QVERIFY(!desk.m_linkLost);
        QCOMPARE(DeskRace::BackendPid(desk).isEmpty(), false);
        desk.Close();
    }

    // The history insert fails (the link dies there): no loan row stays behind.
    void lostLinkAfterLoanRow()
    {
        const int reader = f.reader("Nowak", "Jan", "3b");
        f.copy("Lalka", 5, "K1");
        f.uds->Init();
        QVERIFY(f.db->exec("CREATE FUNCTION cut_link() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$;"
                           "CREATE TRIGGER cut_link BEFORE INSERT ON uSTWYP FOR EACH ROW EXECUTE FUNCTION cut_link()"));
        TestMessageBoxes boxes;
        CCzyt c;
        QCOMPARE(c.Wypoz("K1", reader), 0);
        // The database layer reports the broken link; the account adds that the loan was not made.
        QVERIFY2(boxes.texts().last() == CCzyt::LostLinkMessage(), qPrintable(boxes.texts().join("|")));
        QVERIFY(!boxes.anyContains("Rollback() OK"));
        QCOMPARE(f.count("SELECT count(*) FROM uWYPOZ"), 0);
    }
};

QTEST_GUILESS_MAIN(TestLoans)
#include "tst_loans.moc"
