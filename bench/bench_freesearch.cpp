// Free-text search over a catalogue of 200,000 and then 1,000,000 generated descriptions (made on the
// server) with their author, title and series index rows: searches of one to three terms as the search
// window runs them (the result table made and filled, then the first screen of the results read through
// the grid's query), beside the bare selection the window sends, read whole, in the same run; "table" is
// the making and filling of the result table alone. Median of five runs each.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates). "bench_freesearch 200000"
// runs the smaller catalogue alone.
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "browse/FreeTextSearch.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/browse/FreeSearchCatalogue.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYGridQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kDescriptions = 200000;
constexpr int kDescriptionsLarge = 1000000;
constexpr int kRuns = 5;

double Median(const std::function<bool()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!step())
            return -1;
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The first three figures of /proc/loadavg.
QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).split(QLatin1Char(' ')).mid(0, 3).join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BoxesToStandardError();
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_freesearch"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    CSQLConnection& c = db.connection();
    // The search indexes are built after the rows, as a restore or an upgrade of a filled database does.
    int searchIndexes = 0;
    (void)Sql::ScalarInt(&c, QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'vey_search_indexes'"), searchIndexes);

    const std::vector<FreeSearchCatalogue::Search> cases = FreeSearchCatalogue::Searches();

    // The goals: every search's window within 2× its bare selection, and within 50 ms at 200,000
    // descriptions.
    constexpr double kRatioGoal = 2.0;
    constexpr double kMsGoal = 50.0;
    BenchGoals goals;
    // An argument of 200000 stops after the smaller catalogue.
    const bool smallOnly = argc > 1 && QByteArray(argv[1]).toInt() == kDescriptions;
    int filled = 0;
    for (const int size : {kDescriptions, kDescriptionsLarge}) {
        if (smallOnly && size > kDescriptions)
            break;
        QElapsedTimer t;
        t.start();
        if (searchIndexes > 0
            && !db.exec(QStringLiteral("DROP INDEX IF EXISTS ix_opis_dane_trgm, ix_hos_tekst_trgm, ix_ktyt_tekst_trgm, ix_ser_tekst_trgm, "
                                       "ix_hos_tekst_szuk, ix_ktyt_tekst_szuk, ix_ser_tekst_szuk"))) {
            std::fprintf(stderr, "could not drop the search indexes\n");
            return 1;
        }
        // Four descriptions per author, 200 per series; every tenth is a sound recording. The rows from
        // filled + 1 to size are added.
        const bool ok = FreeSearchCatalogue::Fill(db, filled, size);
        if (!ok || (searchIndexes > 0 && !db.exec(QStringLiteral("SELECT vey_search_indexes()"))) || !db.exec(QStringLiteral("VACUUM ANALYZE"))) {
            std::fprintf(stderr, "fixture failed\n");
            return 1;
        }
        filled = size;
        std::printf("\nfixture: %d descriptions with author, title and series index rows, %.1f s (search indexes: %s)\n", size,
                    t.elapsed() / 1000.0, searchIndexes > 0 ? "yes" : "none");
        std::printf("machine's load (1, 5, 15 minutes): %s\n", qPrintable(LoadAverage()));
        std::printf("%-72s %8s %10s %10s %10s %7s\n", "search", "found", "window ms", "table ms", "bare ms", "ratio");
        // The window reads a term's beginning from the texts kept beside the links where the database has
        // them; the bare selection is the one it sends.
        int linkTexts = 0;
        (void)Sql::ScalarInt(&c, QStringLiteral("SELECT CAST(to_regclass('public.wyst_szuk') IS NOT NULL AS integer)"), linkTexts);
        FreeTextResults results(&c);
        for (const FreeSearchCatalogue::Search& k : cases) {
            const QString select = FreeTextSearch::BuildSelect(k.doc, nullptr, linkTexts > 0);
            int found = 0;
            const double window = Median([&] {
                if (!results.Run(k.doc))
                    return false;
                CVEYGridQuery grid;
                grid.SetConnection(&c);
                grid.m_table = results.GridTable();
                grid.m_countSQL = FreeTextResults::CountStatement();
                grid.m_selectList = QStringLiteral("TYP, AUTOR, TYTUL, OZN, MWYD, WYDAW, rok, ID, (typ/10)-1 as typ2");
                grid.m_sortColumn = 1;
                grid.SetVisibleRowCount(30);
                if (!grid.Open())
                    return false;
                found = grid.m_totalRows;
                grid.Close(true);
                return true;
            });
            const double tableOnly = Median([&] { return results.Run(k.doc); });
            int bareFound = 0;
            const double bare = Median([&] {
                QList<int> ids;
                if (!Sql::Ints(&c, select, ids))
                    return false;
                bareFound = int(ids.size());
                return true;
            });
            std::printf("%-72s %8d %10.1f %10.1f %10.1f %7.2f\n", k.name, bareFound, window, tableOnly, bare,
                        bare > 0 ? window / bare : 0.0);
            if (found != bareFound && found > 0)
                std::printf("  (grid count %d)\n", found);
            goals.AtMost(QStringLiteral("%1 at %2, window against the bare selection").arg(QString::fromUtf8(k.name), QString::number(size)),
                         bare > 0 ? window / bare : 0.0, kRatioGoal);
            if (size == kDescriptions)
                goals.AtMost(QStringLiteral("%1 at %2, window ms").arg(QString::fromUtf8(k.name), QString::number(size)), window, kMsGoal);
        }
        (void)results.Drop();
        std::printf("machine's load after the searches: %s\n", qPrintable(LoadAverage()));
    }
    return goals.Exit();
}
