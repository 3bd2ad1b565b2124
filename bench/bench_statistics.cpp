// Every kind of circulation statistic over a generated school year (2,000 readers in 40 classes and 80
// teachers, 100,000 loans, 100,000 library visits, a reading-room count per day, 3,000 current loans),
// beside the bare aggregate statement of that kind sent alone in the same run; and the daily table
// counted the old way, one scalar query per cell, for comparison.
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchGoals.h"
#include "circulation/CStatsData.h"
#include "circulation/CStatsTables.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYStatGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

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

double Millis(const std::function<void()>& f, int runs = 3)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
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
    int failed = 0;   // tables whose statements failed
    CVEYStatGrid grid;
    CStatsTables t(data, grid);
    t.m_classKey = data.m_classes.value(0);
    t.m_school = QStringLiteral("SP1");
    t.m_level = QStringLiteral("3");
    t.m_groupEntries = QStringList{"Uczniowie", "Nauczyciele", "Wszyscy czytelnicy"};
    std::printf("%d classes, %d pupils, %d teachers, %d months with visits\n", int(data.m_classes.size()), data.m_pupils,
                data.m_teachers, int(data.m_months.size()));

    const QString key = CStatsData::ClassKeySql(QStringLiteral("c"));
    const QString loans = QStringLiteral(" FROM uSTWYP s JOIN uCZYTL c ON c.ID=s.CZ_ID JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID ");
    // The bare statements compare dates as the tables do (byte by byte).
    const QString year = QLatin1Char(' ') + CStatsData::DateRange("s.DT_WYP", "2026-09-01", "2027-06-26") + QLatin1Char(' ');
    const QString september = QLatin1Char(' ') + CStatsData::DateSql("s.DT_WYP") + QStringLiteral(" LIKE '2026-09%' ");
    struct Kind {
        const char* name;
        bool withTerms;
        QString entry;
        std::function<void()> build;
        QString bare;
    };
    const QList<Kind> kinds = {
        {"Syntetyczna", false, QString(), [&] { failed += !t.BuildSynthetic(); },
         "SELECT substr(s.DT_WYP::text,1,7), z.ZAS_TYP, COUNT(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID WHERE"
             + year + "GROUP BY 1, 2"},
        // The same table beside the plain grouped statements of all three of its sources (visits, reading
        // room, loans) sent as one.
        {"Syntetyczna (3 źródła)", false, QString(), [&] { failed += !t.BuildSynthetic(); },
         "SELECT substr(DT_ODW::text,1,7), COUNT(*), 0 FROM uODW WHERE "
             + CStatsData::DateRange("DT_ODW", "2026-09-01", "2027-08-31") + " GROUP BY 1 "
             "UNION ALL SELECT substr(DT_ODW::text,1,7), SUM(ILOSC), 1 FROM uODWCZ WHERE "
             + CStatsData::DateRange("DT_ODW", "2026-09-01", "2027-08-31") + " GROUP BY 1 "
             "UNION ALL SELECT substr(s.DT_WYP::text,1,7), COUNT(*), 2 + z.ZAS_TYP FROM uSTWYP s JOIN ZASOB z ON "
             "z.ZAS_ID=s.WOL_ID WHERE " + CStatsData::DateRange("s.DT_WYP", "2026-09-01", "2027-08-31") + " GROUP BY 1, 3"},
        {"Dzienna (IX)", false, "IX", [&] { failed += !t.BuildDaily(); },
         "SELECT " + key + ", s.DT_WYP, COUNT(*)" + loans + "WHERE" + september + "GROUP BY 1, 2"},
        {"Dzienna Ilości (IX)", false, "IX", [&] { failed += !t.BuildDailyReaders(); },
         "SELECT " + key + ", s.DT_WYP, COUNT(DISTINCT s.CZ_ID)" + loans + "WHERE" + september + "GROUP BY 1, 2"},
        {"Okresowa", false, QString(), [&] { failed += !t.BuildTermStatistics(); },
         "SELECT " + key + ", COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
        {"Klasa: struktura (Rok)", true, "Rok", [&] { failed += !t.BuildLoanStructure(CStatsTables::ClassScope); },
         "SELECT r.RKS_TEKST, COUNT(*)" + loans + "JOIN OPIS o ON o.OPIS_ID=z.ZAS_OPIS_ID JOIN RODZ_KS r ON r.RKS_ID=o.OPIS_RKS_ID "
             "WHERE" + year + "GROUP BY 1"},
        {"Klasa: czytelnicy (Rok)", true, "Rok", [&] { failed += !t.BuildClassReaderList(); },
         "SELECT s.CZ_ID, COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
        {"Poziom: najlepsi (Rok)", true, "Rok", [&] { failed += !t.BuildBestReaders(CStatsTables::LevelScope); },
         "SELECT c.NAZIM, " + key + ", COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1, 2 ORDER BY 3 DESC LIMIT 10"},
        {"Szkoła: poziomy (Rok)", true, "Rok", [&] { failed += !t.BuildLevelAverages(true); },
         "SELECT substr(c.KLASA::text,1,1), COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
        {"Całość: klasy (Rok)", true, "Rok", [&] { failed += !t.BuildClassAverages(false); },
         "SELECT " + key + ", COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
        {"Całość: struktura (Rok)", true, "Rok", [&] { failed += !t.BuildLoanStructure(CStatsTables::AllScope); },
         "SELECT r.RKS_TEKST, COUNT(*)" + loans + "JOIN OPIS o ON o.OPIS_ID=z.ZAS_OPIS_ID JOIN RODZ_KS r ON r.RKS_ID=o.OPIS_RKS_ID "
             "WHERE" + year + "GROUP BY 1"},
        {"Całość: czytelnia (Rok)", true, "Rok", [&] { failed += !t.BuildReadingRoomVisits(); },
         "SELECT DT_ODW, ILOSC FROM uODWCZ WHERE " + CStatsData::DateRange("DT_ODW", "2026-09-01", "2027-06-26")},
        {"Ilości: uczniowie", false, QString(), [&] { t.m_groupIndex = 0; failed += !t.BuildReaderCounts(); },
         "SELECT " + key + ", COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
        {"Ilości: wszyscy", false, QString(), [&] { t.m_groupIndex = 2; failed += !t.BuildReaderCounts(); },
         "SELECT " + key + ", COUNT(*)" + loans + "WHERE" + year + "GROUP BY 1"},
    };
    // The goal: every table within 2× its bare statement.
    constexpr double kStatisticsGoal = 2.0;
    BenchGoals goals;
    std::printf("\n%-26s %12s %12s %8s %8s\n", "kind", "table ms", "bare ms", "ratio", "cells");
    for (const Kind& k : kinds) {
        t.FillPeriodList(k.withTerms);
        if (!k.entry.isEmpty())
            t.m_periodIndex = int(t.m_periodEntries.indexOf(k.entry));
        const double table = Millis(k.build);
        const int cells = grid.GetColCount() * std::max(0, grid.GetRowCount() - 1);
        const double bare = Millis([&] {
            QList<QStringList> rows;
            if (!Sql::Rows(&VeyApp().m_mainConnection, k.bare, rows))
                std::fprintf(stderr, "bare query failed: %s\n", k.name);
        });
        std::printf("%-26s %12.1f %12.1f %8.2f %8d\n", k.name, table, bare, bare > 0 ? table / bare : 0.0, cells);
        goals.AtMost(QString::fromUtf8(k.name) + QStringLiteral(", table against its bare statement"), bare > 0 ? table / bare : 0.0,
                     kStatisticsGoal);
    }

    // The daily table counted one scalar query per cell, as a table of single counts would.
    t.FillPeriodList(false);
    t.m_periodIndex = 0;
    data.ResetYear();
    if (!data.LoadVisitDays(2026, 9, false))
        return 2;
    const QStringList days = data.m_days;
    const double perCell = Millis([&] {
        for (const QString& d : days) {
            for (const QString& c : data.m_classes)
                data.CountClassLoans(d, d, c);
            data.CountGroupLoans(d, d, true);
            data.CountGroupLoans(d, d, false);
        }
    }, 1);
    std::printf("\nDzienna (IX) one query per cell: %.1f ms for %d queries\n", perCell,
                int(days.size()) * (int(data.m_classes.size()) + 2));
    std::printf("message boxes: %d, tables not read: %d\n", boxes, failed);
    VeyApp().m_mainConnection.Close();
    VeyApp().m_settings = nullptr;
    if (boxes != 0 || failed != 0 || data.ReadFailed())
        return 1;
    return goals.Exit();
}
