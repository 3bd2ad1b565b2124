// The data-bound grid over a catalogue table of 20,000 and then 200,000 rows, against the bare
// SELECT ... LIMIT that each of its blocks needs, measured in the same run on a fresh database:
//   opening the grid, 100 page-downs and then 100 page-ups (beside the same blocks asked for bare by
//   OFFSET and from the last title read), a seek by prefix, and the process's peak memory.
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

void Run(CSQLConnection& c, int rows, BenchGoals& goals)
{
    // Each figure is the median of its runs: 15 for a single step, 7 for the 100 page-downs and page-ups.
    const int reps = 15;
    const int pageReps = 7;
    std::printf("\n%d rows, %d visible rows\n", rows, V);
    std::printf("%-34s %12s %12s %8s\n", "step", "grid ms", "bare ms", "ratio");

    // Opening: count + description + first block, against the bare first block (and the bare count).
    std::vector<double> gridOpen, bareOpen, bareCount;
    for (int i = 0; i < reps; ++i) {
        CVEYGridQuery g;
        SetUp(g, c);
        QElapsedTimer t;
        t.start();
        g.Open();
        gridOpen.push_back(Ms(t));
        t.restart();
        Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC LIMIT %2").arg(kCols, QString::number(V)));
        bareOpen.push_back(Ms(t));
        t.restart();
        Bare(c, QStringLiteral("SELECT Count(*) FROM katalog"));
        bareCount.push_back(Ms(t));
    }
    const double go = Median(gridOpen), bo = Median(bareOpen), bc = Median(bareCount);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "open (block only)", go, bo, go / bo);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "open (count + block)", go, bo + bc, go / (bo + bc));
    goals.AtMost(QStringLiteral("%1 rows, open against the bare count and block").arg(rows), go / (bo + bc), kGridGoal);

    // 100 page-downs from the top, against the same 100 blocks asked for bare (by offset, the form
    // the grid uses, and by keyset, the cheapest a block can be had).
    std::vector<double> gridPages, barePages, keysetPages, gridUp, keysetUp;
    for (int i = 0; i < pageReps; ++i) {
        CVEYGridQuery g;
        SetUp(g, c);
        g.Open();
        const QString top = g.GetCellText(0, 0);
        QElapsedTimer t;
        t.start();
        for (int p = 0; p < 100; ++p)
            g.PageDown();
        gridPages.push_back(Ms(t));
        // And back up to the top.
        t.restart();
        for (int p = 0; p < 100; ++p)
            g.PageUp();
        gridUp.push_back(Ms(t));
        if (g.GetCellText(0, 0) != top)
            std::fprintf(stderr, "100 page-ups did not come back to the top\n");
        t.restart();
        for (int p = 1; p <= 100; ++p)
            Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul ASC LIMIT %2 OFFSET %3")
                        .arg(kCols, QString::number(V), QString::number(p * V)));
        barePages.push_back(Ms(t));
        // Keyset: each block after the last title of the previous one.
        t.restart();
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
        keysetPages.push_back(Ms(t));
        // Keyset up: each block before the first title of the one below it.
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
        keysetUp.push_back(Ms(t));
    }
    const double gp = Median(gridPages), bp = Median(barePages), kp = Median(keysetPages);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "100 page-downs (bare by offset)", gp, bp, gp / bp);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "100 page-downs (bare by keyset)", gp, kp, gp / kp);
    goals.AtMost(QStringLiteral("%1 rows, 100 page-downs against the bare keyset").arg(rows), gp / kp, kGridGoal);
    const double gu = Median(gridUp), ku = Median(keysetUp);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "100 page-ups (bare by keyset)", gu, ku, gu / ku);
    goals.AtMost(QStringLiteral("%1 rows, 100 page-ups against the bare keyset").arg(rows), gu / ku, kGridGoal);

    // Seek by prefix from the top of an open grid.
    std::vector<double> gridSeek, bareSeek;
    for (int i = 0; i < reps; ++i) {
        CVEYGridQuery g;
        SetUp(g, c);
        g.Open();
        QElapsedTimer t;
        t.start();
        g.Seek(QStringLiteral("Lalka 8"));
        gridSeek.push_back(Ms(t));
        t.restart();
        Bare(c, QStringLiteral("SELECT %1 FROM katalog WHERE tytul >= 'Lalka 8' ORDER BY tytul ASC LIMIT %2")
                    .arg(kCols, QString::number(V)));
        bareSeek.push_back(Ms(t));
    }
    const double gs = Median(gridSeek), bs = Median(bareSeek);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "seek \"Lalka 8\"", gs, bs, gs / bs);
    goals.AtMost(QStringLiteral("%1 rows, seek against its bare query").arg(rows), gs / bs, kGridGoal);

    // Last block (End key) and back up a page.
    std::vector<double> gridEnd, bareEnd, keysetEnd;
    for (int i = 0; i < reps; ++i) {
        CVEYGridQuery g;
        SetUp(g, c);
        g.Open();
        QElapsedTimer t;
        t.start();
        g.MoveLastBlock();
        g.PageUp();
        gridEnd.push_back(Ms(t));
        t.restart();
        Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC LIMIT %2").arg(kCols, QString::number(V)));
        Bare(c, QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC LIMIT %2 OFFSET %2").arg(kCols, QString::number(V)));
        bareEnd.push_back(Ms(t));
        // The page up before the first title of the last block.
        t.restart();
        CSQLQuery q;
        q.SetConnection(&c);
        q.SetCursorType(SQL_CURSOR_STATIC);
        q.SetRowsetSize(V);
        q.SetSQL(QStringLiteral("SELECT %1 FROM katalog ORDER BY tytul DESC, id DESC LIMIT %2").arg(kCols, QString::number(V)));
        if (q.Open() && q.ToFirst() == Fetched::Row)
            Bare(c, QStringLiteral("SELECT %1 FROM katalog WHERE tytul < '%2' ORDER BY tytul DESC, id DESC LIMIT %3")
                        .arg(kCols, QuoteSQL(q.GetString(1, q.GetRowsInBlock() - 1), true), QString::number(V)));
        keysetEnd.push_back(Ms(t));
    }
    const double ge = Median(gridEnd), be = Median(bareEnd), ke = Median(keysetEnd);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "last block + page up (by offset)", ge, be, ge / be);
    std::printf("%-34s %12.2f %12.2f %8.2f\n", "last block + page up (by keyset)", ge, ke, ge / ke);
    goals.AtMost(QStringLiteral("%1 rows, last block and a page up against the bare keyset").arg(rows), ge / ke, kGridGoal);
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
