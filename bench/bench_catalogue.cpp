// The catalogue window over a catalogue of generated descriptions (200,000, or the number given as the
// first argument, e.g. 1000000) with their title-index rows,
// against the bare SQL each of its steps runs, measured in the same run on a fresh main database:
//   opening the title index (the heading level built and its first block read), a title-prefix search
//   in it, and entering one title (the description level).
// Needs the test cluster (PG* variables) and the templates (vey_make_templates), offscreen Qt.
#include "bench/BenchGoals.h"
#include "browse/CKatalogForm.h"
#include "browse/CSelectedBankStatement.h"
#include "browse/KatalogQueries.h"
#include "browse/StatementHolders.h"
#include "db/CSQLQuery.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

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
int Bare(CSQLConnection& c, const QString& sql, int rows)
{
    CSQLQuery q;
    q.SetConnection(&c);
    q.SetCursorType(SQL_CURSOR_STATIC);
    q.SetRowsetSize(rows);
    q.SetSQL(sql);
    if (!q.Open() || q.ToFirst() != Fetched::Row)
        return 0;
    return q.GetRowsInBlock();
}

void Line(const char* step, double window, double bare)
{
    std::printf("%-40s %12.2f %12.2f %8.2f\n", step, window, bare, window / bare);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir().mkpath(home.path() + "/Korfin/VEY Lumetra/LOG");
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_catalogue"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database (PG* variables, templates)\n");
        return 1;
    }
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_catalogue [number of descriptions]\n");
        return 1;
    }
    QElapsedTimer fillTime;
    fillTime.start();
    // Major types in the mix of a school library: mostly books; each title-index row carries the kind
    // flag of its description (character 9 - k for major type k).
    const QString fill = QStringLiteral(
        "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RWYD) "
        "SELECT g, (ARRAY[11,11,11,11,21,31,41,71])[1 + g % 8], "
        "(ARRAY['Pan Tadeusz','Lalka','Potop','Dziady','Quo vadis','Chłopi','Ferdydurke','Krzyżacy'])[1 + (g / 8) % 8] "
        "|| ' ' || md5(g::text), 'Autor ' || (g % 997), (1900 + g % 120)::text FROM generate_series(1, %1) g;"
        "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_TEKST, KTYT_TYP_DOK) "
        "SELECT OPIS_ID, OPIS_TYTUL, overlay('100000000' placing '1' from 10 - OPIS_TYP / 10 for 1) FROM OPIS;"
        "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) SELECT OPIS_ID, OPIS_ID FROM OPIS;"
        "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), %1);"
        "SELECT setval(pg_get_serial_sequence('kat_tytul', 'ktyt_id'), %1);"
        "ANALYZE OPIS; ANALYZE KAT_TYTUL; ANALYZE WYST_TYT")
                             .arg(n);
    // The tables then vacuumed, as the server's autovacuum leaves them soon after such a load.
    if (!db.exec(fill) || !db.exec(QStringLiteral("VACUUM KAT_TYTUL")) || !db.exec(QStringLiteral("VACUUM WYST_TYT"))
        || !db.exec(QStringLiteral("VACUUM OPIS"))) {
        std::fprintf(stderr, "could not build the catalogue\n");
        return 1;
    }
    std::printf("catalogue of %d descriptions and %d title-index rows built in %.1f s\n", n, n, fillTime.nsecsElapsed() / 1e9);

    CSQLConnection& c = db.connection();
    CSelectedStatement library;
    CSelectedBankStatement bank;
    library.SetConnection(&c);
    SetStatementHolders(&library, &bank);

    CKatalogForm form(QString(), nullptr, &c);
    form.resize(1200, 800);
    form.show();
    QApplication::processEvents();
    const int rows = form.Grid()->GetVisibleRowCount();
    std::printf("visible rows of the window's grid: %d\n\n", rows);
    std::printf("%-40s %12s %12s %8s\n", "step", "window ms", "bare ms", "ratio");

    using namespace KatalogIndex;
    const HeadingLevel h = Headings(1);
    const QString filter = BuildHeadingFilter(kAllKinds, 1);
    const QString bareOpen = QStringLiteral("SELECT %1 FROM %2 WHERE (%3) ORDER BY KTYT_TEKST ASC LIMIT %4")
                                 .arg(h.selectList, h.table, filter, QString::number(rows));
    const QString bareCount = QStringLiteral("SELECT count(*) FROM %1 WHERE (%2)").arg(h.table, filter);
    const int reps = 9;

    // Opening the title index: the combo box switches from the formal headings to the titles.
    std::vector<double> winOpen, bOpen, bOpenCount;
    for (int i = 0; i < reps; ++i) {
        form.IndexBox()->setCurrentIndex(0);
        QElapsedTimer t;
        t.start();
        form.IndexBox()->setCurrentIndex(1);
        winOpen.push_back(Ms(t));
        t.restart();
        Bare(c, bareOpen, rows);
        bOpen.push_back(Ms(t));
        t.restart();
        Bare(c, bareCount, 1);
        bOpenCount.push_back(Ms(t));
    }
    if (form.Grid()->GetRowCount() != rows)
        std::fprintf(stderr, "the title index shows %d rows\n", form.Grid()->GetRowCount());
    Line("open title index (bare block)", Median(winOpen), Median(bOpen));
    Line("open title index (bare count + block)", Median(winOpen), Median(bOpen) + Median(bOpenCount));
    // The goals: each step of the window within 2× the bare statements it needs (the count and the block).
    constexpr double kCatalogueGoal = 2.0;
    BenchGoals goals;
    goals.AtMost(QStringLiteral("open title index, window against its bare count and block"),
                 Median(winOpen) / (Median(bOpen) + Median(bOpenCount)), kCatalogueGoal);

    // A title-prefix search typed into the search box of the open title index.
    std::vector<double> winSeek, bSeek;
    const QStringList prefixes{"Lalka 8", "Potop c", "Quo vadis 1", "Dziady f", "Krzyżacy 0", "Chłopi a", "Pan Tadeusz 9",
                               "Ferdydurke e", "Lalka 2"};
    for (const QString& prefix : prefixes) {
        form.IndexBox()->setCurrentIndex(1);
        QElapsedTimer t;
        t.start();
        form.Grid()->Seek(prefix);
        winSeek.push_back(Ms(t));
        t.restart();
        Bare(c,
             QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND KTYT_TEKST >= '%4' ORDER BY KTYT_TEKST ASC LIMIT %5")
                 .arg(h.selectList, h.table, filter, prefix, QString::number(rows)),
             rows);
        bSeek.push_back(Ms(t));
        if (!form.Grid()->GetCellText(0, form.Grid()->GetCurRow()).startsWith(prefix.left(4)))
            std::fprintf(stderr, "search \"%s\" stopped at \"%s\"\n", qPrintable(prefix),
                         qPrintable(form.Grid()->GetCellText(0, form.Grid()->GetCurRow())));
    }
    Line("title-prefix search", Median(winSeek), Median(bSeek));
    goals.AtMost(QStringLiteral("title-prefix search, window against its bare block"), Median(winSeek) / Median(bSeek), kCatalogueGoal);

    // Entering the current title: the description level of one heading.
    std::vector<double> winEnter, bEnter, bEnterCount;
    const DescriptionLevel d = Descriptions(1);
    for (int i = 0; i < reps; ++i) {
        form.IndexBox()->setCurrentIndex(1);
        form.Grid()->Seek(prefixes[i]);
        const int key = form.Grid()->GetCellInt(1, form.Grid()->GetCurRow());
        QElapsedTimer t;
        t.start();
        form.EnterHeading();
        winEnter.push_back(Ms(t));
        form.ReturnToHeadings();
        t.restart();
        Bare(c,
             QStringLiteral("SELECT %1 FROM %2 WHERE (%3) ORDER BY OPIS_AUTOR ASC LIMIT %4")
                 .arg(d.selectList, d.view, DescriptionCondition(1, key, kAllKinds), QString::number(rows)),
             rows);
        bEnter.push_back(Ms(t));
        t.restart();
        Bare(c, QStringLiteral("SELECT count(*) FROM %1 WHERE (%2)").arg(d.view, DescriptionCondition(1, key, kAllKinds)), 1);
        bEnterCount.push_back(Ms(t));
    }
    Line("enter a title (bare block)", Median(winEnter), Median(bEnter));
    Line("enter a title (bare count + block)", Median(winEnter), Median(bEnter) + Median(bEnterCount));
    goals.AtMost(QStringLiteral("enter a title, window against its bare count and block"),
                 Median(winEnter) / (Median(bEnter) + Median(bEnterCount)), kCatalogueGoal);
    std::printf("\nfree-text search: see bench_freesearch\n");
    return goals.Exit();
}
