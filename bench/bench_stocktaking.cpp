// A stocktaking of 100,000 copies: the start (the frozen list of entries), marking 1,000 copies by
// barcode one at a time as the window does (look-up, then the mark), 1,000 by inventory number, and the
// close.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "collection/StocktakingStore.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BoxesToStandardError();
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_stock"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    CSQLConnection& c = db.connection();
    constexpr int kCopies = 100000;
    constexpr int kMarks = 1000;
    QElapsedTimer t;
    t.start();
    const bool filled = db.exec(QStringLiteral(
        "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('B', 'Druga');"
        "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) SELECT 10, 'Tytuł ' || n, 'Autor ' || n FROM generate_series(1, %1) n;"
        "INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZKS_CENA, ZKS_R_CENY) "
        "SELECT o.OPIS_ID, CASE WHEN o.OPIS_ID % 2 = 0 THEN (SELECT min(KSINW_ID) FROM KSIEGA_INW) "
        "ELSE (SELECT max(KSINW_ID) FROM KSIEGA_INW) END, o.OPIS_ID, 'BC' || o.OPIS_ID, 10, 1 FROM OPIS o;"
        "ANALYZE").arg(kCopies));
    if (!filled) {
        std::fprintf(stderr, "fixture failed\n");
        return 1;
    }
    std::printf("fixture: %d copies in two books, %.1f s\n", kCopies, t.elapsed() / 1000.0);

    QList<int> books;
    (void)Sql::Ints(&c, QStringLiteral("SELECT KSINW_ID FROM KSIEGA_INW ORDER BY KSINW_NUM"), books);
    Stocktaking::StartRequest request;
    request.startDate = QStringLiteral("2026-12-14");
    request.books = books;
    t.restart();
    const Stocktaking::StartOutcome started = Stocktaking::Start(&c, request);
    const qint64 startMs = t.elapsed();
    if (!started.Started()) {
        std::fprintf(stderr, "start failed %d/%d\n", started.status, started.res);
        return 1;
    }
    const int id = db.scalar(QStringLiteral("SELECT max(id) FROM HOLDINGCHECK")).toInt();
    std::printf("start: %s entries in %lld ms\n",
                qPrintable(db.scalar(QStringLiteral("SELECT count(*) FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %1").arg(id))), startMs);

    // Marks kMarks copies from the offset on, by barcode or by inventory number; ms per copy, -1 on a miss.
    auto markRun = [&](int offset, bool byBarcode) {
        QElapsedTimer m;
        m.start();
        for (int i = 0; i < kMarks; ++i) {
            const int copy = 1 + (offset + i * 97) % kCopies;
            const int book = copy % 2 == 0 ? books.value(0) : books.value(1);
            const QString code = byBarcode ? QStringLiteral("BC%1").arg(copy) : QString::number(copy);
            if (Stocktaking::MarkCode(&c, id, code, book, QString()) != Stocktaking::MarkResult::Marked)
                return -1.0;
        }
        return m.nsecsElapsed() / 1e6 / kMarks;
    };
    const double byBarcode = markRun(0, true);
    const double byNumber = markRun(1, false);
    std::printf("marking %d copies, ms per copy: by barcode %.2f, by inventory number %.2f\n", kMarks, byBarcode, byNumber);
    const int marked = byBarcode > 0 && byNumber > 0 ? kMarks : 0;

    t.restart();
    const bool closed = Stocktaking::CloseHoldingCheck(&c, id, Stocktaking::CloseFields{"2026-12-15", "", "", "", "", "", ""});
    const qint64 closeMs = t.elapsed();
    std::printf("close: %s in %lld ms\n", closed ? "done" : "FAILED", closeMs);
    if (!closed || marked != kMarks)
        return 1;
    // The goals: a copy marked (looked up and marked, by either code) within 50 ms, as a scanner is read,
    // and by barcode (the scanner's path) within 1.5× the time by inventory number; the start and the
    // close of 100,000 copies within 30 s each.
    BenchGoals goals;
    goals.AtMost(QStringLiteral("mark by barcode, ms per copy"), byBarcode, 50);
    goals.AtMost(QStringLiteral("mark by inventory number, ms per copy"), byNumber, 50);
    goals.AtMost(QStringLiteral("mark by barcode against by inventory number"), byBarcode / byNumber, 1.5);
    goals.AtMost(QStringLiteral("start, ms"), startMs, 30000);
    goals.AtMost(QStringLiteral("close, ms"), closeMs, 30000);
    return goals.Exit();
}
