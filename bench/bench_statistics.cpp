// Every kind of circulation statistic over a generated school year (2,000 readers in 40 classes and 80
// teachers, 100,000 loans, 100,000 library visits, a reading-room count per day, 3,000 current loans),
// beside its bare statement: the single statement one would write by hand for the same figures (where a
// table shows averages per active reader, its bare statement counts those readers too; where it lists
// classes or days, its bare statement lists them too). Each figure is the median of interleaved runs of
// the table and its bare statement in the same run. And the daily table counted the old way, one scalar
// query per cell, for comparison.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchGoals.h"
#include "circulation/CStatsData.h"
#include "circulation/CStatsTables.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYStatGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

bool Generate(TestDb::Fresh& db)
{
    const char* const steps[] = {
        // Readers: the first 80 are teachers, the others pupils of the classes 1a .. 8e.
        "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) SELECT 'N' || i, 'I', 'N' || i || ' I', "
        "CASE WHEN i <= 80 THEN 'N' ELSE ((i % 8) + 1)::text || chr(97 + (i / 8) % 5) END, "
        "CASE WHEN i <= 80 THEN '' ELSE 'SP1' END, 1 FROM generate_series(1, 2000) i",
        "INSERT INTO RODZ_KS (RKS_TEKST) SELECT 'rodzaj ' || k FROM generate_series(1, 20) k ON CONFLICT DO NOTHING",
        "INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR, OPIS_RKS_ID) SELECT 'T' || i, 'A', CASE WHEN i % 7 = 0 THEN NULL ELSE "
        "(SELECT RKS_ID FROM RODZ_KS ORDER BY RKS_ID OFFSET i % 20 LIMIT 1) END FROM generate_series(1, 5000) i",
        "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI) SELECT CASE WHEN OPIS_ID % 25 = 0 THEN 1 ELSE 0 END, OPIS_ID, "
        "OPIS_ID FROM OPIS",
        "CREATE TEMP TABLE r AS SELECT row_number() OVER (ORDER BY ID) - 1 AS n, ID FROM uCZYTL",
        "CREATE TEMP TABLE z AS SELECT row_number() OVER (ORDER BY ZAS_ID) - 1 AS n, ZAS_ID FROM ZASOB",
        "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) SELECT r.ID, z.ZAS_ID, to_char(date '2026-09-01' + ((i * 31) % 299), "
        "'YYYY-MM-DD') FROM generate_series(1, 100000) i JOIN r ON r.n = (i::bigint * 7919) % 2000 JOIN z ON z.n = (i::bigint * 104729) % 5000",
        "INSERT INTO uODW (CZ_ID, DT_ODW) SELECT r.ID, to_char(date '2026-09-01' + ((i * 37) % 299), 'YYYY-MM-DD') "
        "FROM generate_series(1, 100000) i JOIN r ON r.n = (i::bigint * 7907) % 2000",
        "INSERT INTO uODWCZ (DT_ODW, ILOSC) SELECT to_char(date '2026-09-01' + d, 'YYYY-MM-DD'), d % 40 FROM "
        "generate_series(0, 298) d",
        "INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) SELECT r.ID, z.ZAS_ID, '2027-06-01' FROM z JOIN r ON r.n = z.n % 2000 "
        "WHERE z.n < 3000",
        "ANALYZE",
    };
    for (const char* s : steps) {
        QString error;
        if (!db.exec(QString::fromUtf8(s), &error)) {
            std::fprintf(stderr, "generating failed: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
}

// Medians of interleaved runs: the table and its bare statement take turns (and change which goes
// first), so that a load that comes and goes on a shared machine falls on both alike.
struct Timing {
    double table = 0;
    double bare = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Once(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

Timing Measure(const std::function<void()>& table, const std::function<void()>& bare, int runs)
{
    table();   // the first run of each fills the server's and the driver's caches
    bare();
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            a.push_back(Once(table));
            b.push_back(Once(bare));
        } else {
            b.push_back(Once(bare));
            a.push_back(Once(table));
        }
    }
    return {Median(a), Median(b)};
}

} // namespace

int main(int argc, char** argv)
{
    // No window is shown: no desktop is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int boxes = 0;
    Vey::SetMessageBoxHandler([&boxes](const Vey::MessageBoxRequest& r) {
        ++boxes;
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return Vey::DefaultAnswer(r.flags);
    });
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "PGHOST/PGPORT/PGUSER/PGPASSWORD are not set\n");
        return 2;
    }
    TestDb::Fresh db(TestDb::Kind::Main);
    if (!db.ok())
        return 2;
    CProgramSettings settings;
    settings.m_nSchoolYearScheme = 0;
    settings.m_nSchoolType = 0;
    settings.m_strYearStart = QStringLiteral("2026-09-01");
    settings.m_strTerm2Start = QStringLiteral("2027-02-01");
    settings.m_strTerm3Start = QStringLiteral("2027-04-01");
    settings.m_strYearEnd = QStringLiteral("2027-06-26");
    VeyApp().m_settings = &settings;
    VeyApp().m_mainConnection.SetDSN(db.connectionString());
    if (!VeyApp().m_mainConnection.Open())
        return 2;
    QElapsedTimer gen;
    gen.start();
    if (!Generate(db))
        return 2;
    std::printf("generated a school year in %.1f s\n", gen.elapsed() / 1000.0);

    CStatsData data;
    if (data.ReadFailed() || !data.LoadVisitMonths())
        return 2;
    int failed = 0;   // tables and bare statements that failed
    CVEYStatGrid grid;
    CStatsTables t(data, grid);
    t.m_classKey = data.m_classes.value(0);
    t.m_school = QStringLiteral("SP1");
    t.m_level = QStringLiteral("3");
    t.m_groupEntries = QStringList{"Uczniowie", "Nauczyciele", "Wszyscy czytelnicy"};
    std::printf("%d classes, %d pupils, %d teachers, %d months with visits\n", int(data.m_classes.size()), data.m_pupils,
                data.m_teachers, int(data.m_months.size()));

    // The bare statements: for each table the single statement one would write by hand to get the same
    // figures, all of them (the row lists, the readers the averages divide by, the groups' rows), and
    // nothing more. Dates compare as the tables compare them (byte by byte).
    const QString key = CStatsData::ClassKeySql(QStringLiteral("c"));
    const QString pupil = ReaderGroups::PupilSql(QStringLiteral("c"));
    const QString loans = QStringLiteral(" FROM uSTWYP s JOIN uCZYTL c ON c.ID=s.CZ_ID JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID ");
    const auto range = [](const char* column, const char* from, const char* to) {
        return CStatsData::DateRange(QString::fromLatin1(column), QString::fromLatin1(from), QString::fromLatin1(to));
    };
    const QString year = QLatin1Char(' ') + range("s.DT_WYP", "2026-09-01", "2027-06-26") + QLatin1Char(' ');
    const QString september = QLatin1Char(' ') + CStatsData::DateSql("s.DT_WYP") + QStringLiteral(" LIKE '2026-09%' ");
    const QString classKey = Sql::QuoteLiteral(t.m_classKey);
    // The rows of the tables by class: the classes with active readers and those that borrowed in the
    // year or hold loans now, each with its active readers.
    const QString classes = "SELECT " + key + " AS k, COUNT(*) FILTER (WHERE c.V=1) AS n FROM uCZYTL c WHERE " + pupil +
                            " AND (c.V=1 OR EXISTS (SELECT 1 FROM uSTWYP s WHERE s.CZ_ID=c.ID AND" + year +
                            ") OR EXISTS (SELECT 1 FROM uWYPOZ w WHERE w.CZ_ID=c.ID)) GROUP BY 1";
    // Per class and per group (pupils, teachers): the group key of a grouping-sets row.
    const QString groupKey = QStringLiteral("CASE WHEN GROUPING(k)=0 THEN k::text WHEN p THEN 'P' ELSE 'N' END");
    // The daily table: the month's days with library visits, the classes, the loans (or borrowing
    // readers) per class and group and day.
    const auto daily = [&](const QString& count) {
        return "SELECT 'd', d, NULL, 0 FROM (SELECT DISTINCT " + CStatsData::DateSql("DT_ODW") + " AS d FROM uODW WHERE " +
               CStatsData::DateSql("DT_ODW") + " LIKE '2026-09%') x UNION ALL SELECT 'c', k::text, NULL, n FROM (" + classes +
               ") c UNION ALL SELECT 'l', " + groupKey + ", d, " + count + " FROM (SELECT " + key + " AS k, " + pupil +
               " AS p, s.DT_WYP::text AS d, s.CZ_ID" + loans + "WHERE" + september + ") x GROUP BY GROUPING SETS ((k, d), (p, d))";
    };
    // The loan structure: loans per kind of book, without a kind, and periodicals.
    const auto structure = [&](const QString& where) {
        return "SELECT r.RKS_TEKST, COUNT(*), COUNT(*) FILTER (WHERE z.ZAS_TYP=1)" + loans +
               "LEFT JOIN OPIS o ON o.OPIS_ID=z.ZAS_OPIS_ID LEFT JOIN RODZ_KS r ON r.RKS_ID=o.OPIS_RKS_ID WHERE" + year + where +
               " GROUP BY 1 ORDER BY 2 DESC";
    };
    // The quantity tables: per class and group its active readers, loans now, and loans and borrowing
    // readers in the year and each term.
    const auto quantities = [&](int periods) {
        static const char* const bounds[][2] = {
            {"2026-09-01", "2027-06-26"}, {"2026-09-01", "2027-01-31"}, {"2027-02-01", "2027-06-26"}};
        QString per, sums;
        for (int i = 0; i < periods; ++i) {
            per += QStringLiteral(", COUNT(*) FILTER (WHERE %1) AS n%2")
                       .arg(range("s.DT_WYP", bounds[i][0], bounds[i][1]), QString::number(i));
            sums += QStringLiteral(", SUM(COALESCE(n%1,0)), COUNT(*) FILTER (WHERE n%1>0)").arg(i);
        }
        return "WITH per AS (SELECT s.CZ_ID" + per + " FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID WHERE" + year +
               "GROUP BY 1), cur AS (SELECT w.CZ_ID, COUNT(*) AS cur FROM uWYPOZ w JOIN ZASOB z ON z.ZAS_ID=w.WOL_ID GROUP BY 1) "
               "SELECT " + groupKey + ", COUNT(*) FILTER (WHERE v=1), SUM(COALESCE(cur,0))" + sums + " FROM (SELECT " + key +
               " AS k, " + pupil + " AS p, c.V AS v, per.*, cur.cur FROM uCZYTL c LEFT JOIN per ON per.CZ_ID=c.ID LEFT JOIN cur "
               "ON cur.CZ_ID=c.ID WHERE c.V=1 OR per.CZ_ID IS NOT NULL OR cur.CZ_ID IS NOT NULL) x GROUP BY GROUPING SETS ((k), (p))";
    };
    struct Kind {
        const char* name;
        bool withTerms;
        QString entry;
        std::function<void()> build;
        QString bare;
    };
    const QList<Kind> kinds = {
        // Per month: library visits and the days with visits, reading-room visits, book and periodical loans.
        {"Syntetyczna", false, QString(), [&] { failed += !t.BuildSynthetic(); },
         "SELECT substr(d,1,7), SUM(n), COUNT(*), 0 FROM (SELECT DT_ODW::text AS d, COUNT(*) AS n FROM uODW WHERE " +
             range("DT_ODW", "2026-09-01", "2027-08-31") + " GROUP BY 1) x GROUP BY 1 "
             "UNION ALL SELECT substr(DT_ODW::text,1,7), SUM(GREATEST(COALESCE(ILOSC,0),0)), 0, 1 FROM uODWCZ WHERE " +
             range("DT_ODW", "2026-09-01", "2027-08-31") + " GROUP BY 1 "
             "UNION ALL SELECT substr(s.DT_WYP::text,1,7), COUNT(*), 0, 2 + z.ZAS_TYP FROM uSTWYP s JOIN ZASOB z ON "
             "z.ZAS_ID=s.WOL_ID WHERE " + range("s.DT_WYP", "2026-09-01", "2027-08-31") + " GROUP BY 1, 4"},
        {"Dzienna (IX)", false, "IX", [&] { failed += !t.BuildDaily(); }, daily(QStringLiteral("COUNT(*)"))},
        {"Dzienna Ilości (IX)", false, "IX", [&] { failed += !t.BuildDailyReaders(); },
         daily(QStringLiteral("COUNT(DISTINCT CZ_ID)"))},
        // Per class and group: the loans of each term, the year and each month; the months with visits.
        {"Okresowa", false, QString(), [&] { failed += !t.BuildTermStatistics(); },
         "SELECT 'm', substr(DT_ODW::text,1,7), NULL, 0, 0, 0, 0 FROM uODW WHERE " + range("DT_ODW", "2026-09-01", "2027-08-31") +
             " GROUP BY 2 UNION ALL SELECT 'c', k::text, NULL, n, 0, 0, 0 FROM (" + classes + ") c UNION ALL SELECT 'l', " + groupKey +
             ", m, COUNT(*), COUNT(*) FILTER (WHERE " + range("d", "2026-09-01", "2027-01-31") + "), COUNT(*) FILTER (WHERE " +
             range("d", "2027-02-01", "2027-06-26") + "), COUNT(*) FILTER (WHERE " + range("d", "2026-09-01", "2027-06-26") +
             ") FROM (SELECT " + key + " AS k, " + pupil + " AS p, substr(s.DT_WYP::text,1,7) AS m, s.DT_WYP::text AS d" + loans +
             "WHERE " + range("s.DT_WYP", "2026-09-01", "2027-08-31") + ") x GROUP BY GROUPING SETS ((k, m), (p, m))"},
        {"Klasa: struktura (Rok)", true, "Rok", [&] { failed += !t.BuildLoanStructure(CStatsTables::ClassScope); },
         structure(" AND " + key + "=" + classKey)},
        // The class's active readers with their loans, all and in the year.
        {"Klasa: czytelnicy (Rok)", true, "Rok", [&] { failed += !t.BuildClassReaderList(); },
         "SELECT c.NAZIM, COUNT(s.CZ_ID), COUNT(s.CZ_ID) FILTER (WHERE" + year + ") FROM uCZYTL c LEFT JOIN (uSTWYP s JOIN "
             "ZASOB z ON z.ZAS_ID=s.WOL_ID) ON s.CZ_ID=c.ID WHERE c.V=1 AND " + key + "=" + classKey +
             " GROUP BY c.ID, c.NAZIM ORDER BY c.NAZIM, c.ID"},
        {"Poziom: najlepsi (Rok)", true, "Rok", [&] { failed += !t.BuildBestReaders(CStatsTables::LevelScope); },
         "SELECT c.NAZIM, " + key + ", COUNT(*)" + loans + "WHERE c.V=1 AND " + pupil + " AND COALESCE(c.SZK,'')='SP1' AND "
             "c.KLASA LIKE '3%' AND" + year + "GROUP BY 1, 2 ORDER BY 3 DESC, 1 LIMIT 10"},
        // The loans of each level of the school beside its active readers.
        {"Szkoła: poziomy (Rok)", true, "Rok", [&] { failed += !t.BuildLevelAverages(true); },
         "SELECT l.k, l.n, r.n FROM (SELECT substr(c.KLASA::text,1,1) AS k, COUNT(*) AS n" + loans + "WHERE COALESCE(c.SZK,'')='SP1' "
             "AND" + year + "GROUP BY 1) l FULL JOIN (SELECT substr(c.KLASA::text,1,1) AS k, COUNT(*) AS n FROM uCZYTL c WHERE "
             "c.V=1 AND COALESCE(c.SZK,'')='SP1' GROUP BY 1) r ON r.k=l.k"},
        // The loans of each class beside its active readers.
        {"Całość: klasy (Rok)", true, "Rok", [&] { failed += !t.BuildClassAverages(false); },
         "SELECT g.k, g.n, a.n FROM (SELECT " + key + " AS k, COUNT(*) AS n" + loans + "WHERE" + year + "GROUP BY 1) g LEFT JOIN "
             "(SELECT " + key + " AS k, COUNT(*) AS n FROM uCZYTL c WHERE c.V=1 GROUP BY 1) a ON a.k=g.k ORDER BY 2 DESC"},
        {"Całość: struktura (Rok)", true, "Rok", [&] { failed += !t.BuildLoanStructure(CStatsTables::AllScope); },
         structure(QString())},
        // The days of the year in order with their counts.
        {"Całość: czytelnia (Rok)", true, "Rok", [&] { failed += !t.BuildReadingRoomVisits(); },
         "SELECT DT_ODW, GREATEST(COALESCE(ILOSC,0),0) FROM uODWCZ WHERE " + range("DT_ODW", "2026-09-01", "2027-06-26") +
             " ORDER BY " + CStatsData::DateSql("DT_ODW")},
        {"Ilości: uczniowie", false, QString(), [&] { t.m_groupIndex = 0; failed += !t.BuildReaderCounts(); }, quantities(3)},
        {"Ilości: wszyscy", false, QString(), [&] { t.m_groupIndex = 2; failed += !t.BuildReaderCounts(); }, quantities(1)},
    };
    // The goal: every table within 2× its bare statement, each figure the median of kRuns runs.
    constexpr double kStatisticsGoal = 2.0;
    constexpr int kRuns = 15;
    BenchGoals goals;
    std::printf("\nmedians of %d runs\n%-26s %12s %12s %8s %8s\n", kRuns, "kind", "table ms", "bare ms", "ratio", "cells");
    for (const Kind& k : kinds) {
        t.FillPeriodList(k.withTerms);
        if (!k.entry.isEmpty())
            t.m_periodIndex = int(t.m_periodEntries.indexOf(k.entry));
        const Timing m = Measure(k.build, [&] {
            QList<QStringList> rows;
            if (!Sql::Rows(&VeyApp().m_mainConnection, k.bare, rows)) {
                std::fprintf(stderr, "bare query failed: %s\n", k.name);
                ++failed;
            }
        }, kRuns);
        const int cells = grid.GetColCount() * std::max(0, grid.GetRowCount() - 1);
        const double ratio = m.bare > 0 ? m.table / m.bare : 0.0;
        std::printf("%-26s %12.2f %12.2f %8.2f %8d\n", k.name, m.table, m.bare, ratio, cells);
        goals.AtMost(QString::fromUtf8(k.name) + QStringLiteral(", table against its bare statement"), ratio, kStatisticsGoal);
    }

    // The daily table counted one scalar query per cell, as a table of single counts would.
    t.FillPeriodList(false);
    t.m_periodIndex = 0;
    data.ResetYear();
    if (!data.LoadVisitDays(2026, 9, false))
        return 2;
    const QStringList days = data.m_days;
    const double perCell = Once([&] {
        for (const QString& d : days) {
            for (const QString& c : data.m_classes)
                data.CountClassLoans(d, d, c);
            data.CountGroupLoans(d, d, true);
            data.CountGroupLoans(d, d, false);
        }
    });
    std::printf("\nDzienna (IX) one query per cell: %.1f ms for %d queries\n", perCell,
                int(days.size()) * (int(data.m_classes.size()) + 2));
    std::printf("message boxes: %d, tables or bare statements not read: %d\n", boxes, failed);
    VeyApp().m_mainConnection.Close();
    VeyApp().m_settings = nullptr;
    if (boxes != 0 || failed != 0 || data.ReadFailed())
        return 1;
    return goals.Exit();
}
