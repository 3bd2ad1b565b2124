// A stocktaking of 100,000 copies: the start (the frozen list of entries), marking copies one at a time
// as the window does (look-up, then the mark), 1,000 by barcode and 1,000 by inventory number, and the
// close. The two ways of marking take turns copy by copy, each pair begun by the other way than the pair
// before, after 100 copies marked each way and not counted: both meet the same warm server (its pages of
// the tables and indexes, the session's plans), so their ratio is the marking's and not the order's.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "bench/BenchLoad.h"
#include "collection/StocktakingStore.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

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

    // Copy k of a walk over all the copies in a scattered order (7919 is prime to kCopies, so no copy
    // comes twice): the marks by barcode take the even steps, those by inventory number the odd ones.
    const auto copyAt = [&](int k) { return 1 + int((qint64(k) * 7919) % kCopies); };
    // One copy marked; ms, -1 when it was not marked.
    const auto markOne = [&](int copy, bool byBarcode) {
        const int book = copy % 2 == 0 ? books.value(0) : books.value(1);
        const QString code = byBarcode ? QStringLiteral("BC%1").arg(copy) : QString::number(copy);
        QElapsedTimer m;
        m.start();
        const bool marked = Stocktaking::MarkCode(&c, id, code, book, QString()) == Stocktaking::MarkResult::Marked;
        return marked ? m.nsecsElapsed() / 1e6 : -1.0;
    };
    constexpr int kWarm = 100;
    std::vector<double> barcodeMs, numberMs;
    bool allMarked = true;
    for (int i = 0; i < kWarm + kMarks && allMarked; ++i) {
        const bool barcodeFirst = i % 2 == 0;
        double ms[2] = {0, 0}; // by barcode, by inventory number
        for (const bool byBarcode : {barcodeFirst, !barcodeFirst})
            ms[byBarcode ? 0 : 1] = markOne(copyAt(2 * i + (byBarcode ? 0 : 1)), byBarcode);
        allMarked = ms[0] >= 0 && ms[1] >= 0;
        if (i >= kWarm) {
            barcodeMs.push_back(ms[0]);
            numberMs.push_back(ms[1]);
        }
    }
    if (!allMarked) {
        std::fprintf(stderr, "a copy was not marked\n");
        return 1;
    }
    const auto mean = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double byBarcode = mean(barcodeMs), byNumber = mean(numberMs);
    const double byBarcodeMedian = median(barcodeMs), byNumberMedian = median(numberMs);
    std::printf("marking %d copies each way, taking turns, ms per copy: by barcode %.2f (median %.2f), by inventory number "
                "%.2f (median %.2f); medians by barcode against by inventory number %.2f\n",
                kMarks, byBarcode, byBarcodeMedian, byNumber, byNumberMedian, byBarcodeMedian / byNumberMedian);
    std::printf("machine's load (1, 5, 15 minutes): %s\n", qPrintable(LoadAverage()));

    t.restart();
    const bool closed = Stocktaking::CloseHoldingCheck(&c, id, Stocktaking::CloseFields{"2026-12-15", "", "", "", "", "", ""});
    const qint64 closeMs = t.elapsed();
    std::printf("close: %s in %lld ms\n", closed ? "done" : "FAILED", closeMs);
    if (!closed)
        return 1;
    // The goals: a copy marked (looked up and marked, by either code) within 50 ms on average, as a
    // scanner is read, and by barcode (the scanner's path) within 1.5× the time by inventory number, the
    // medians of the copies marked in turns (a mark that waited for the machine counts in the mean, not
    // in the ratio); the start and the close of 100,000 copies within 30 s each.
    BenchGoals goals;
    goals.AtMost(QStringLiteral("mark by barcode, ms per copy"), byBarcode, 50);
    goals.AtMost(QStringLiteral("mark by inventory number, ms per copy"), byNumber, 50);
    goals.AtMost(QStringLiteral("mark by barcode against by inventory number, medians"), byBarcodeMedian / byNumberMedian, 1.5);
    goals.AtMost(QStringLiteral("start, ms"), startMs, 30000);
    goals.AtMost(QStringLiteral("close, ms"), closeMs, 30000);
    return goals.Exit();
}
