// The register of withdrawals on a real main database: the numbering per book as a table of runs, moving
// back the last withdrawal and refusing another, replacing a withdrawal, two workstations withdrawing in
// one book at once, the numbers text of a run, and a stocktaking reopened after its copies changed while it
// was closed.
#include "CollectionTestCase.h"

#include "collection/InventoryCopies.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "collection/WithdrawalRegister.h"
#include "editor/CopiesStore.h"
#include "tests/support/CommitGate.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"

#include <future>
#include <thread>

class TestWithdrawals : public CollectionTestCase {
    Q_OBJECT
private:
    int m_kind = 0;
    void Prepare() override { m_kind = m_db->scalar("SELECT min(RUB_ID) FROM RODZ_UB").toInt(); }
    int Book(const QString& name, const QString& lastNumber)
    {
        if (!m_db->exec(QString("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB) VALUES ('%1', '%1', %2)")
                            .arg(name, lastNumber)))
            return 0;
        return m_db->scalar(QString("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = '%1'").arg(name)).toInt();
    }
    int CopyId(int book, int number)
    {
        return m_db->scalar(QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI = %2").arg(QString::number(book), QString::number(number)))
            .toInt();
    }
    QString Withdrawal(int copy)
    {
        return m_db->scalar(QString("SELECT ZAS_STATUS || '|' || COALESCE(u.UB_NUMER::text, '-') FROM ZASOB z "
                                    "LEFT JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID WHERE z.ZAS_ID = %1")
                                .arg(copy));
    }

    // Starts a stocktaking of the book (naming none before it): its id, 0 when it did not start.
    int StartCheck(int book)
    {
        Stocktaking::StartRequest request;
        request.startDate = "2026-11-02";
        request.books = {book};
        if (!Stocktaking::Start(Conn(), request).Started())
            return 0;
        return m_db->scalar("SELECT id FROM HOLDINGCHECK WHERE status = 0").toInt();
    }
    // The stocktaking's control protocol as subject|missing|value; "" when it is not built.
    QString ProtocolFigures(int check)
    {
        CVEYPrinter printer;
        StocktakingReport::ProtocolResult built;
        if (!StocktakingReport::BuildProtocol(printer, Conn(), check, StocktakingPrintOptions(), &built))
            return QString();
        return QString("%1|%2|%3").arg(QString::number(built.total.subject), QString::number(built.total.missing),
                                       built.total.missingValue);
    }

    // "w" withdraws the copy (under the number given, any when 0), "d" deletes it in the copies window (with
    // its place in a stocktaking).
    bool WithdrawOrDelete(WithdrawalRegister& reg, const QString& change, int copy, int book, int number = 1)
    {
        if (change == "w") {
            const int got = reg.WithdrawCopy(copy, book, m_kind, "2024-05-18");
            return number > 0 ? got == number : got > 0;
        }
        return InventoryCopies(Conn()).Delete(copy, true, false) == InventoryCopies::DeleteResult::Deleted;
    }

private slots:
    // Each step: "w<copy>" withdraws the copy of the book (expected: its number), "b<copy>" moves its
    // withdrawal back (expected: 1 done, 0 refused), "n" asks for the next number.
    void numbering_data()
    {
        QTest::addColumn<QString>("lastNumber");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("first from the paper register") << "120" << QStringList{"n", "w1", "w2", "n"}
                                                       << QList<int>{121, 121, 122, 123};
        QTest::newRow("no paper register") << "NULL" << QStringList{"n", "w1"} << QList<int>{1, 1};
        QTest::newRow("three in a run after 7") << "7" << QStringList{"w1", "w2", "w3"} << QList<int>{8, 9, 10};
        QTest::newRow("move back the last, number again") << "7" << QStringList{"w1", "w2", "w3", "b3", "n", "w4"}
                                                           << QList<int>{8, 9, 10, 1, 10, 10};
        QTest::newRow("move back a middle one refused") << "7" << QStringList{"w1", "w2", "w3", "b2", "n"}
                                                        << QList<int>{8, 9, 10, 0, 11};
        QTest::newRow("only withdrawal moved back") << "120" << QStringList{"w1", "b1", "n"} << QList<int>{121, 1, 121};
    }
    void numbering()
    {
        QFETCH(QString, lastNumber);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, expected);
        const int book = Book("K", lastNumber);
        const int other = Book("L", "50");
        AddCopies(book, 1, 4);
        AddCopies(other, 1, 1);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        // Another book's withdrawals share nothing with this one.
        QCOMPARE(reg.WithdrawCopy(CopyId(other, 1), other, m_kind, "2024-05-17"), 51);
        for (int i = 0; i < steps.size(); ++i) {
            const QString step = steps[i];
            int got = -1;
            if (step == "n") {
                got = reg.NextWithdrawalNumber(book);
            } else {
                const int copy = CopyId(book, step.mid(1).toInt());
                if (step[0] == 'w') {
                    got = reg.WithdrawCopy(copy, book, m_kind, "2024-05-17");
                } else {
                    const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt();
                    const int number = m_db->scalar(QString("SELECT UB_NUMER FROM UBYTEK WHERE UB_ID = %1").arg(ub)).toInt();
                    got = reg.MoveWithdrawalBack(copy, ub, number, book) ? 1 : 0;
                    if (got == 1) {
                        QCOMPARE(Withdrawal(copy), QString("0|-"));
                        QVERIFY(boxes.anyContains("Ubytek został przeniesiony do księgozbioru"));
                    } else {
                        QVERIFY(boxes.anyContains("Ubytku nie można cofnąć, ponieważ nie ma on ostatniego numeru w księdze."));
                    }
                }
            }
            QVERIFY2(got == expected[i], qPrintable(QString("step %1 (%2): %3").arg(QString::number(i), step, QString::number(got))));
        }
        QCOMPARE(m_db->scalar("SELECT count(*) FROM UBYTEK u WHERE NOT EXISTS (SELECT 1 FROM ZASOB z WHERE z.ZKS_UB_ID = u.UB_ID)"),
                 QString("0"));
        QCOMPARE(Withdrawal(CopyId(other, 1)), QString("1|51"));
    }

    // An old-storage stocktaking left open by an earlier version (SKONTRUM_INFO status 2 and its list of
    // copies not found): copies 1, 2, 3 not yet found, 4 a shortage of the earlier stocktaking, 5 found. The
    // earlier one, closed, keeps its list (copies 1 and 4) whatever the register does.
    // Each step: "w<n>" withdraws copy n, "b<n>" moves its withdrawal back, "r<a><b>" gives copy a's
    // withdrawal to copy b, "c" closes the stocktaking (vey_skontrum_end). After the steps: the list
    // (number:mark) and the report's shortages (relative, absolute, value in grosze; open, a copy not yet
    // found is an absolute shortage and one marked 1 a relative one).
    void oldStocktakingFollowsTheRegister_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("report");
        QTest::newRow("nothing") << QStringList{} << "1:0,2:0,3:0,4:1" << "1|3|1600";
        QTest::newRow("withdrawn") << QStringList{"w1"} << "2:0,3:0,4:1" << "1|2|1200";
        QTest::newRow("withdrawn, closed") << QStringList{"w1", "c"} << "2:1,3:1,4:2" << "2|1|1200";
        QTest::newRow("withdrawn and back") << QStringList{"w1", "b1"} << "1:0,2:0,3:0,4:1" << "1|3|1600";
        QTest::newRow("earlier shortage withdrawn and back") << QStringList{"w4", "b4"} << "1:0,2:0,3:0,4:1" << "1|3|1600";
        QTest::newRow("earlier shortage withdrawn") << QStringList{"w4"} << "1:0,2:0,3:0" << "0|3|1200";
        QTest::newRow("found copy withdrawn and back") << QStringList{"w5", "b5"} << "1:0,2:0,3:0,4:1" << "1|3|1600";
        QTest::newRow("withdrawal given to another copy") << QStringList{"w1", "r12"} << "1:0,3:0,4:1" << "1|2|1200";
        QTest::newRow("found copy takes a withdrawal") << QStringList{"w1", "r15"} << "1:0,2:0,3:0,4:1" << "1|3|1600";
        QTest::newRow("back after the close") << QStringList{"w1", "c", "b1"} << "2:1,3:1,4:2" << "2|1|1200";
    }
    void oldStocktakingFollowsTheRegister()
    {
        QFETCH(QStringList, steps);
        const int book = Book("K", "0");
        AddCopies(book, 1, 5, "4.00");
        // An earlier old stocktaking, closed, that found copies 1 and 4 missing: its list is its own for good.
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES ('2012-05-02', '%1', 0);"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT (SELECT max(SKI_ID) FROM SKONTRUM_INFO), "
                                   "ZAS_ID, 2 FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI IN (1, 4)")
                               .arg(book)));
        const int closed = m_db->scalar("SELECT max(SKI_ID) FROM SKONTRUM_INFO").toInt();
        QVERIFY(m_db->exec(QString("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES ('2013-05-02', '%1', 2);"
                                   "UPDATE PARAM SET PAR_INT = (SELECT max(SKI_ID) FROM SKONTRUM_INFO) WHERE PAR_ID = 14;"
                                   "INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) SELECT (SELECT max(SKI_ID) FROM SKONTRUM_INFO), "
                                   "ZAS_ID, CASE WHEN ZAS_NRI = 4 THEN 1 ELSE 0 END FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZAS_NRI <= 4")
                               .arg(book)));
        const int ski = m_db->scalar("SELECT max(SKI_ID) FROM SKONTRUM_INFO").toInt();
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        const auto withdrawal = [&](int copy) { return m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt(); };
        const auto description = [&](int copy) { return m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt(); };
        for (const QString& step : steps) {
            const int a = CopyId(book, step.mid(1, 1).toInt());
            if (step[0] == 'w') {
                QVERIFY2(reg.WithdrawCopy(a, book, m_kind, "2024-05-17") > 0, qPrintable(step));
            } else if (step[0] == 'b') {
                const int ub = withdrawal(a);
                QVERIFY2(reg.MoveWithdrawalBack(a, ub, m_db->scalar(QString("SELECT UB_NUMER FROM UBYTEK WHERE UB_ID = %1").arg(ub)).toInt(), book),
                         qPrintable(step));
            } else if (step[0] == 'r') {
                const int b = CopyId(book, step.mid(2, 1).toInt());
                QVERIFY2(reg.ReplaceWithdrawal(b, description(b), withdrawal(a), a, description(a)), qPrintable(step));
            } else {
                QCOMPARE(Stocktaking::CloseLegacy(Conn(), "2024-06-01", QString()), 0);
            }
        }
        QTEST(m_db->scalar(QString("SELECT COALESCE(string_agg(z.ZAS_NRI || ':' || s.SK_UB, ',' ORDER BY z.ZAS_NRI), '') FROM SKONTRUM s "
                                   "JOIN ZASOB z ON z.ZAS_ID = s.SK_ZAS_ID WHERE s.SK_SKI_ID = %1").arg(ski)),
              "list");
        QCOMPARE(m_db->scalar(QString("SELECT COALESCE(string_agg(z.ZAS_NRI || ':' || s.SK_UB, ',' ORDER BY z.ZAS_NRI), '') FROM SKONTRUM s "
                                      "JOIN ZASOB z ON z.ZAS_ID = s.SK_ZAS_ID WHERE s.SK_SKI_ID = %1").arg(closed)),
                 QString("1:2,4:2"));
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM SKONTRUM_UBYTEK WHERE SKU_SKI_ID <> %1").arg(ski)), QString("0"));
        CVEYPrinter printer;
        StocktakingReport::LegacyResult r;
        QVERIFY(StocktakingReport::BuildLegacy(printer, Conn(), ski, 0, StocktakingPrintOptions(), &r));
        QTEST(QString("%1|%2|%3").arg(QString::number(r.relative), QString::number(r.absolute),
                                      QString::number(r.relativeValue + r.absoluteValue)),
              "report");
        // A withdrawn copy is never one of the shortages, open or closed.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM SKONTRUM s JOIN ZASOB z ON z.ZAS_ID = s.SK_ZAS_ID "
                                      "WHERE s.SK_SKI_ID = %1 AND z.ZKS_UB_ID IS NOT NULL").arg(ski)),
                 QString("0"));
        QVERIFY2(!boxes.anyContains("nie powiod"), qPrintable(boxes.texts().join('|')));
    }

    // A stocktaking started at another workstation while a copy is withdrawn, moved back, given another
    // copy's withdrawal or deleted here, in both orders (the first one held with its work done just before its
    // commit): the second waits for the first one's commit, and the open stocktaking lists every copy of its
    // book once, withdrawn exactly when the register has it withdrawn. Rows: the change ("w" withdraws copy 1,
    // "b" moves copy 1's earlier withdrawal back, "r" gives it to copy 2, "d" deletes copy 3 with its place in
    // the stocktaking), which one comes first, and the protocol's subject|missing|value (four copies at 4,00,
    // none found, none lent).
    void startMeetsAChangeOfACopy_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changeFirst");
        QTest::addColumn<QString>("protocol");
        for (const bool first : {true, false}) {
            const QString order = first ? "the change first" : "the start first";
            QTest::newRow(qPrintable("withdrawn, " + order)) << "w" << first << "3|3|12,00";
            QTest::newRow(qPrintable("moved back, " + order)) << "b" << first << "4|4|16,00";
            QTest::newRow(qPrintable("given to another copy, " + order)) << "r" << first << "3|3|12,00";
            QTest::newRow(qPrintable("deleted, " + order)) << "d" << first << "3|3|12,00";
        }
    }
    void startMeetsAChangeOfACopy()
    {
        QFETCH(QString, change);
        QFETCH(bool, changeFirst);
        const int book = Book("K", "0");
        AddCopies(book, 1, 4, "4.00");
        const int one = CopyId(book, 1), two = CopyId(book, 2), three = CopyId(book, 3);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        if (change == "b" || change == "r")
            QCOMPARE(reg.WithdrawCopy(one, book, m_kind, "2024-05-17"), 1);
        const int ub = m_db->scalar(QString("SELECT COALESCE(ZKS_UB_ID, 0) FROM ZASOB WHERE ZAS_ID = %1").arg(one)).toInt();
        const auto description = [&](int copy) { return m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt(); };
        const int descOne = description(one), descTwo = description(two);
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        const QString here = LockWait::BackendPid(*Conn()), there = LockWait::BackendPid(other);
        std::function<bool()> changeIt = [&] {
            if (change == "w")
                return reg.WithdrawCopy(one, book, m_kind, "2024-05-18") == 1;
            if (change == "b")
                return reg.MoveWithdrawalBack(one, ub, 1, book);
            if (change == "r")
                return reg.ReplaceWithdrawal(two, descTwo, ub, one, descOne);
            return InventoryCopies(Conn()).Delete(three, true, false) == InventoryCopies::DeleteResult::Deleted;
        };
        std::function<bool()> start = [&] {
            Stocktaking::StartRequest request;
            request.startDate = "2026-11-02";
            request.books = {book};
            return Stocktaking::Start(&other, request).Started();
        };
        const QString met = changeFirst ? CommitGate::InTurn(*m_db, "ZASOB", "UPDATE OR DELETE", changeIt, here, start, there)
                                        : CommitGate::InTurn(*m_db, "HOLDINGCHECK", "INSERT", start, there, changeIt, here);
        QVERIFY2(met.isEmpty(), qPrintable(met));
        other.Close();
        const QString check = m_db->scalar("SELECT id FROM HOLDINGCHECK WHERE status = 0");
        QVERIFY(!check.isEmpty());
        // Every copy of the book has one entry, no entry names a copy that is gone, and an entry is a withdrawn
        // one exactly when its copy is withdrawn in the register.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM ZASOB z WHERE z.ZAS_KSINW_ID = %1 AND (SELECT count(*) FROM "
                                      "HOLDINGCHECKENTRY e WHERE e.holdingcheckid = %2 AND e.copyid = z.ZAS_ID) <> 1")
                                  .arg(QString::number(book), check)),
                 QString("0"));
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY e LEFT JOIN ZASOB z ON z.ZAS_ID = e.copyid "
                                      "WHERE e.holdingcheckid = %1 AND (z.ZAS_ID IS NULL OR (e.status = 4) <> "
                                      "(z.ZAS_STATUS = 1 AND z.ZKS_UB_ID IS NOT NULL))")
                                  .arg(check)),
                 QString("0"));
        QTEST(ProtocolFigures(check.toInt()), "protocol");
        QVERIFY2(!boxes.anyContains("nie powiod") && !boxes.anyContains("Błąd"), qPrintable(boxes.texts().join('|')));
    }

    // A close of the open stocktaking at another workstation while a copy is being withdrawn or deleted here,
    // the change having begun first (and waiting for the copy's row, held by a third session): neither waits
    // for the other in a circle; the change ends first and the closed stocktaking holds it. Rows: the change
    // ("w" withdraws copy 1, "d" deletes it with its place in the stocktaking) and the closed protocol's
    // subject|missing|value (four copies at 4,00, none found).
    void closeMeetsAChangeOfACopy_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("withdrawn") << "w" << "3|3|12,00";
        QTest::newRow("deleted") << "d" << "3|3|12,00";
    }
    void closeMeetsAChangeOfACopy()
    {
        QFETCH(QString, change);
        const int book = Book("K", "0");
        AddCopies(book, 1, 4, "4.00");
        const int one = CopyId(book, 1);
        const int check = StartCheck(book);
        QVERIFY(check > 0);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        CSQLConnection other, holder;
        for (CSQLConnection* c : {&other, &holder}) {
            c->SetDSN(m_db->connectionString());
            QVERIFY(c->Open());
        }
        const QString here = LockWait::BackendPid(*Conn()), there = LockWait::BackendPid(other);
        QVERIFY(holder.BeginTrans());
        QVERIFY(Sql::Exec(&holder, QString("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(one)));
        std::future<bool> changing = std::async(std::launch::async, [&] { return WithdrawOrDelete(reg, change, one, book); });
        QVERIFY(LockWait::AllWaiting({here}));
        std::future<bool> closing = std::async(std::launch::async, [&] {
            QString error;
            return Stocktaking::CloseHoldingCheck(&other, check, Stocktaking::CloseFields{"2026-11-20", "", "", "", "", "", ""}, &error);
        });
        QVERIFY(CommitGate::EndedOrWaiting(closing, there));
        QVERIFY(holder.RollbackTrans());
        QVERIFY(changing.get());
        QVERIFY(closing.get());
        other.Close();
        holder.Close();
        QCOMPARE(m_db->scalar(QString("SELECT status FROM HOLDINGCHECK WHERE id = %1").arg(check)), QString("1"));
        QTEST(ProtocolFigures(check), "protocol");
        QVERIFY2(!boxes.anyContains("nie powiod") && !boxes.anyContains("Błąd"), qPrintable(boxes.texts().join('|')));
    }

    // "Anulowanie zamknięcia ostatniego skontrum" after copies were deleted, withdrawn or moved back while the
    // stocktaking was closed: the reopened stocktaking counts them as it would had they changed while it was
    // open. Eight copies of one book at 1, 2, 4 … 128 zł; copies 1 and 2 found, 7 and 8 withdrawn before the
    // start (numbers 1, 2). Steps while closed: "d<n>" deletes copy n in the copies window ("e<n>" in the copy
    // editor), "w<n>" withdraws it, "b<n>" moves its withdrawal back, "n<n>" makes its entry one of an earlier
    // version (no copy id).
    // Expected: the protocol's subject|missing|value after the reopening.
    void reopeningTakesInTheClosedTime_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("nothing") << "" << "6|4|60,00";
        QTest::newRow("deleted, one of them found") << "d3 d1" << "4|3|56,00";
        QTest::newRow("withdrawn, one of them found") << "w4 w2" << "4|3|52,00";
        QTest::newRow("withdrawal moved back") << "b8" << "7|5|188,00";
        QTest::newRow("withdrawn and moved back") << "w5 b5 w2 b2" << "6|4|60,00";
        QTest::newRow("deleted in the copy editor") << "e5" << "5|3|44,00";
        QTest::newRow("entries of an earlier version") << "n5 n6 d6 n4 w4" << "4|2|20,00";
        QTest::newRow("all of them") << "b8 d3 d1 w4 w2" << "3|3|176,00";
    }
    void reopeningTakesInTheClosedTime()
    {
        QFETCH(QString, steps);
        const int book = Book("K", "0");
        AddCopies(book, 1, 8);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = power(2, ZAS_NRI - 1) WHERE ZAS_KSINW_ID = %1").arg(book)));
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        QCOMPARE(reg.WithdrawCopy(CopyId(book, 7), book, m_kind, "2026-10-01"), 1);
        QCOMPARE(reg.WithdrawCopy(CopyId(book, 8), book, m_kind, "2026-10-02"), 2);
        const int check = StartCheck(book);
        QVERIFY(check > 0);
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), check, 1, book));
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), check, 2, book));
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), check, Stocktaking::CloseFields{"2026-11-20", "", "", "", "", "", ""}));
        // The entries as the close left them, for the figures worked out below.
        QVERIFY(m_db->exec(QString("DROP TABLE IF EXISTS closed_entries; CREATE TABLE closed_entries AS SELECT * FROM "
                                   "HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(check)));

        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            const int copy = CopyId(book, step.mid(1).toInt());
            QVERIFY2(copy > 0, qPrintable(step));
            if (step.startsWith('d') || step.startsWith('w')) {
                QVERIFY2(WithdrawOrDelete(reg, step.left(1), copy, book, 0), qPrintable(step));
            } else if (step.startsWith('e')) {
                QCOMPARE(CopiesStore(Conn()).DeleteCopy(copy, true), CopiesStore::DeleteResult::Deleted);
            } else if (step.startsWith('b')) {
                const QStringList w = m_db->scalar(QString("SELECT u.UB_ID || ' ' || u.UB_NUMER FROM ZASOB z JOIN UBYTEK u ON "
                                                           "u.UB_ID = z.ZKS_UB_ID WHERE z.ZAS_ID = %1").arg(copy)).split(' ');
                QVERIFY(reg.MoveWithdrawalBack(copy, w.value(0).toInt(), w.value(1).toInt(), book));
            } else {
                const QString earlier = QString("UPDATE %2 SET copyid = NULL WHERE holdingcheckid = %1 AND copyid = %3");
                QVERIFY(m_db->exec(earlier.arg(QString::number(check), "HOLDINGCHECKENTRY", QString::number(copy))) &&
                        m_db->exec(earlier.arg(QString::number(check), "closed_entries", QString::number(copy))));
            }
        }

        // As the main window's command calls it.
        QStringList messages;
        QCOMPARE(Stocktaking::UnendHoldingCheck(Conn(), &messages), 0);
        QCOMPARE(m_db->scalar(QString("SELECT status FROM HOLDINGCHECK WHERE id = %1").arg(check)), QString("0"));

        // What the stocktaking would count had the changes been made while it was open: an entry leaves with its
        // copy (by its id, or by book and number in an entry of an earlier version); a withdrawn copy's entry is
        // not subject to it; a copy back in the collection is what it was before its withdrawal (found stays
        // found), a copy withdrawn at the start a shortage (no earlier stocktaking named).
        const QString figures = m_db->scalar(
            "WITH c AS (SELECT s.status, s.statusbeforewithdrawal, s.price, z.ZAS_STATUS AS withdrawn FROM closed_entries s "
            "JOIN ZASOB z ON z.ZAS_ID = s.copyid OR (s.copyid IS NULL AND z.ZAS_KSINW_ID = s.inventorybookid "
            "AND z.ZAS_NRI = s.inventorynumber)), "
            "n AS (SELECT CASE WHEN withdrawn = 1 THEN 4 WHEN status = 4 THEN COALESCE(statusbeforewithdrawal, 1) ELSE status "
            "END AS status, price FROM c) "
            "SELECT count(*) FILTER (WHERE status < 4) || '|' || count(*) FILTER (WHERE status IN (1, 2)) || '|' || "
            "replace(to_char(COALESCE(sum(price) FILTER (WHERE status IN (1, 2)), 0), 'FM9999990.00'), '.', ',') FROM n");
        const QString protocol = ProtocolFigures(check);
        QCOMPARE(protocol, figures);
        QTEST(protocol, "protocol");
        // No entry names a copy that is gone; an entry is a withdrawn one exactly when its copy is withdrawn.
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY e LEFT JOIN ZASOB z ON z.ZAS_ID = e.copyid OR "
                                      "(e.copyid IS NULL AND z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = e.inventorynumber) "
                                      "WHERE e.holdingcheckid = %1 AND (z.ZAS_ID IS NULL OR (e.status = 4) <> (z.ZAS_STATUS = 1))")
                                  .arg(check)),
                 QString("0"));
        QVERIFY2(!boxes.anyContains("nie powiod") && !boxes.anyContains("Błąd") && !boxes.anyContains("skontrum"),
                 qPrintable(boxes.texts().join('|')));
    }

    // A found copy withdrawn while the stocktaking was open, or while it was closed, and moved back after the
    // stocktaking was reopened is found again: the reopening keeps the status its entry had before the
    // withdrawal. Three copies of one book at 1, 2 and 4 zł, copy 2 found.
    void reopenedStocktakingKeepsTheStatusBeforeAWithdrawal_data()
    {
        QTest::addColumn<bool>("whileOpen");
        QTest::newRow("withdrawn while open") << true;
        QTest::newRow("withdrawn while closed") << false;
    }
    void reopenedStocktakingKeepsTheStatusBeforeAWithdrawal()
    {
        QFETCH(bool, whileOpen);
        const int book = Book("K", "0");
        AddCopies(book, 1, 3);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZKS_CENA = power(2, ZAS_NRI - 1) WHERE ZAS_KSINW_ID = %1").arg(book)));
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        const int check = StartCheck(book);
        QVERIFY(check > 0);
        QVERIFY(Stocktaking::MarkByInventoryNumber(Conn(), check, 2, book));
        const QString found = ProtocolFigures(check);
        const int copy = CopyId(book, 2);
        if (whileOpen)
            QVERIFY(WithdrawOrDelete(reg, "w", copy, book));
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), check, Stocktaking::CloseFields{"2026-11-20", "", "", "", "", "", ""}));
        if (!whileOpen)
            QVERIFY(WithdrawOrDelete(reg, "w", copy, book));
        QStringList messages;
        QCOMPARE(Stocktaking::UnendHoldingCheck(Conn(), &messages), 0);
        const QString withdrawn = ProtocolFigures(check);
        const QStringList w = m_db->scalar(QString("SELECT u.UB_ID || ' ' || u.UB_NUMER FROM ZASOB z JOIN UBYTEK u ON "
                                                   "u.UB_ID = z.ZKS_UB_ID WHERE z.ZAS_ID = %1").arg(copy)).split(' ');
        QVERIFY(reg.MoveWithdrawalBack(copy, w.value(0).toInt(), w.value(1).toInt(), book));
        QCOMPARE(found, QString("3|2|5,00"));
        QCOMPARE(withdrawn, QString("2|2|5,00"));
        QCOMPARE(ProtocolFigures(check), found);
        QVERIFY2(!boxes.anyContains("nie powiod") && !boxes.anyContains("Błąd"), qPrintable(boxes.texts().join('|')));
    }

    // The last stocktaking reopened at another workstation while a copy is being withdrawn or deleted here, in
    // either order (the first held with its work done and its commit not yet made): the reopened stocktaking
    // holds the change either way. Rows: the change ("w" withdraws copy 1, "d" deletes it), which comes first,
    // and the protocol's subject|missing|value (four copies at 4,00, none found).
    void reopeningMeetsAChangeOfACopy_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changeFirst");
        for (const bool first : {true, false}) {
            const QString order = first ? "the change first" : "the reopening first";
            QTest::newRow(qPrintable("withdrawn, " + order)) << "w" << first;
            QTest::newRow(qPrintable("deleted, " + order)) << "d" << first;
        }
    }
    void reopeningMeetsAChangeOfACopy()
    {
        QFETCH(QString, change);
        QFETCH(bool, changeFirst);
        const int book = Book("K", "0");
        AddCopies(book, 1, 4, "4.00");
        const int one = CopyId(book, 1);
        const int check = StartCheck(book);
        QVERIFY(check > 0);
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), check, Stocktaking::CloseFields{"2026-11-20", "", "", "", "", "", ""}));
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        QVERIFY(other.Open());
        const QString here = LockWait::BackendPid(*Conn()), there = LockWait::BackendPid(other);
        std::function<bool()> changeIt = [&] { return WithdrawOrDelete(reg, change, one, book); };
        std::function<bool()> reopen = [&] { return Stocktaking::UnendHoldingCheck(&other) == 0; };
        const QString met = changeFirst ? CommitGate::InTurn(*m_db, "ZASOB", "UPDATE OR DELETE", changeIt, here, reopen, there)
                                        : CommitGate::InTurn(*m_db, "HOLDINGCHECK", "UPDATE", reopen, there, changeIt, here);
        QVERIFY2(met.isEmpty(), qPrintable(met));
        other.Close();
        QCOMPARE(m_db->scalar(QString("SELECT count(*) FROM HOLDINGCHECKENTRY e LEFT JOIN ZASOB z ON z.ZAS_ID = e.copyid "
                                      "WHERE e.holdingcheckid = %1 AND (z.ZAS_ID IS NULL OR (e.status = 4) <> (z.ZAS_STATUS = 1))")
                                  .arg(check)),
                 QString("0"));
        QCOMPARE(ProtocolFigures(check), QString("3|3|12,00"));
        QVERIFY2(!boxes.anyContains("nie powiod") && !boxes.anyContains("Błąd"), qPrintable(boxes.texts().join('|')));
    }

    void failedWithdrawalGivesNoNumber()
    {
        const int book = Book("K", "0");
        AddCopies(book, 1, 2);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        // An unknown kind fails on its foreign key: nothing is written and no number is given.
        QCOMPARE(reg.WithdrawCopy(CopyId(book, 1), book, 999999, "2024-05-17"), 0);
        QCOMPARE(boxes.texts(), QStringList{"Ubytkowanie nie powiodło się"});
        QCOMPARE(m_db->scalar("SELECT count(*) FROM UBYTEK"), QString("0"));
        QCOMPARE(Withdrawal(CopyId(book, 1)), QString("0|-"));
        // The next copy gets the number the failed one would have had.
        QCOMPARE(reg.WithdrawCopy(CopyId(book, 2), book, m_kind, "2024-05-17"), 1);
    }

    void replace()
    {
        const int book = Book("K", "8");
        AddCopies(book, 1, 3);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        const int a = CopyId(book, 1), b = CopyId(book, 2);
        QCOMPARE(reg.WithdrawCopy(a, book, m_kind, "2023-01-02"), 9);
        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(a)).toInt();
        const int descA = m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(a)).toInt();
        const int descB = m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(b)).toInt();
        QVERIFY(reg.ReplaceWithdrawal(b, descB, ub, a, descA));
        QCOMPARE(Withdrawal(a), QString("0|-"));
        QCOMPARE(Withdrawal(b), QString("1|9"));
        QCOMPARE(m_db->scalar(QString("SELECT UB_DATA || '|' || UB_RUB_ID FROM UBYTEK WHERE UB_ID = %1").arg(ub)),
                 QString("2023-01-02|%1").arg(m_kind));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM UBYTEK"), QString("1"));
        QCOMPARE(reg.NextWithdrawalNumber(book), 10);
    }

    // A withdrawn copy 12B whose withdrawal is undone (moved back, or replaced by another copy) while
    // another copy's barcode is one the lending desk reads as 12B: the copy stays out of the collection,
    // the desk would lend it for that barcode. A barcode read as another number lets it back.
    void returningCopyMeetsABarcodeReadAsItsNumber_data()
    {
        QTest::addColumn<QString>("how"); // back, replace
        QTest::addColumn<QString>("barcode"); // of copy 5B
        QTest::addColumn<bool>("returns");
        QTest::newRow("moved back, small letter") << "back" << "12b" << false;
        QTest::newRow("moved back, leading zeros") << "back" << "0012B" << false;
        QTest::newRow("moved back, another number") << "back" << "112b" << true;
        QTest::newRow("replaced, small letter") << "replace" << "12b" << false;
        QTest::newRow("replaced, another mark") << "replace" << "12k" << true;
    }
    void returningCopyMeetsABarcodeReadAsItsNumber()
    {
        QFETCH(QString, how);
        QFETCH(QString, barcode);
        QFETCH(bool, returns);
        const int book = Book("B", "0");
        QVERIFY(Book("K", "0") > 0);
        AddCopies(book, 1, 12);
        TestMessageBoxes boxes;
        WithdrawalRegister reg(Conn());
        const int copy = CopyId(book, 12), other = CopyId(book, 3);
        QCOMPARE(reg.WithdrawCopy(copy, book, m_kind, "2024-05-17"), 1);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZAS_BARCOD = '%1' WHERE ZAS_ID = %2").arg(barcode, QString::number(CopyId(book, 5)))));
        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt();
        auto desc = [&](int c) { return m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(c)).toInt(); };
        const bool done = how == "back" ? reg.MoveWithdrawalBack(copy, ub, 1, book)
                                        : reg.ReplaceWithdrawal(other, desc(other), ub, copy, desc(copy));
        QCOMPARE(done, returns);
        if (returns) {
            QCOMPARE(Withdrawal(copy), QString("0|-"));
            return;
        }
        QVERIFY2(boxes.anyContains(QString("Kod kreskowy %1 egzemplarza 5B jest odczytywany przy wypożyczaniu jako numer "
                                           "inwentarzowy 12B.").arg(barcode)),
                 qPrintable(boxes.texts().join('|')));
        QCOMPARE(Withdrawal(copy), QString("1|1"));
        QCOMPARE(Withdrawal(other), QString("0|-"));
        QCOMPARE(m_db->scalar("SELECT count(*) FROM UBYTEK"), QString("1"));
    }

    // Two workstations with the same list: the copy the first one withdrew is refused to the second, and
    // a replacement picked from an out-of-date list changes nothing.
    void outOfDateListsAreRefused()
    {
        const int book = Book("K", "0");
        AddCopies(book, 1, 4);
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        TestMessageBoxes boxes;
        WithdrawalRegister first(Conn()), other(&second);
        const int a = CopyId(book, 1), b = CopyId(book, 2), c = CopyId(book, 3), d = CopyId(book, 4);
        QCOMPARE(first.WithdrawCopy(a, book, m_kind, "2024-05-17"), 1);
        QCOMPARE(other.WithdrawCopy(a, book, m_kind, "2024-05-17"), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().contains("nie jest już w księgozbiorze"));
        QCOMPARE(m_db->scalar("SELECT string_agg(UB_NUMER::text, ',') FROM UBYTEK"), QString("1"));
        QCOMPARE(Withdrawal(a), QString("1|1"));

        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(a)).toInt();
        const auto desc = [&](int copy) {
            return m_db->scalar(QString("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1").arg(copy)).toInt();
        };
        QVERIFY(first.ReplaceWithdrawal(b, desc(b), ub, a, desc(a)));
        // The second workstation still sees withdrawal 1 on copy a.
        boxes.clear();
        QVERIFY(!other.ReplaceWithdrawal(c, desc(c), ub, a, desc(a)));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.texts().first().startsWith("Zamiana ubytku nie powiodło się"));
        // A current copy withdrawn meanwhile is refused as well.
        QCOMPARE(first.WithdrawCopy(d, book, m_kind, "2024-05-18"), 2);
        QVERIFY(!other.ReplaceWithdrawal(d, desc(d), ub, b, desc(b)));
        QCOMPARE(m_db->scalar("SELECT string_agg(ZAS_NRI || ':' || ZAS_STATUS || '/' || COALESCE(u.UB_NUMER::text, '-'), ',' "
                              "ORDER BY ZAS_NRI) FROM ZASOB LEFT JOIN UBYTEK u ON u.UB_ID = ZKS_UB_ID"),
                 QString("1:0/-,2:1/1,3:0/-,4:1/2"));
        second.Close();
    }

    // One workstation moves the book's last withdrawal back while another withdraws a copy of the same
    // book, which gets the book first: the one moved back is no longer the last, so it stays, and the
    // register keeps its numbers without a gap.
    void moveBackMeetsAWithdrawalElsewhere()
    {
        const int book = Book("K", "0");
        AddCopies(book, 1, 2);
        const int a = CopyId(book, 1), b = CopyId(book, 2);
        TestMessageBoxes boxes;
        WithdrawalRegister first(Conn());
        QCOMPARE(first.WithdrawCopy(a, book, m_kind, "2024-05-17"), 1);
        const int ub = m_db->scalar(QString("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(a)).toInt();
        CSQLConnection holder, second;
        holder.SetDSN(m_db->connectionString());
        second.SetDSN(m_db->connectionString());
        QVERIFY(holder.Open() && second.Open());
        // The book held a moment by a third session, so that the withdrawal waits for it first.
        QVERIFY(holder.BeginTrans() &&
                Sql::Exec(&holder, QString("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_ID = %1 FOR UPDATE").arg(book)));
        const QString withdrawing = LockWait::BackendPid(second), movingBack = LockWait::BackendPid(*Conn());
        int number = 0;
        bool movedBack = true;
        std::thread withdrawal([&] {
            WithdrawalRegister other(&second);
            number = other.WithdrawCopy(b, book, m_kind, "2024-05-18");
        });
        const bool withdrawalWaits = LockWait::AllWaiting({withdrawing});
        std::thread moveBack([&] { movedBack = first.MoveWithdrawalBack(a, ub, 1, book); });
        const bool bothWait = LockWait::AllWaiting({withdrawing, movingBack});
        const bool released = holder.RollbackTrans();
        withdrawal.join();
        moveBack.join();
        holder.Close();
        second.Close();
        QVERIFY(withdrawalWaits && bothWait && released);
        QCOMPARE(m_db->scalar("SELECT string_agg(ZAS_NRI || ':' || ZAS_STATUS || '/' || COALESCE(u.UB_NUMER::text, '-'), ',' "
                              "ORDER BY ZAS_NRI) FROM ZASOB LEFT JOIN UBYTEK u ON u.UB_ID = ZKS_UB_ID"),
                 QString("1:1/1,2:1/2"));
        QCOMPARE(number, 2);
        QVERIFY(!movedBack);
        QCOMPARE(boxes.texts(), QStringList{"Ubytku nie można cofnąć, ponieważ nie ma on ostatniego numeru w księdze."});
    }

    void twoWorkstationsAtOnce()
    {
        const int book = Book("K", "0");
        constexpr int perStation = 12;
        AddCopies(book, 1, 2 * perStation);
        TestDb::Fresh* db = m_db.get();
        CSQLConnection second;
        second.SetDSN(db->connectionString());
        QVERIFY(second.Open());
        QList<int> copies;
        for (int n = 1; n <= 2 * perStation; ++n)
            copies << CopyId(book, n);
        QList<int> numbersA, numbersB;
        auto station = [&](CSQLConnection* connection, int offset, QList<int>* numbers) {
            WithdrawalRegister reg(connection);
            for (int i = offset; i < copies.size(); i += 2)
                numbers->append(reg.WithdrawCopy(copies[i], book, m_kind, "2024-05-17"));
        };
        std::thread a(station, Conn(), 0, &numbersA);
        std::thread b(station, &second, 1, &numbersB);
        a.join();
        b.join();
        QList<int> all = numbersA + numbersB;
        std::sort(all.begin(), all.end());
        QList<int> expected;
        for (int n = 1; n <= 2 * perStation; ++n)
            expected << n;
        QCOMPARE(all, expected);
        QCOMPARE(m_db->scalar("SELECT count(DISTINCT UB_NUMER) FROM UBYTEK"), QString::number(2 * perStation));
        second.Close();
    }

    // A periodical volume whose bound issue is out on loan is out itself: the marked copies leave it out
    // as lent, and a withdrawal of it is refused.
    void volumeWithAnIssueOutIsNotWithdrawn()
    {
        const int book = Book("K", "0");
        AddCopies(book, 1, 2);
        const int volume = CopyId(book, 1), other = CopyId(book, 2);
        QVERIFY(m_db->exec(QString("UPDATE ZASOB SET ZCZ_ISROCZNIK = 1 WHERE ZAS_ID = %1;"
                                   "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ, ZCZ_SZEREG, "
                                   "ZAS_RCZ_ID) SELECT 1, ZAS_OPIS_ID, 901, 1, 1, 1, ZAS_ID FROM ZASOB WHERE ZAS_ID = %1;"
                                   "INSERT INTO uCZYTL (NAZW, IMIE, KLASA) VALUES ('Nowak', 'Jan', '3a');"
                                   "INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) SELECT max(c.ID), max(z.ZAS_ID), "
                                   "'2026-01-01', '2026-01-15' FROM uCZYTL c, ZASOB z WHERE z.ZAS_RCZ_ID = %1")
                               .arg(volume)));
        InventoryCopies copies(Conn());
        QList<int> list;
        int lent = -1;
        QVERIFY(copies.CopiesToWithdraw({volume, other}, list, lent));
        QCOMPARE(list, QList<int>{other});
        QCOMPARE(lent, 1);
        TestMessageBoxes boxes;
        QCOMPARE(WithdrawalRegister(Conn()).WithdrawCopy(volume, book, m_kind, "2024-05-17"), 0);
        QCOMPARE(boxes.texts(), QStringList{"Egzemplarz jest wypożyczony. Nie można ubytkować."});
        QCOMPARE(Withdrawal(volume), QString("0|-"));
    }

    void numbersText()
    {
        QString text;
        for (int n = 41; n <= 50; ++n)
            text = WithdrawalRegister::AppendNumber(text, n);
        QCOMPARE(text, QString("41, 42, 43, 44, 45, 46, 47, 48, \r\n49, 50"));
        text.clear();
        for (int n = 1; n <= 16; ++n)
            text = WithdrawalRegister::AppendNumber(text, n);
        QCOMPARE(text.split("\r\n").size(), 3);
        QCOMPARE(text.split("\r\n").at(1), QString("9, 10, 11, 12, 13, 14, 15, "));
    }
};

QTEST_MAIN(TestWithdrawals)
#include "tst_withdrawals.moc"
