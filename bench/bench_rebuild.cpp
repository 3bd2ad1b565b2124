// The database rebuild and the index update over catalogues of generated descriptions of growing size
// (2,000 and 20,000 unless the arguments name the sizes, e.g. "2000 20000 100000"). Each description has
// a title of its own, one of a quarter as many authors, one of a fiftieth as many subject headings (at
// least 100) and one of 50 classification numbers, stored with its links as a save leaves them. Each size
// gets a database of its own; the rebuild (all four passes) runs first, then the index update. Printed
// for each run: seconds, descriptions per second, and the time per description against that of the
// first size (1.00 means the cost grows in proportion to the descriptions).
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "app/admin/CDatabaseRebuildJob.h"
#include "app/admin/CIndexRebuildJob.h"
#include "db/AppContext.h"
#include "db/VeyMessageBox.h"
#include "tests/support/JobRun.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

namespace {

bool Fill(TestDb::Fresh& db, int n, QString* error)
{
    const int authors = n / 4 + 1;
    const int subjects = qMax(100, n / 50);
    return db.exec(
        QStringLiteral(
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
            "SELECT a, a, 'T', '', 'Nazwisko' || a || ', Jan', 'Nazwisko' || a || ', Jan', '100000001', 3 FROM generate_series(1, %2) a;"
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
            "SELECT s, s, 'T', '', 'Temat ' || s, '100000001', 0, 1 FROM generate_series(1, %3) s;"
            "INSERT INTO KAT_UKD (KUKD_ID, KUKD_DODAT, KUKD_TEKST, KUKD_TYP_DOK) SELECT u, '', '82' || u, '100000001' "
            "FROM generate_series(1, 50) u;"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) "
            "SELECT d, 10, 'Tytuł ' || d || ' opowieść', 'Nazwisko' || (d / 4 + 1) || ', Jan', "
            "E'001  avey2000\\r\\n080  a82' || (d % 50 + 1) || E'\\r\\n100  a' || (d / 4 + 1) || E'\\r\\n245  aTytuł ' || d || "
            "E' opowieść\\r\\n650  a' || (d % %3 + 1) || E'\\r\\n' FROM generate_series(1, %1) d;"
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) SELECT d, '', 'Tytuł ' || d || ' opowieść', '100000001' "
            "FROM generate_series(1, %1) d;"
            "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) SELECT d, d FROM generate_series(1, %1) d;"
            "INSERT INTO WYST_UKD (WST_KUKD_ID, WST_OPIS_ID) SELECT d % 50 + 1, d FROM generate_series(1, %1) d;"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) SELECT d / 4 + 1, d, d / 4 + 1 FROM generate_series(1, %1) d;"
            "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) SELECT d % %3 + 1, d FROM generate_series(1, %1) d;"
            "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), %1 + 1);"
            "SELECT setval(pg_get_serial_sequence('kat_tytul', 'ktyt_id'), %1 + 1);"
            "SELECT setval(pg_get_serial_sequence('kat_ukd', 'kukd_id'), 51);"
            "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), %2 + 1);"
            "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), %3 + 1);")
            .arg(QString::number(n), QString::number(authors), QString::number(subjects)),
        error) &&
           db.exec(QStringLiteral("VACUUM ANALYZE"), error);
}

struct Figures {
    int n = 0;
    double rebuildS = -1;
    double updateS = -1;
    bool ok = false;
};

Figures Measure(int n)
{
    Figures f;
    f.n = n;
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_rebuild"));
    QString error;
    if (!db.ok() || !Fill(db, n, &error)) {
        std::fprintf(stderr, "fixture of %d failed: %s\n", n, qPrintable(error));
        return f;
    }
    // Every link of the four indexes the descriptions use: the same before and after each run.
    auto linkCount = [&db] {
        return db.scalar(QStringLiteral("SELECT (SELECT count(*) FROM WYST_TYT) + (SELECT count(*) FROM WYST_UKD) + "
                                        "(SELECT count(*) FROM WYST_HOS) + (SELECT count(*) FROM WYST_SKL)"));
    };
    const QString links = linkCount();
    QElapsedTimer t;
    CDatabaseRebuildJob rebuild(&db.connection(), true, true, true, true);
    if (!rebuild.CountRows())
        return f;
    t.start();
    const int rebuilt = RunJob(rebuild);
    f.rebuildS = t.nsecsElapsed() / 1e9;
    const QString after = linkCount();
    CIndexRebuildJob update(&db.connection());
    if (update.CountDescriptions() != n)
        return f;
    t.restart();
    const int updated = RunJob(update);
    f.updateS = t.nsecsElapsed() / 1e9;
    const QString end = linkCount();
    f.ok = rebuilt == CDatabaseRebuildJob::Done && updated == CIndexRebuildJob::Done && rebuild.FailedIds().isEmpty() &&
           update.FailedIds().isEmpty() && links == after && links == end;
    if (!f.ok)
        std::fprintf(stderr, "%d: rebuild %d (%lld failed), update %d (%lld failed), links %s / %s / %s\n", n, rebuilt,
                     qlonglong(rebuild.FailedIds().size()), updated, qlonglong(update.FailedIds().size()), qPrintable(links),
                     qPrintable(after), qPrintable(end));
    std::printf("%8d descriptions: rebuild %8.1f s (%7.1f /s), index update %8.1f s (%7.1f /s)%s\n", n, f.rebuildS, n / f.rebuildS,
                f.updateS, n / f.updateS, f.ok ? "" : "  FAILED");
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BoxesToStandardError();
    VeyApp().m_schemaVersion = 227;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        if (const int n = QByteArray(argv[i]).toInt(); n > 0)
            sizes.push_back(n);
    if (sizes.empty())
        sizes = {2000, 20000};
    std::vector<Figures> all;
    bool ok = true;
    for (const int n : sizes) {
        all.push_back(Measure(n));
        ok = ok && all.back().ok;
    }
    std::printf("\n%12s %14s %14s %16s %16s\n", "descriptions", "rebuild /s", "update /s", "rebuild ms/1 ×", "update ms/1 ×");
    const Figures& first = all.front();
    for (const Figures& f : all)
        std::printf("%12d %14.1f %14.1f %9.2f (%4.2f) %9.2f (%4.2f)\n", f.n, f.n / f.rebuildS, f.n / f.updateS, 1000 * f.rebuildS / f.n,
                    (f.rebuildS / f.n) / (first.rebuildS / first.n), 1000 * f.updateS / f.n, (f.updateS / f.n) / (first.updateS / first.n));
    // The goals: both jobs keep at least 66.7 descriptions a second (20,000 in five minutes, 100,000 in
    // 25), and the time per description grows at most 1.5× from the first size to each larger one.
    constexpr double kRate = 20000.0 / 300.0;
    constexpr double kGrowth = 1.5;
    BenchGoals goals;
    for (const Figures& f : all) {
        goals.AtLeast(QStringLiteral("rebuild of %1, descriptions a second").arg(f.n), f.n / f.rebuildS, kRate);
        goals.AtLeast(QStringLiteral("index update of %1, descriptions a second").arg(f.n), f.n / f.updateS, kRate);
        if (f.n > first.n) {
            goals.AtMost(QStringLiteral("rebuild, time per description at %1 against %2").arg(QString::number(f.n), QString::number(first.n)),
                         (f.rebuildS / f.n) / (first.rebuildS / first.n), kGrowth);
            goals.AtMost(QStringLiteral("index update, time per description at %1 against %2").arg(QString::number(f.n), QString::number(first.n)),
                         (f.updateS / f.n) / (first.updateS / first.n), kGrowth);
        }
    }
    if (!ok)
        return 1;
    return goals.Exit();
}
