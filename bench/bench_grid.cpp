// The data-bound grid over a catalogue table of 20,000 and then 200,000 rows, against the bare
// SELECT ... LIMIT that each of its blocks needs, measured in the same run on a fresh database:
//   opening the grid, 100 page-downs and then 100 page-ups (beside the same blocks asked for bare by
//   OFFSET and from the last title read), a seek by prefix, and the process's peak memory. The grid and
//   the bare statements take turns round by round; a step's ratio is the median of its rounds' ratios.
// Needs the test cluster (PG* variables) and the empty template (vey_make_templates).
#include "bench/BenchGoals.h"
#include "db/CSQLQuery.h"
#include "ui/CVEYGridQuery.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {
const int V = 30; // visible rows of a grid on a full-height form
const char* const kCols = "id, tytul, autor, rok";

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double Ms(QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One bare block: run the query and fetch its rows.
int Bare(CSQLConnection& c, const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&c);
    q.SetCursorType(SQL_CURSOR_STATIC);
    q.SetRowsetSize(V);
    q.SetSQL(sql);
    if (!q.Open() || q.ToFirst() != Fetched::Row)
        return 0;
    return q.GetRowsInBlock();
}

void SetUp(CVEYGridQuery& g, CSQLConnection& c)
{
    g.SetConnection(&c);
    g.m_table = "katalog";
    g.m_selectList = kCols;
    g.m_sortColumn = 1;
    g.SetVisibleRowCount(V);
}

constexpr double kGridGoal = 2.0;

// The time of a step on a grid opened for it, ms.
template <typename F>
double OnOpenGrid(CSQLConnection& c, F step)
{
    CVEYGridQuery g;
    SetUp(g, c);
    g.Open();
    QElapsedTimer t;
    t.start();
    step(g);
    return Ms(t);
}

// The step's runs, the grid's side and the bare side taking turns: in even rounds the grid first, in odd
// rounds the bare side first, so that both meet the same share of the run and of the machine's load. The
// figures are the medians of each side, and the ratio the median of the rounds' own ratios (each round's
// two sides measured a moment apart).
struct Step {
    std::vector<double> grid, bare;
    std::vector<std::vector<double>> others; // further bare sides, printed beside (by offset, a count)
    std::vector<double> ratios;
};

// Runs a step reps times; grid() and each of bare() return ms; the first bare side is the one compared.
template <typename G, typename... B>
Step Measure(int reps, G grid, B... bare)
{
    Step s;
    s.others.resize(sizeof...(B));
    for (int i = 0; i < reps; ++i) {
        double g = 0;
        std::vector<double> b;
        const auto bareSides = [&] { b = {bare()...}; };
        if (i % 2) {
            bareSides();
            g = grid();
        } else {
            g = grid();
            bareSides();
        }
        s.grid.push_back(g);
        s.bare.push_back(b.front());
        for (size_t k = 0; k < b.size(); ++k)
            s.others[k].push_back(b[k]);
        s.ratios.push_back(g / std::max(b.front(), 1e-6));
    }
    return s;
}

void Print(const char* name, double grid, double bare, double ratio)
{
    std::printf("%-34s %12.2f %12.2f %8.2f\n", name, grid, bare, ratio);
}

// A step with two bare sides: printed beside the second (for contrast) and beside the first, whose
// ratio has the goal.
void Report(BenchGoals& goals, int rows, const Step& s, const char* contrast, const char* compared, const char* goal)
{
    const double grid = Median(s.grid), other = Median(s.others[1]);
    Print(contrast, grid, other, grid / other);
    Print(compared, grid, Median(s.bare), Median(s.ratios));
    goals.AtMost(QStringLiteral("%1 rows, %2").arg(QString::number(rows), QString::fromUtf8(goal)), Median(s.ratios), kGridGoal);
}

void Run(CSQLConnection& c, int rows, BenchGoals& goals)
{
    // Each figure is the median of its runs: 15 for a single step, 7 for the 100 page-downs and page-ups.
    const int reps = 15;
    const int pageReps = 7;
    std::printf("\n%d rows, %d visible rows\n", rows, V);
    std::printf("%-34s %12s %12s %8s\n", "step", "grid ms", "bare ms", "ratio");

    // Opening: count + description + first block, against the bare count and first block.
    const Step open = Measure(
        reps,
        [&] {
            CVEYGridQuery g;
            SetUp(g, c);
            QElapsedTimer t;
            t.start();
            g.Open();
            return Ms(t);
        },
        [&] {
            QElapsedTimer t;
            t.start();
            Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC LIMIT %2").arg(kCols, QString::number(V)));
            Bare(c, QStringLiteral("SELECT Count(*) FROM katalog"));
            return Ms(t);
        },
        [&] {
            QElapsedTimer t;
            t.start();
            Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC LIMIT %2").arg(kCols, QString::number(V)));
            return Ms(t);
        });
    Report(goals, rows, open, "open (block only)", "open (count + block)", "open against the bare count and block");

    // 100 page-downs from the top, against the same 100 blocks asked for bare (by keyset, the cheapest a
    // block can be had, and by offset); then 100 page-ups back to the top against the same blocks asked
    // bare before the first title of the block below.
    std::vector<double> upGrid, upBare, upRatios;
    const Step down = Measure(
        pageReps,
        [&] {
            CVEYGridQuery g;
            SetUp(g, c);
            g.Open();
            const QString top = g.GetCellText(0, 0);
            QElapsedTimer t;
            t.start();
            for (int p = 0; p < 100; ++p)
                g.PageDown();
            const double ms = Ms(t);
            t.restart();
            for (int p = 0; p < 100; ++p)
                g.PageUp();
            upGrid.push_back(Ms(t));
            if (g.GetCellText(0, 0) != top)
                std::fprintf(stderr, "100 page-ups did not come back to the top\n");
            return ms;
        },
        [&] {
            // Keyset: each block after the last title of the previous one, then back up before the first.
            QElapsedTimer t;
            t.start();
            QString last;
            for (int p = 0; p <= 100; ++p) {
                CSQLQuery q;
                q.SetConnection(&c);
                q.SetCursorType(SQL_CURSOR_STATIC);
                q.SetRowsetSize(V);
                q.SetSQL(QStringLiteral("SELECT %1 FROM katalog %2 ORDER BY tytul ASC, id LIMIT %3")
                             .arg(kCols, last.isEmpty() ? QString() : QStringLiteral("WHERE tytul > '%1'").arg(QuoteSQL(last, true)),
                                  QString::number(V)));
                if (q.Open() && q.ToFirst() == Fetched::Row)
                    last = q.GetString(1, q.GetRowsInBlock() - 1);
            }
            const double ms = Ms(t);
            t.restart();
            QString first = last;
            for (int p = 0; p < 100; ++p) {
                CSQLQuery q;
                q.SetConnection(&c);
                q.SetCursorType(SQL_CURSOR_STATIC);
                q.SetRowsetSize(V);
                q.SetSQL(QStringLiteral("SELECT %1 FROM katalog WHERE tytul < '%2' ORDER BY tytul DESC, id DESC LIMIT %3")
                             .arg(kCols, QuoteSQL(first, true), QString::number(V)));
                if (q.Open() && q.ToFirst() == Fetched::Row)
                    first = q.GetString(1, q.GetRowsInBlock() - 1);
            }
            upBare.push_back(Ms(t));
            return ms;
        },
        [&] {
            QElapsedTimer t;
            t.start();
            for (int p = 1; p <= 100; ++p)
                Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC LIMIT %2 OFFSET %3")
                            .arg(kCols, QString::number(V), QString::number(p * V)));
            return Ms(t);
        });
    for (size_t i = 0; i < upGrid.size(); ++i)
        upRatios.push_back(upGrid[i] / std::max(upBare[i], 1e-6));
    Report(goals, rows, down, "100 page-downs (bare by offset)", "100 page-downs (bare by keyset)",
           "100 page-downs against the bare keyset");
    Print("100 page-ups (bare by keyset)", Median(upGrid), Median(upBare), Median(upRatios));
    goals.AtMost(QStringLiteral("%1 rows, 100 page-ups against the bare keyset").arg(rows), Median(upRatios), kGridGoal);

    // Seek by prefix from the top of an open grid.
    const Step seek = Measure(
        reps,
        [&] { return OnOpenGrid(c, [](CVEYGridQuery& g) { g.Seek(QStringLiteral("Lalka 8")); }); },
        [&] {
            QElapsedTimer t;
            t.start();
            Bare(c, QStringLiteral("SELECT %1 FROM katalog WHERE tytul >= 'Lalka 8' ORDER BY tytul ASC LIMIT %2")
                        .arg(kCols, QString::number(V)));
            return Ms(t);
        });
    Print("seek \"Lalka 8\"", Median(seek.grid), Median(seek.bare), Median(seek.ratios));
    goals.AtMost(QStringLiteral("%1 rows, seek against its bare query").arg(rows), Median(seek.ratios), kGridGoal);

    // Last block (End key) and back up a page, against the page up asked bare before the first title of
    // the last block (keyset) and by offset.
    const Step end = Measure(
        reps,
        [&] {
            return OnOpenGrid(c, [](CVEYGridQuery& g) {
                g.MoveLastBlock();
                g.PageUp();
            });
        },
        [&] {
            QElapsedTimer t;
            t.start();
            CSQLQuery q;
            q.SetConnection(&c);
            q.SetCursorType(SQL_CURSOR_STATIC);
            q.SetRowsetSize(V);
            q.SetSQL(QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC, id DESC LIMIT %2").arg(kCols, QString::number(V)));
            if (q.Open() && q.ToFirst() == Fetched::Row)
                Bare(c, QStringLiteral("SELECT %1 FROM katalog WHERE tytul < '%2' ORDER BY tytul DESC, id DESC LIMIT %3")
                            .arg(kCols, QuoteSQL(q.GetString(1, q.GetRowsInBlock() - 1), true), QString::number(V)));
            return Ms(t);
        },
        [&] {
            QElapsedTimer t;
            t.start();
            Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC LIMIT %2").arg(kCols, QString::number(V)));
            Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC LIMIT %2 OFFSET %2").arg(kCols, QString::number(V)));
            return Ms(t);
        });
    Report(goals, rows, end, "last block + page up (by offset)", "last block + page up (by keyset)",
           "last block and a page up against the bare keyset");
    std::printf("%-34s %12ld\n", "peak memory so far (kB)", PeakKb());
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/Korfin/VEY Lumetra/LOG");
    TestDb::Fresh db(TestDb::Kind::Empty, QStringLiteral("bench_grid"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database (PG* variables, templates)\n");
        return 1;
    }
    const QString fill = QStringLiteral(
        "INSERT INTO katalog SELECT g, (ARRAY['Pan Tadeusz','Lalka','Potop','Dziady','Quo vadis','Chłopi',"
        "'Ferdydurke','Krzyżacy'])[1 + g %% 8] || ' ' || md5(g::text), 'Autor ' || (g %% 997), 1900 + g %% 120 "
        "FROM generate_series(%1, %2) g");
    if (!db.exec("CREATE EXTENSION IF NOT EXISTS citext;"
                 "CREATE TABLE katalog (id int PRIMARY KEY, tytul citext, autor citext, rok int)") ||
        !db.exec(fill.arg(QString::number(1), QString::number(20000)).replace("%%", "%")) || !db.exec("CREATE INDEX katalog_tytul ON katalog (tytul)") ||
        !db.exec("ANALYZE katalog")) {
        std::fprintf(stderr, "could not build the table\n");
        return 1;
    }
    CSQLConnection& c = db.connection();
    const long before = PeakKb();
    std::printf("peak memory at start: %ld kB\n", before);
    // The goals: every step of the grid within 2× the same blocks asked bare.
    BenchGoals goals;
    Run(c, 20000, goals);
    const long at20k = PeakKb();
    if (!db.exec(fill.arg(QString::number(20001), QString::number(200000)).replace("%%", "%")) || !db.exec("ANALYZE katalog")) {
        std::fprintf(stderr, "could not grow the table\n");
        return 1;
    }
    Run(c, 200000, goals);
    const long at200k = PeakKb();
    std::printf("\npeak memory: %ld kB after 20,000 rows, %ld kB after 200,000 rows (growth %ld kB)\n", at20k, at200k,
                at200k - at20k);
    // For contrast: the whole result read through the driver, as one statement without LIMIT does.
    {
        QElapsedTimer t;
        t.start();
        CSQLQuery q;
        q.SetConnection(&c);
        q.SetCursorType(SQL_CURSOR_STATIC);
        q.SetRowsetSize(V);
        q.SetSQL(QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC").arg(kCols));
        if (!q.Open() || q.ToFirst() != Fetched::Row)
            return 1;
        std::printf("contrast: one unlimited SELECT of the table, first block: %.2f ms, peak memory %ld kB\n", Ms(t),
                    PeakKb());
    }
    return goals.Exit();
}
