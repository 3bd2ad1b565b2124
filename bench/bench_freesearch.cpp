// Free-text search over a catalogue of 200,000 and then 1,000,000 generated descriptions (made on the
// server) with their author, title and series index rows: searches of one to three terms as the search
// window runs them, beside the bare selection the window sends, read whole, in the same run. "window" is
// the window's own search (CSzukSwobForm under the offscreen platform, searching again as Esc and the
// conditions dialog do): from "Szukaj" until the results stand, that is the result table made, filled and
// counted, the grid's first screen read and the number found, the buttons and the caption shown; the
// painting that follows is left out. "table" is the making and filling of the result table alone, "screen"
// the grid's first screen of the results sent bare (the statement the grid sends). Median of 15 runs each,
// the window and the bare side (the table, the screen and the bare selection) taking turns, the window
// first in every other round; the ratio is the median of the rounds' own ratios. Every round the window's results (the descriptions in its result
// table and those its grid shows) are checked against the bare selection's.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates). "bench_freesearch 200000"
// runs the smaller catalogue alone.
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "bench/BenchLoad.h"
#include "browse/CFreeTextSearchDlg.h"
#include "browse/CSzukSwobForm.h"
#include "browse/FreeTextSearch.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/browse/FreeSearchCatalogue.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYGrid.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDescriptions = 200000;
constexpr int kDescriptionsLarge = 1000000;
constexpr int kRuns = 15;
// The column of the description's id in the window's grid (FreeTextResults::GridSelectList).
constexpr int kGridIdColumn = 7;

// The median of the figures.
double Median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/Korfin/VEY Lumetra/LOG");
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

    // The goals: every search's window within 2× the two statements it needs sent bare, its selection
    // and its first screen (the results looked up and the first of them sorted by author, as the grid
    // reads them: docs/free-text-search.md), and within 50 ms at 200,000 descriptions.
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
        std::printf("%-72s %8s %10s %10s %10s %10s %7s\n", "search", "found", "window ms", "table ms", "bare ms", "screen ms",
                    "ratio");
        // The window reads a term's beginning from the texts kept beside the links where the database has
        // them; the bare selection is the one it sends.
        int linkTexts = 0;
        (void)Sql::ScalarInt(&c, QStringLiteral("SELECT CAST(to_regclass('public.wyst_szuk') IS NOT NULL AS integer)"), linkTexts);
        // One window searches again and again, as a librarian does: Esc at the results and the
        // conditions once more. Its first search (the first case) is not measured.
        CSzukSwobForm form(nullptr, &c);
        form.resize(900, 600);
        QElapsedTimer searchTime;
        form.m_runDialog = [&](CFreeTextSearchDlg& dlg) {
            searchTime.start();
            dlg.OnSearch();
            return dlg.result();
        };
        const auto conditions = [&form](const CSzukSwobDoc& doc) {
            const int level = form.Document().level;
            form.Document() = doc;
            form.Document().level = level;
        };
        conditions(cases.front().doc);
        form.show();
        for (QDeadlineTimer shown(30000); form.Level() != 1 && !shown.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (form.Level() != 1) {
            std::fprintf(stderr, "the search window did not show its results\n");
            return 1;
        }
        std::printf("visible rows of the window's grid: %d\n", form.Grid()->GetVisibleRowCount());
        FreeTextResults results(&c);
        for (const FreeSearchCatalogue::Search& k : cases) {
            const QString select = FreeTextSearch::BuildSelect(k.doc, nullptr, linkTexts > 0);
            conditions(k.doc);
            const QString figure = QStringLiteral("%1 at %2").arg(QString::fromUtf8(k.name), QString::number(size));
            // The window's search, the result table alone and the bare selection take turns, kRuns rounds.
            std::vector<double> windowMs, tableMs, bareMs, screenMs;
            int bareFound = 0;
            bool failed = false;
            // The first round whose rows differ: the window's rows, those its grid shows, and the bare selection's.
            bool wrong = false;
            QList<int> wrongRows, wrongShown, expectedRows;
            std::vector<double> ratios;
            for (int round = 0; round < kRuns && !failed; ++round) {
                // The window's side: its search, its painting, and what it found, read at once (before the
                // table alone fills the session's result table again): the rows of its results and the
                // descriptions its grid read for the first screen.
                QList<int> windowRows, shownRows;
                const auto windowSide = [&] {
                    form.AskConditionsAgain();
                    const double ms = searchTime.nsecsElapsed() / 1e6;
                    failed = failed || form.Level() != 1 || !form.Grid()->IsOpen();
                    windowMs.push_back(ms);
                    QApplication::processEvents();
                    failed = failed || !Sql::Ints(&c, QStringLiteral("SELECT opis_id FROM ") + FreeTextResults::QualifiedName(), windowRows);
                    for (int r = 0; r < form.Grid()->GetRowCount(); ++r)
                        shownRows << form.Grid()->GetCellInt(kGridIdColumn, r);
                };
                // The bare side: the result table alone, the first screen of those results sent bare (the
                // statement the window's grid sends), and the bare selection.
                QList<int> ids;
                const auto bareSide = [&] {
                    QElapsedTimer t;
                    t.start();
                    failed = failed || !results.Run(k.doc);
                    tableMs.push_back(t.nsecsElapsed() / 1e6);
                    QList<QStringList> screenRows;
                    t.restart();
                    failed = failed || !Sql::Rows(&c, QStringLiteral("SELECT %1 FROM %2 ORDER BY AUTOR ASC, 1, 2, 3, 4, 5, 6, 7, 8, 9 LIMIT %3")
                                                          .arg(FreeTextResults::GridSelectList(), results.GridTable(),
                                                               QString::number(form.Grid()->GetVisibleRowCount())),
                                                      screenRows);
                    screenMs.push_back(t.nsecsElapsed() / 1e6);
                    t.restart();
                    failed = failed || !Sql::Ints(&c, select, ids);
                    bareMs.push_back(t.nsecsElapsed() / 1e6);
                };
                // The two sides take turns: the window first in even rounds, the bare side in odd ones.
                if (round % 2) {
                    bareSide();
                    windowSide();
                } else {
                    windowSide();
                    bareSide();
                }
                ratios.push_back(windowMs.back() / std::max(bareMs.back() + screenMs.back(), 1e-6));
                bareFound = int(ids.size());
                // The window's rows are the bare selection's, and its grid shows some of them (none only
                // when there are none).
                const QSet<int> bareSet(ids.cbegin(), ids.cend());
                const bool shownRight = std::all_of(shownRows.cbegin(), shownRows.cend(), [&](int id) { return bareSet.contains(id); })
                                        && shownRows.isEmpty() == ids.isEmpty();
                QList<int> sortedWindow = windowRows, sortedBare = ids;
                std::sort(sortedWindow.begin(), sortedWindow.end());
                std::sort(sortedBare.begin(), sortedBare.end());
                if (!failed && !wrong && (sortedWindow != sortedBare || !shownRight)) {
                    wrong = true;
                    wrongRows = windowRows;
                    wrongShown = shownRows;
                    expectedRows = ids;
                    std::printf("  WRONG in round %d: the window's rows differ from the bare selection's\n", round + 1);
                }
            }
            const double window = failed ? -1 : Median(windowMs), tableOnly = failed ? -1 : Median(tableMs),
                         bare = failed ? -1 : Median(bareMs), screen = failed ? -1 : Median(screenMs);
            const QString shown = form.FoundLabel()->text();
            const int found = form.Grid()->m_totalRows;
            if (failed || window < 0 || tableOnly < 0 || bare < 0 || screen < 0) {
                std::fprintf(stderr, "%s: a search failed\n", k.name);
                return 1;
            }
            // The ratio is the median of the rounds' own ratios, each round's sides measured a moment apart.
            const double ratio = Median(ratios);
            std::printf("%-72s %8d %10.1f %10.1f %10.1f %10.1f %7.2f\n", k.name, bareFound, window, tableOnly, bare, screen, ratio);
            // The window's number is the bare selection's, in its grid and in the caption it shows.
            static const QRegularExpression shownNumber(QStringLiteral("^Znalezione opisy: (\\d+)"));
            const QRegularExpressionMatch m = shownNumber.match(shown);
            if (wrong) {
                goals.SameRows(figure + QStringLiteral(", descriptions found by the window"), wrongRows, expectedRows);
                const QSet<int> expectedSet(expectedRows.cbegin(), expectedRows.cend());
                const auto outside = std::count_if(wrongShown.cbegin(), wrongShown.cend(), [&](int id) { return !expectedSet.contains(id); });
                goals.Same(figure + QStringLiteral(", descriptions in the window's grid not found by the bare selection"), outside, 0);
                goals.Same(figure + QStringLiteral(", descriptions in the window's grid, none only for none found"),
                           wrongShown.isEmpty() ? 0 : 1, expectedRows.isEmpty() ? 0 : 1);
            }
            goals.Same(figure + QStringLiteral(", found in the window's grid"), found, bareFound);
            goals.Same(figure + QStringLiteral(", found in the window's caption"), m.hasMatch() ? m.captured(1).toLongLong() : -1, bareFound);
            if (found != bareFound || !m.hasMatch() || m.captured(1).toInt() != bareFound)
                std::printf("  WRONG: the window shows \"%s\", its grid counts %d\n", qPrintable(shown), found);
            goals.AtMost(figure + QStringLiteral(", window against the bare selection and first screen"), ratio, kRatioGoal);
            if (size == kDescriptions)
                goals.AtMost(figure + QStringLiteral(", window ms"), window, kMsGoal);
        }
        form.OnClose();
        QApplication::processEvents();
        (void)results.Drop();
        std::printf("machine's load after the searches: %s\n", qPrintable(LoadAverage()));
    }
    return goals.Exit();
}
