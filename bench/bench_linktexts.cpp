// What the texts kept beside the links (WYST_SZUK) cost the index update and what a librarian's save
// waits while the update runs. A catalogue of generated descriptions (50,000 unless an argument says
// otherwise) with a title, an author and a subject heading each is given its indexes anew by the index
// update job four times, the two ways taking turns (with the kept texts, with their table and triggers
// gone, gone, with), the medians of each way compared; in the middle of each
// run a second connection (not a workstation of the program, which the job would refuse) saves a new
// description with a new title and a new author. Printed: the run, its cost per link, and the save's
// time and outcome. Before them, 200 saves of new descriptions one after another with and without the kept
// texts, in blocks that take turns.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "bench/BenchLoad.h"
#include "app/admin/CIndexRebuildJob.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool SaveNew(CSQLConnection* c, int n)
{
    Opis o;
    o.SetNewType(1, 0, c);
    o.title = QStringLiteral("Nowy tytuł %1").arg(n);
    o.authors = QStringList{QStringLiteral("Nowa, Autorka %1").arg(n)};
    return o.SaveQuiet();
}

struct Run {
    double jobMs = 0;
    double saveMs = -1;
    double saveStartedAt = 0; // ms into the run
    bool saved = false;
    int outcome = 0;
};

Run IndexUpdate(TestDb::Fresh& db, CSQLConnection& saver, int n, int tag)
{
    Run r;
    CIndexRebuildJob job(&db.connection());
    job.CountDescriptions();
    QElapsedTimer t;
    std::thread save;
    std::atomic<bool> started{false};
    job.m_onRow = [&](int done) {
        if (done != n / 2 || started.exchange(true))
            return;
        r.saveStartedAt = t.nsecsElapsed() / 1e6;
        save = std::thread([&] {
            QElapsedTimer s;
            s.start();
            r.saved = SaveNew(&saver, tag);
            r.saveMs = s.nsecsElapsed() / 1e6;
        });
    };
    t.start();
    if (job.Start(nullptr, 0)) {
        job.Wait();
        r.outcome = job.GetResult();
    }
    r.jobMs = t.nsecsElapsed() / 1e6;
    if (save.joinable())
        save.join();
    return r;
}

// The run of the median update time among runs of one way (the middle one; of two, their mean time):
// the saves in the middle count as done only when every run's save was done, and the outcome is
// the first that was not Done.
Run MedianRun(std::vector<Run> runs)
{
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.jobMs < b.jobMs; });
    Run m = runs[runs.size() / 2];
    m.jobMs = runs.size() % 2 ? m.jobMs : (runs[runs.size() / 2 - 1].jobMs + m.jobMs) / 2;
    for (const Run& r : runs) {
        m.saved = m.saved && r.saved;
        if (r.outcome != CIndexRebuildJob::Done)
            m.outcome = r.outcome;
    }
    return m;
}

// kSaves saves of new descriptions one after another; ms a save, -1 when one failed.
constexpr int kSaves = 50;
constexpr int kWarmSaves = 10;
double Saves(CSQLConnection& c, int first)
{
    for (int i = 0; i < kWarmSaves; ++i)
        if (!SaveNew(&c, first + i))
            return -1;
    QElapsedTimer t;
    t.start();
    for (int i = kWarmSaves; i < kWarmSaves + kSaves; ++i)
        if (!SaveNew(&c, first + i))
            return -1;
    return t.nsecsElapsed() / 1e6 / kSaves;
}

// The kept texts' triggers and table gone, or made again and filled.
bool DropKeptTexts(TestDb::Fresh& db)
{
    return db.exec(QStringLiteral(
        "DO $$DECLARE t record; BEGIN FOR t IN SELECT tgname, tgrelid::regclass AS rel FROM pg_trigger WHERE tgname LIKE '%\\_szuk\\_%' "
        "LOOP EXECUTE format('DROP TRIGGER %I ON %s', t.tgname, t.rel); END LOOP; DROP TABLE wyst_szuk; END$$"));
}

bool MakeKeptTexts(TestDb::Fresh& db)
{
    return db.exec(QStringLiteral("SELECT vey_search_links(); ANALYZE wyst_szuk"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BoxesToStandardError();
    VeyApp().m_schemaVersion = 227;
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_linktexts"));
    if (!db.ok()) {
        std::fprintf(stderr, "no database\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    // One title each, an author for every four descriptions, a hundred subject headings; the links as
    // the records name them.
    QString error;
    const bool ok = db.exec(QStringLiteral(
        "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
        "SELECT a, a, 'T', '', 'Nazwisko' || a || ', Jan', 'Nazwisko' || a || ', Jan', '100000001', 3 FROM generate_series(1, %1 / 4 + 1) a;"
        "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST, SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) "
        "SELECT s, s, 'T', '', 'Temat ' || s, '100000001', 0, 1 FROM generate_series(1, 100) s;"
        "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) "
        "SELECT d, 10, 'Tytuł ' || d || ' opowieść', 'Nazwisko' || (d / 4 + 1) || ', Jan', "
        "E'001  avey2000\\r\\n100  a' || (d / 4 + 1) || E'\\r\\n245  aTytuł ' || d || E' opowieść\\r\\n650  a' || (d % 100 + 1) || E'\\r\\n' "
        "FROM generate_series(1, %1) d;"
        "SELECT setval(pg_get_serial_sequence('opis', 'opis_id'), %1 + 1);"
        "SELECT setval(pg_get_serial_sequence('hasla_os', 'hos_id'), %1 / 4 + 2);"
        "SELECT setval(pg_get_serial_sequence('slowa_kl', 'skl_id'), 101);"
        "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) SELECT d, '', 'Tytuł ' || d || ' opowieść', '100000001' "
        "FROM generate_series(1, %1) d;"
        "SELECT setval(pg_get_serial_sequence('kat_tytul', 'ktyt_id'), %1 + 1);"
        "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) SELECT d, d FROM generate_series(1, %1) d;"
        "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) SELECT d / 4 + 1, d, d / 4 + 1 FROM generate_series(1, %1) d;"
        "INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) SELECT d % 100 + 1, d FROM generate_series(1, %1) d")
                                .arg(n),
                            &error);
    if (!ok || !db.exec(QStringLiteral("VACUUM ANALYZE"), &error)) {
        std::fprintf(stderr, "fixture failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("fixture: %d descriptions, 3 links each, %.1f s\n", n, t.elapsed() / 1000.0);
    CSQLConnection saver;
    saver.SetDSN(db.connectionString());
    if (!saver.Open())
        return 1;
    // 200 saves each way, in blocks of 50 taking turns (with, without, without, with, and again), each
    // block after 10 saves not counted: both ways meet a warm server and the same share of the run.
    double savesKept = 0, savesBare = 0;
    bool keptNow = true;
    int tag = 100000;
    for (const bool withKept : {true, false, false, true, true, false, false, true}) {
        if (withKept != keptNow && !(withKept ? MakeKeptTexts(db) : DropKeptTexts(db))) {
            std::fprintf(stderr, "could not %s the kept texts\n", withKept ? "make" : "drop");
            return 1;
        }
        keptNow = withKept;
        const double ms = Saves(saver, tag);
        tag += kWarmSaves + kSaves;
        if (ms < 0) {
            std::fprintf(stderr, "a save failed\n");
            return 1;
        }
        (withKept ? savesKept : savesBare) += ms / 4;
    }
    std::printf("machine's load (1, 5, 15 minutes) after the saves: %s\n", qPrintable(LoadAverage()));
    // The index update four times, the two ways taking turns (with, without, without, with): each way
    // meets the same share of the run and of the machine's load; the figures are the medians of each way.
    // The saves left the kept texts as the last block had them (with).
    std::vector<Run> keptRuns, bareRuns;
    QString size;
    int runTag = 1;
    for (const bool withKept : {true, false, false, true}) {
        if (withKept != keptNow && !(withKept ? MakeKeptTexts(db) : DropKeptTexts(db))) {
            std::fprintf(stderr, "could not %s the kept texts\n", withKept ? "make" : "drop");
            return 1;
        }
        keptNow = withKept;
        const Run r = IndexUpdate(db, saver, n, runTag++);
        std::printf("index update %s kept texts: %.1f s\n", withKept ? "with" : "without", r.jobMs / 1000.0);
        if (withKept && size.isEmpty())
            size = db.scalar(QStringLiteral("SELECT count(*) || ' rows, ' || pg_size_pretty(pg_total_relation_size('wyst_szuk')) || "
                                            "' with its indexes (' || pg_total_relation_size('wyst_szuk') / greatest(count(*), 1) || "
                                            "' bytes a row)' FROM wyst_szuk"));
        (withKept ? keptRuns : bareRuns).push_back(r);
    }
    std::printf("kept texts: %s\n", qPrintable(size));
    std::printf("machine's load (1, 5, 15 minutes) after the index updates: %s\n", qPrintable(LoadAverage()));
    const Run kept = MedianRun(keptRuns), bare = MedianRun(bareRuns);
    const int links = 3 * n;
    std::printf("%-24s %12s %12s %14s %12s %10s %14s\n", "", "update s", "ms per link", "save starts s", "save waits s",
                "saved", "a save ms");
    for (const auto& [name, r, saves] : {std::tuple<const char*, Run, double>{"with kept texts", kept, savesKept},
                                         std::tuple<const char*, Run, double>{"without kept texts", bare, savesBare}})
        std::printf("%-24s %12.1f %12.4f %14.1f %12.3f %10s %14.2f%s\n", name, r.jobMs / 1000.0, r.jobMs / links, r.saveStartedAt / 1000.0,
                    r.saveMs / 1000.0, r.saved ? "yes" : "no", saves, r.outcome == CIndexRebuildJob::Done ? "" : "  (update failed)");
    saver.Close();
    if (kept.outcome != CIndexRebuildJob::Done || bare.outcome != CIndexRebuildJob::Done)
        return 1;
    // The goals: the index update with the kept texts at most 1.5× the same without them (the medians); a librarian's
    // save at most 2× (each save fires five statement triggers that keep the texts, a few milliseconds in
    // all, whatever the save's own time: docs/free-text-search.md); and the save in the middle of the
    // update done.
    BenchGoals goals;
    goals.AtMost(QStringLiteral("index update, with kept texts against without"), kept.jobMs / std::max(bare.jobMs, 1.0), 1.5);
    goals.AtMost(QStringLiteral("200 saves, with kept texts against without"), savesKept / std::max(savesBare, 1e-9), 2.0);
    goals.AtLeast(QStringLiteral("save in the middle of the update, done"), kept.saved ? 1 : 0, 1);
    return goals.Exit();
}
