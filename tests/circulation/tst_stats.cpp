// The circulation statistics: periods and counts, every kind of table on a small school year with known
// answers, the date checks, and the statistics dialog's kinds.
#include "StatsFixture.h"
#include "circulation/CStatsData.h"
#include "circulation/CStatsDlg.h"
#include "circulation/CStatsTables.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "tests/ui/print_testutil.h"
#include "ui/COfficeExport.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYStatGrid.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {
QString Row(const CVEYStatGrid& g, int r)
{
    QStringList cells;
    for (int c = 0; c < g.GetColCount(); ++c)
        cells.append(g.GetText(c, r));
    return cells.join(QLatin1Char('|'));
}

// The date conditions compare the texts byte by byte.
QString Dates(QString condition)
{
    return condition.replace(QStringLiteral("DT_WYP"), QStringLiteral("DT_WYP::text COLLATE \"C\""));
}

QStringList Table(const CVEYStatGrid& g)
{
    QStringList rows;
    for (int r = 0; r < g.GetRowCount(); ++r)
        rows.append(Row(g, r));
    return rows;
}
} // namespace

class TestStats : public QObject {
    Q_OBJECT
    StatsFixture f;

    // The period list entry with that text.
    static void Select(CStatsTables& t, const QString& entry)
    {
        t.m_periodIndex = int(t.m_periodEntries.indexOf(entry));
        QVERIFY2(t.m_periodIndex >= 0, qPrintable(entry));
    }

private slots:
    // One school year for all the tests; a test that changes it puts it back.
    void initTestCase() { QVERIFY(f.setUpYear()); }
    void cleanupTestCase() { f.tearDown(); }
    void init()
    {
        f.settings.m_nSchoolYearScheme = 0;
        CStatsDlg::RepositoryPresent() = [] { return false; };
    }

    void listsAndCounts()
    {
        CStatsData d;
        QCOMPARE(d.m_classes, (QStringList{"SP1 1a", "SP1 2b"}));
        QCOMPARE(d.m_classSizes, (QList<int>{2, 1}));
        QCOMPARE(d.m_pupils, 3);
        QCOMPARE(d.m_teachers, 1);
        QCOMPARE(d.m_schools, QStringList{"SP1"});
        QVERIFY(d.LoadVisitMonths());
        // June's visit of the 25th lies in the year, which ends on the 26th; the visit of the 28th does not.
        QCOMPARE(d.m_months, (QList<int>{9, 10, 2, 6}));
        QCOMPARE(d.CountVisits("2026-09-01", "2026-09-30", true), 3);
        // A negative reading-room count reads as 0, as in the reading-room table.
        QCOMPARE(d.CountVisits("2026-09-01", "2026-10-31", false), 5);
        QCOMPARE(d.CountLoansByType("2026-09-01", "2027-06-26", true), 7);
        QCOMPARE(d.CountLoansByType("2026-09-01", "2027-06-26", false), 1);
        // A loan on the last day of term I counts there, one on the day term II starts only in term II.
        QCOMPARE(d.CountGroupLoans("2026-09-01", "2027-01-31", false), 1);
        QCOMPARE(d.CountClassLoans("2027-02-01", "2027-06-26", "sp1 2B"), 2);
        QCOMPARE(d.CountClassLoans("2026-09-01", "2027-01-31", "SP1 1a"), 5);
        QCOMPARE(d.CountClassReaders("2026-09-01", "2027-01-31", "SP1 1a"), 3);
        QCOMPARE(d.CountGroupReaders("2026-09-01", "2027-06-26", true), 4);
        d.m_includePeriodicals = 0;
        QCOMPARE(d.CountClassLoans("2026-09-01", "2027-01-31", "SP1 1a"), 4);
        // Class keys and school marks go into the statement as literals.
        QCOMPARE(d.CountClassLoans("2026-09-01", "2027-06-26", "x' OR '1'='1"), 0);
        QCOMPARE(d.LoanPeriodCondition(1), Dates("DT_WYP>='2026-09-01' AND DT_WYP<'2027-02-01' "));
        QCOMPARE(d.LoanPeriodCondition(7), QString());
    }

    void periodsOfTheList_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("name");
        QTest::newRow("September") << 0 << "IX" << " AND ((DT_WYP>='2026-09-01' AND DT_WYP<='2026-09-30')) " << "IX 2026";
        QTest::newRow("February is of the next year") << 0 << "II" << " AND ((DT_WYP>='2027-02-01' AND DT_WYP<='2027-02-28')) "
                                                      << "II 2027";
        QTest::newRow("term I") << 0 << "S. I" << " AND DT_WYP>='2026-09-01' AND DT_WYP<'2027-02-01' " << "I semestrze 2026-2027";
        QTest::newRow("term II") << 0 << "S. II" << " AND DT_WYP>='2027-02-01' AND DT_WYP<='2027-06-26' " << "II semestrze 2026-2027";
        QTest::newRow("year") << 0 << "Rok" << " AND DT_WYP>='2026-09-01' AND DT_WYP<='2027-06-26' " << "roku 2026-2027";
        QTest::newRow("trimester II") << 1 << "T. II" << " AND DT_WYP>='2027-02-01' AND DT_WYP<'2027-02-15' " << "II trymestrze 2026-2027";
        QTest::newRow("trimester III") << 1 << "T. III" << " AND DT_WYP>='2027-02-15' AND DT_WYP<='2027-06-26' " << "III trymestrze 2026-2027";
        QTest::newRow("June, cut at the year's end") << 0 << "VI (cz.)" << " AND ((DT_WYP>='2027-06-01' AND DT_WYP<='2027-06-26')) "
                                                     << "VI 2027 (cz.)";
    }

    void periodsOfTheList()
    {
        QFETCH(int, scheme);
        QFETCH(QString, entry);
        f.settings.m_nSchoolYearScheme = scheme;
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(d.LoadVisitMonths());
        t.FillPeriodList(true);
        QCOMPARE(t.m_periodEntries.size(), 4 + (scheme == 0 ? 3 : 4));
        Select(t, entry);
        QFETCH(QString, condition);
        QCOMPARE(t.SelectedPeriodCondition(), Dates(condition));
        QTEST(t.SelectedPeriodName(), "name");
    }

    void dateChecks_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("366 days") << "2026-09-01" << "2027-09-02" << "2027-01-01" << 0 << "";
        QTest::newRow("367 days") << "2026-09-01" << "2027-09-03" << "2027-01-01" << 1 << "Zakres dat przekracza rok";
        QTest::newRow("term after the end") << "2026-09-01" << "2027-01-15" << "2027-01-01" << 1 << "Niepoprawne zakresy";
        QTest::newRow("today outside") << "2026-09-01" << "2027-06-26" << "2027-08-01" << 2 << "UWAGA ! Zakres dat";
    }

    void dateChecks()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, today);
        QFETCH(QString, message);
        CStatsData d;
        d.m_yearStart = start;
        d.m_yearEnd = end;
        TestMessageBoxes boxes;
        QTEST(d.ValidateDates(today), "result");
        QCOMPARE(boxes.count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QVERIFY(boxes.anyContains(message));
    }

    void tables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("noPeriodicals");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("rows"); // every row but the header, cells joined by "|"
        QTest::newRow("synthetic") << "synthetic" << "" << true << "Statystyka syntetyczna"
            << QStringList{"IX|3|4|2,00|5|0", "X|1|0|0,00|0|1", "XI|0|0|0,00|0|0", "XII|0|0|0,00|0|0",
                           "I|0|1|0,00|0|0", "II|1|2|2,00|0|0", "III|0|0|0,00|0|0", "IV|0|0|0,00|0|0",
                           "V|0|0|0,00|0|0", "VI (cz.)|1|0|0,00|0|0", "VII|0|0|0,00|0|0", "VIII|0|0|0,00|0|0",
                           "Razem|6|7|1,40|5|1"};
        QTest::newRow("daily") << "daily" << "IX" << false << "Statystyka dzienna - IX"
            << QStringList{"SP1 1a|4|2,00|1|3|1", "SP1 2b|0|0,00|2|0|0", "Uczniowie|4|1,33|- - -|3|1",
                           "Nauczyciele|0|0,00|- - -|0|0", "Razem|4|1,00|- - -|3|1"};
        // The year ends on 2027-06-26: the visit and the loan of the 28th are not June's.
        QTest::newRow("daily, the year's last month") << "daily" << "VI (cz.)" << false << "Statystyka dzienna - VI (cz.)"
            << QStringList{"SP1 1a|0|0,00|1|0", "SP1 2b|0|0,00|2|0", "Uczniowie|0|0,00|- - -|0", "Nauczyciele|0|0,00|- - -|0",
                           "Razem|0|0,00|- - -|0"};
        QTest::newRow("daily readers") << "dailyReaders" << "IX" << false << "Statystyka dzienna - IX"
            << QStringList{"SP1 1a|3|1,50|1|2|1", "SP1 2b|0|0,00|2|0|0", "Uczniowie|3|1,00|- - -|2|1",
                           "Nauczyciele|0|0,00|- - -|0|0", "Razem|3|0,75|- - -|2|1"};
        QTest::newRow("terms") << "terms" << "" << false << "Statystyka okresowa"
            << QStringList{"SP1 1a|5|2,50|1|0|0,00|2|5|2,50|1|4|1|0|0", "SP1 2b|0|0,00|2|2|2,00|1|2|2,00|2|0|0|2|0",
                           "Uczniowie|5|1,67|- - - - -|2|0,67|- - - - -|7|2,33|- - - - -|4|1|2|0",
                           "Nauczyciele|1|1,00|- - - - -|0|0,00|- - - - -|1|1,00|- - - - -|0|0|0|0",
                           "Razem|6|1,50|- - - - -|2|0,50|- - - - -|8|2,00|- - - - -|4|1|2|0"};
        QTest::newRow("terms, books only") << "terms" << "" << true << "Statystyka okresowa"
            << QStringList{"SP1 1a|4|2,00|1|0|0,00|2|4|2,00|1|4|0|0|0", "SP1 2b|0|0,00|2|2|2,00|1|2|2,00|2|0|0|2|0",
                           "Uczniowie|4|1,33|- - - - -|2|0,67|- - - - -|6|2,00|- - - - -|4|0|2|0",
                           "Nauczyciele|1|1,00|- - - - -|0|0,00|- - - - -|1|1,00|- - - - -|0|0|0|0",
                           "Razem|5|1,25|- - - - -|2|0,50|- - - - -|7|1,75|- - - - -|4|0|2|0"};
        QTest::newRow("reading room") << "readingRoom" << "Rok" << false << "Statystyka - Rok"
            << QStringList{"2026-09-10|5", "2026-09-12|0", "2026-10-05|0", "Suma|5"};
        QTest::newRow("reading room, a month") << "readingRoom" << "IX" << false << "Statystyka - IX"
            << QStringList{"2026-09-10|5", "2026-09-12|0", "Suma|5"};
        // The periodical loan counts under its description's kind ("Inne") and again under "Czasopisma":
        // the table is defined so, and its shares are of that sum (9 for 8 loans).
        QTest::newRow("structure") << "structure" << "Rok" << false
            << "Struktura wypożyczeń - wszystkie szkoły w roku 2026-2027"
            << QStringList{"lektury|4|44,4%", "Inne|4|44,4%", "Czasopisma|1|11,1%"};
        QTest::newRow("structure, books only") << "structure" << "Rok" << true
            << "Struktura wypożyczeń - wszystkie szkoły w roku 2026-2027" << QStringList{"lektury|4|57,1%", "Inne|3|42,9%"};
        QTest::newRow("class structure") << "classStructure" << "IX" << false << "Struktura wypożyczeń klasy 'SP1 1a' w IX 2026"
            << QStringList{"lektury|2|50,0%", "Inne|2|50,0%"};
        QTest::newRow("levels") << "levels" << "Rok" << false << "Średnia wypożyczeń poziomów klas - wszystkie szkoły w roku 2026-2027"
            << QStringList{"1|5|2,50", "2|2|2,00", "3|0|0,00", "4|0|0,00", "5|0|0,00", "6|0|0,00", "7|0|0,00", "8|0|0,00"};
        QTest::newRow("classes") << "classes" << "Rok" << false << "Średnia wypożyczeń - wszystkie szkoły w roku 2026-2027"
            << QStringList{"SP1 1a|5|2,50", "SP1 2b|2|2,00", " N|1|1,00"};
        QTest::newRow("classes of a school") << "schoolClasses" << "S. I" << false << "Średnia wypożyczeń w szkole SP1 w I semestrze 2026-2027"
            << QStringList{"1a|5|2,50"};
        QTest::newRow("best readers") << "best" << "Rok" << false << "Najlepsi czytelnicy - wszystkie szkoły w roku 2026-2027"
            << QStringList{"Ala X, SP1 1a|3", "Cel X, SP1 2b|2", "Bob X, SP1 1a|1"};
        QTest::newRow("class readers") << "classReaders" << "S. II" << false << "Czytelnicy w klasie 'SP1 1a' w II semestrze 2026-2027"
            << QStringList{"Ala X|4|0", "Bob X|1|0"};
        QTest::newRow("all readers") << "allReaders" << "" << false << "Liczba czytelników i aktualnie wypożyczonych woluminów dnia 2027-01-10"
            << QStringList{"SP1 1a|2|1|3|5", "SP1 2b|1|0|1|2", "Nauczyciele|1|1|1|1", "Razem|4|2|5|8"};
        QTest::newRow("pupils") << "pupils" << "" << false
            << "Liczba uczniów i aktualnie wypożyczonych woluminów w szkole SP1 dnia 2027-01-10"
            << QStringList{"SP1 1a|2|1|3|3|0|5|5|0", "SP1 2b|1|0|1|0|1|2|0|2", "Razem|3|1|4|3|1|7|5|2"};
        QTest::newRow("teachers") << "teachers" << "" << false << "Liczba nauczycieli i aktualnie wypożyczonych woluminów dnia 2027-01-10"
            << QStringList{"Nauczyciele|1|1|1|1"};
    }

    void tables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(bool, noPeriodicals);
        QFETCH(QStringList, rows);
        TestMessageBoxes boxes;
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        t.m_noPeriodicals = noPeriodicals;
        t.m_classKey = QStringLiteral("SP1 1a");
        t.m_school = QStringLiteral("SP1");
        t.m_groupEntries = QStringList{"Uczniowie", "Nauczyciele", "Wszyscy czytelnicy"};
        const bool daily = kind == "daily" || kind == "dailyReaders";
        t.FillPeriodList(!daily);
        if (!entry.isEmpty())
            Select(t, entry);
        const QHash<QString, std::function<bool()>> build = {
            {"synthetic", [&] { return t.BuildSynthetic(); }},
            {"daily", [&] { return t.BuildDaily(); }},
            {"dailyReaders", [&] { return t.BuildDailyReaders(); }},
            {"terms", [&] { return t.BuildTermStatistics(); }},
            {"readingRoom", [&] { return t.BuildReadingRoomVisits(); }},
            {"structure", [&] { return t.BuildLoanStructure(CStatsTables::AllScope); }},
            {"classStructure", [&] { return t.BuildLoanStructure(CStatsTables::ClassScope); }},
            {"levels", [&] { return t.BuildLevelAverages(false); }},
            {"classes", [&] { return t.BuildClassAverages(false); }},
            {"schoolClasses", [&] { return t.BuildClassAverages(true); }},
            {"best", [&] { return t.BuildBestReaders(CStatsTables::AllScope); }},
            {"classReaders", [&] { return t.BuildClassReaderList(); }},
            {"allReaders", [&] { t.m_groupIndex = 2; return t.BuildReaderCounts(); }},
            {"pupils", [&] { t.m_groupIndex = 0; return t.BuildReaderCounts(); }},
            {"teachers", [&] { t.m_groupIndex = 1; return t.BuildReaderCounts(); }},
        };
        QVERIFY(build.contains(kind));
        QVERIFY(build.value(kind)());
        QCOMPARE(boxes.count(), 0);
        QTEST(grid.m_Title, "title");
        QCOMPARE(Table(grid).mid(1), rows);
    }

    void tenBestReaders()
    {
        // Eleven pupils of a class 3c with 1 .. 11 loans in March.
        QVERIFY(f.db->exec(QStringLiteral(
            "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) SELECT 'P' || i, 'X', 'P' || lpad(i::text, 2, '0'), '3c', 'SP1' "
            "FROM generate_series(1, 11) i; "
            "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) SELECT c.ID, %1, '2027-03-0' || (1 + k % 9) FROM uCZYTL c "
            "JOIN generate_series(1, 11) k ON k <= substr(c.NAZIM, 2)::int WHERE c.KLASA = '3c'").arg(f.setBook)));
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.FillPeriodList(true);
        Select(t, "Rok");
        t.m_school = QStringLiteral("SP1");
        t.m_level = QStringLiteral("3");
        QVERIFY(t.BuildBestReaders(CStatsTables::LevelScope));
        QCOMPARE(grid.GetRowCount(), 11);
        QCOMPARE(Row(grid, 1), QStringLiteral("P11, SP1 3c|11"));
        QCOMPARE(Row(grid, 10), QStringLiteral("P02, SP1 3c|2"));
        QCOMPARE(grid.m_Title, QStringLiteral("Najlepsi czytelnicy poziomu '3' w roku 2026-2027"));
        QVERIFY(f.db->exec("DELETE FROM uSTWYP WHERE CZ_ID IN (SELECT ID FROM uCZYTL WHERE KLASA='3c'); "
                           "DELETE FROM uCZYTL WHERE KLASA='3c'"));
    }

    void quantitiesOfOneSchool()
    {
        // A second school: the table of a school lists that school's classes only.
        const int eva = f.db->scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Ewa', 'X', 'Ewa X', '1a', 'SP2') "
                                     "RETURNING ID").toInt();
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-11-03')")
                               .arg(QString::number(eva), QString::number(f.setBook))));
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        t.m_groupEntries = QStringList{"SP1", "SP2", "Nauczyciele", "Wszyscy czytelnicy"};
        t.m_groupIndex = 1;
        QVERIFY(t.BuildReaderCounts());
        QCOMPARE(grid.m_Title, QStringLiteral("Liczba uczniów i aktualnie wypożyczonych woluminów w szkole SP2 dnia 2027-01-10"));
        QCOMPARE(grid.GetRowCount(), 3);
        QCOMPARE(Row(grid, 1), QStringLiteral("SP2 1a|1|0|1|1|0|1|1|0"));
        QCOMPARE(Row(grid, 2), QStringLiteral("Razem|1|0|1|1|0|1|1|0"));
        QVERIFY(f.db->exec(QStringLiteral("DELETE FROM uSTWYP WHERE CZ_ID=%1; DELETE FROM uCZYTL WHERE ID=%1").arg(eva)));
    }

    // Schools whose names share a beginning: a pupil belongs to his own school mark, so the table of "ZS"
    // holds none of the classes of "ZS Filia" or "ZS F", and a class key two schools share ("ZS F 2b":
    // class "F 2b" of "ZS", class "2b" of "ZS F") counts in each school that school's pupils alone.
    void schoolsSharingANamesBeginning()
    {
        QString error;
        QVERIFY2(f.db->exec(QStringLiteral(
                                "WITH r AS (INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Zoe', 'X', 'Zoe X', '1a', 'ZS'), "
                                "('Zyg', 'X', 'Zyg X', 'F 2b', 'ZS'), ('Fol', 'X', 'Fol X', '2b', 'ZS F'), "
                                "('Fil', 'X', 'Fil X', '2b', 'ZS Filia'), ('Fik', 'X', 'Fik X', '3c', 'ZS Filia') RETURNING ID, NAZW) "
                                "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) SELECT r.ID, b.b, '2026-10-0' || b.d FROM r JOIN (VALUES "
                                "('Zoe', %1, 1), ('Zyg', %1, 2), ('Zyg', %2, 2), ('Fol', %2, 3), ('Fil', %1, 4), ('Fil', %2, 4), "
                                "('Fil', %1, 5), ('Fik', %2, 6)) b(n, b, d) ON b.n = r.NAZW")
                                .arg(QString::number(f.setBook), QString::number(f.otherBook)),
                            &error),
                 qPrintable(error));
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        t.m_groupEntries = QStringList{"SP1", "ZS", "ZS F", "ZS Filia", "Nauczyciele", "Wszyscy czytelnicy"};
        QStringList got;
        for (int school : {1, 2, 3}) {
            t.m_groupIndex = school;
            QVERIFY(t.BuildReaderCounts());
            got << Table(grid).mid(1);
        }
        QVERIFY(f.db->exec("DELETE FROM uSTWYP WHERE CZ_ID IN (SELECT ID FROM uCZYTL WHERE SZK LIKE 'ZS%'); "
                           "DELETE FROM uCZYTL WHERE SZK LIKE 'ZS%'"));
        QCOMPARE(got, (QStringList{"ZS 1a|1|0|1|1|0|1|1|0", "ZS F 2b|1|0|1|1|0|2|2|0", "Razem|2|0|2|2|0|3|3|0",
                                   "ZS F 2b|1|0|1|1|0|1|1|0", "Razem|1|0|1|1|0|1|1|0",
                                   "ZS Filia 2b|1|0|1|1|0|3|3|0", "ZS Filia 3c|1|0|1|1|0|1|1|0", "Razem|2|0|2|2|0|4|4|0"}));
    }

    // A period starting and ending inside a month: the edge months count the period's days alone, in
    // every month row and column, the month list and the conditions and names of its entries; the
    // months after the end count nothing.
    void edgeMonthsCountThePeriodsDaysOnly_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("name");
        QTest::newRow("start") << "IX (cz.)" << " AND ((DT_WYP>='2026-09-11' AND DT_WYP<='2026-09-30')) " << "IX 2026 (cz.)";
        QTest::newRow("whole") << "X" << " AND ((DT_WYP>='2026-10-01' AND DT_WYP<='2026-10-31')) " << "X 2026";
        QTest::newRow("end") << "II (cz.)" << " AND ((DT_WYP>='2027-02-01' AND DT_WYP<='2027-02-01')) " << "II 2027 (cz.)";
    }
    void edgeMonthsCountThePeriodsDaysOnly()
    {
        QFETCH(QString, entry);
        QFETCH(QString, condition);
        TestMessageBoxes boxes;
        CStatsData d;
        d.m_yearStart = QStringLiteral("2026-09-11");
        d.m_term2Start = QStringLiteral("2027-01-15");
        d.m_yearEnd = QStringLiteral("2027-02-01");
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.FillPeriodList(true);
        QCOMPARE(t.m_periodEntries.mid(0, 3), (QStringList{"IX (cz.)", "X", "II (cz.)"}));
        Select(t, entry);
        QCOMPARE(t.SelectedPeriodCondition(), Dates(condition));
        QTEST(t.SelectedPeriodName(), "name");
        QVERIFY(t.BuildSynthetic());
        QCOMPARE(Table(grid).mid(1), (QStringList{"IX (cz.)|1|1|1,00|0|0", "X|1|0|0,00|0|1", "XI|0|0|0,00|0|0", "XII|0|0|0,00|0|0",
                                                  "I|0|1|0,00|0|0", "II (cz.)|1|1|1,00|0|0", "III|0|0|0,00|0|0", "IV|0|0|0,00|0|0",
                                                  "V|0|0|0,00|0|0", "VI|0|0|0,00|0|0", "VII|0|0|0,00|0|0", "VIII|0|0|0,00|0|0",
                                                  "Razem|3|3|1,00|0|1"}));
        QVERIFY(t.BuildTermStatistics());
        QCOMPARE(Row(grid, 0).section('|', 10), QStringLiteral("09 (cz.)|10|02 (cz.)"));
        QCOMPARE(Row(grid, 3).section('|', 10), QStringLiteral("1|1|1"));   // Uczniowie: Bob, Ala, Cel
        QCOMPARE(boxes.count(), 0);
    }

    // A period longer than twelve months: each month is one calendar month. September is the period's
    // September of 2026, whole: its title names 2026, its days are headed by their day of the month and
    // its cells count none of September 2027, whose 1st counts in the year and in no month.
    void periodLongerThanTwelveMonths()
    {
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2026-09-01'), (%1, '2027-09-01'); "
                                          "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-09-01'), "
                                          "(%1, %2, '2027-09-01')")
                               .arg(QString::number(f.cel), QString::number(f.otherBook))));
        TestMessageBoxes boxes;
        CStatsData d;
        d.m_yearStart = QStringLiteral("2026-09-01");
        d.m_term2Start = QStringLiteral("2027-02-01");
        d.m_yearEnd = QStringLiteral("2027-09-01");
        QCOMPARE(d.ValidateDates(QStringLiteral("2027-01-10")), 0);
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.FillPeriodList(false);
        const QStringList entries = t.m_periodEntries;
        Select(t, "IX");
        const QString name = t.SelectedPeriodName();
        QVERIFY(t.BuildDaily());
        const QString days = Row(grid, 0).section('|', 4);
        const QString cel = Row(grid, 2);
        QVERIFY(t.BuildSynthetic());
        const QString september = Row(grid, 1);
        // "Razem" of the synthetic table counts the period's every day, as the year of the term table does:
        // the visits, the book loans, the reading-room visits and the periodical loans of the whole period.
        const QString razem = Row(grid, 13);
        const QString inPeriod = QStringLiteral(" BETWEEN '2026-09-01' AND '2027-09-01'");
        const QString periodTotals =
            f.db->scalar("SELECT (SELECT count(*) FROM uODW WHERE DT_ODW" + inPeriod + ") || '|' || "
                         "(SELECT count(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID WHERE z.ZAS_TYP = 0 AND s.DT_WYP" + inPeriod +
                         ") || '|' || (SELECT COALESCE(sum(GREATEST(COALESCE(ILOSC, 0), 0)), 0) FROM uODWCZ WHERE DT_ODW" + inPeriod +
                         ") || '|' || (SELECT count(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID WHERE z.ZAS_TYP = 1 AND s.DT_WYP" +
                         inPeriod + ")");
        QVERIFY(t.BuildTermStatistics());
        const QString total = Row(grid, grid.GetRowCount() - 1);
        QVERIFY(f.db->exec("DELETE FROM uODW WHERE DT_ODW IN ('2026-09-01', '2027-09-01'); "
                           "DELETE FROM uSTWYP WHERE DT_WYP IN ('2026-09-01', '2027-09-01')"));
        QCOMPARE(entries, (QStringList{"IX", "X", "II", "VI"}));
        QCOMPARE(name, QStringLiteral("IX 2026"));
        QCOMPARE(days, QStringLiteral("01|10|11"));
        QCOMPARE(cel, QStringLiteral("SP1 2b|1|1,00|2|1|0|0"));
        QCOMPARE(september, QStringLiteral("IX|4|5|1,67|5|0"));
        // The year's loans hold the 1st of September 2027 (11), the September column does not (5).
        QCOMPARE(total.section('|', 7, 7) + ' ' + total.section('|', 10, 10), QStringLiteral("11 5"));
        QCOMPARE(razem.section('|', 0, 0), QStringLiteral("Razem"));
        QCOMPARE(QStringList({razem.section('|', 1, 2), razem.section('|', 4, 5)}).join('|'), periodTotals);
        QCOMPARE(boxes.count(), 0);
    }

    // A statistic of one or two days: the terms start on its days (a term may be empty); the dates of
    // terms out of order or outside the period are still refused.
    void shortPeriods_data()
    {
        QTest::addColumn<QStringList>("dates"); // start, term 2, term 3, end
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("synthetic"); // September and "Razem"
        QTest::newRow("one day") << QStringList{"2026-09-10", "2026-09-10", "2026-09-10", "2026-09-10"} << 0 << 0
                                 << QStringList{"IX (cz.)|2|3|3,00|5|0", "Razem|2|3|3,00|5|0"};
        QTest::newRow("one day, trimesters") << QStringList{"2026-09-10", "2026-09-10", "2026-09-10", "2026-09-10"} << 1 << 0
                                             << QStringList{"IX (cz.)|2|3|3,00|5|0", "Razem|2|3|3,00|5|0"};
        QTest::newRow("two days") << QStringList{"2026-09-10", "2026-09-11", "2026-09-11", "2026-09-11"} << 0 << 0
                                  << QStringList{"IX (cz.)|3|4|2,00|5|0", "Razem|3|4|2,00|5|0"};
        QTest::newRow("term 2 before the start") << QStringList{"2026-09-10", "2026-09-09", "2026-09-11", "2026-09-11"} << 0 << 1
                                                 << QStringList();
        QTest::newRow("term 3 before term 2") << QStringList{"2026-09-10", "2026-09-11", "2026-09-10", "2026-09-11"} << 1 << 1
                                              << QStringList();
        QTest::newRow("end before the start") << QStringList{"2026-09-10", "2026-09-10", "2026-09-10", "2026-09-09"} << 0 << 1
                                              << QStringList();
    }
    void shortPeriods()
    {
        QFETCH(QStringList, dates);
        QFETCH(int, scheme);
        QFETCH(QStringList, synthetic);
        f.settings.m_nSchoolYearScheme = scheme;
        CStatsData d;
        d.m_yearStart = dates[0];
        d.m_term2Start = dates[1];
        d.m_term3Start = dates[2];
        d.m_yearEnd = dates[3];
        TestMessageBoxes boxes;
        QTEST(d.ValidateDates(dates[0]), "result");
        if (synthetic.isEmpty()) {
            QVERIFY(boxes.anyContains("Niepoprawne zakresy daty organizacji roku szkolnego"));
            return;
        }
        QCOMPARE(boxes.count(), 0);
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildSynthetic());
        QCOMPARE((QStringList{Row(grid, 1), Row(grid, 13)}), synthetic);
        // The term table: the year's sum is the period's, term I holds the days before term 2.
        QVERIFY(t.BuildTermStatistics());
        const int total = grid.GetRowCount() - 1;
        QCOMPARE(grid.GetText(0, total), QStringLiteral("Razem"));
        QCOMPARE(grid.GetInt(1, total), dates[1] == dates[0] ? 0 : 3);
        QCOMPARE(grid.GetInt(scheme == 0 ? 7 : 10, total), synthetic.first().section('|', 2, 2).toInt());
    }

    // The only reader of class 3c is no longer active (deleted, or his class left): the loans his class
    // made in the year still count, in a row of its own, in every table by classes and by levels.
    void inactiveClassKeepsItsLoans()
    {
        const int ewa = f.inactivePupil();
        QVERIFY(ewa > 0);
        TestMessageBoxes boxes;
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        t.m_groupEntries = QStringList{"Uczniowie", "Nauczyciele", "Wszyscy czytelnicy"};
        t.m_groupIndex = 2;
        QVERIFY(t.BuildReaderCounts());
        const QStringList all = Table(grid).mid(1);
        t.m_groupIndex = 0;
        QVERIFY(t.BuildReaderCounts());
        const QStringList pupils = Table(grid).mid(1);
        t.FillPeriodList(true);
        Select(t, "Rok");
        QVERIFY(t.BuildLevelAverages(false));
        const QStringList levels = Table(grid).mid(1, 3);
        t.FillPeriodList(false);
        Select(t, "IX");
        QVERIFY(t.BuildDaily());
        const QStringList daily = Table(grid).mid(1);
        QVERIFY(f.db->exec(QStringLiteral("DELETE FROM uSTWYP WHERE CZ_ID=%1; DELETE FROM uCZYTL WHERE ID=%1").arg(ewa)));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(all, (QStringList{"SP1 1a|2|1|3|5", "SP1 2b|1|0|1|2", "SP1 3c|0|0|1|2", "Nauczyciele|1|1|1|1", "Razem|4|2|6|10"}));
        QCOMPARE(pupils.value(2), QStringLiteral("SP1 3c|0|0|1|1|0|2|2|0"));
        QCOMPARE(pupils.value(3), QStringLiteral("Razem|3|1|5|4|1|9|7|2"));
        // Loans of readers no longer active count in their level too (Dan's in level 1).
        QCOMPARE(levels, (QStringList{"1|5|2,50", "2|2|2,00", "3|2|0,00"}));
        // The class rows of the daily table add up to its pupils' row.
        QCOMPARE(daily.value(2), QStringLiteral("SP1 3c|2|0,00|3|1|1"));
        QCOMPARE(daily.value(3).section(QLatin1Char('|'), 0, 1), QStringLiteral("Uczniowie|6"));
    }

    void headersOfTheTermTable()
    {
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildTermStatistics());
        QCOMPARE(Row(grid, 0), QStringLiteral("Klasa|S.I Suma|S.I Śr.|S.I Poz.|S.II Suma|S.II Śr.|S.II Poz.|R.S. Suma|"
                                              "R.S. Śr.|R.S. Poz.|09|10|02|06 (cz.)"));
        f.settings.m_nSchoolYearScheme = 1;
        CStatsData d3;
        CStatsTables t3(d3, grid);
        QVERIFY(t3.BuildTermStatistics());
        QCOMPARE(grid.GetText(13, 0), QStringLiteral("09"));
        QCOMPARE(grid.GetText(7, 0), QStringLiteral("S.III Suma"));
    }

    // Trimesters: every loan counts in the one term its day lies in and in the year; February, split
    // between the second and the third term, counts the loans of both parts.
    void termTableOfTrimesters()
    {
        f.settings.m_nSchoolYearScheme = 1;
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildTermStatistics());
        QCOMPARE(Table(grid).mid(1), (QStringList{
            "SP1 1a|5|2,50|1|0|0,00|2|0|0,00|2|5|2,50|1|4|1|0|0", "SP1 2b|0|0,00|2|1|1,00|1|1|1,00|1|2|2,00|2|0|0|2|0",
            "Uczniowie|5|1,67|- - - - -|1|0,33|- - - - -|1|0,33|- - - - -|7|2,33|- - - - -|4|1|2|0",
            "Nauczyciele|1|1,00|- - - - -|0|0,00|- - - - -|0|0,00|- - - - -|1|1,00|- - - - -|0|0|0|0",
            "Razem|6|1,50|- - - - -|1|0,25|- - - - -|1|0,25|- - - - -|8|2,00|- - - - -|4|1|2|0"}));
    }

    // Visits only from January on: the month columns still count January and February of the year after
    // the start, not of the year before it.
    void termTableMonthsWithoutAutumnVisits()
    {
        QVERIFY(f.db->exec(QStringLiteral("DELETE FROM uODW WHERE DT_ODW < '2027-01-01'; "
                                          "INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2027-01-31')").arg(f.teacher)));
        CStatsData d;
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildTermStatistics());
        const QStringList rows = Table(grid);
        QVERIFY(f.db->exec("DELETE FROM uODW") && f.addVisits());
        QCOMPARE(rows.value(0).section(QLatin1Char('|'), 10), QStringLiteral("01|02|06 (cz.)"));
        QCOMPARE(rows.value(2).section(QLatin1Char('|'), 10), QStringLiteral("0|2|0"));   // SP1 2b: 2027-02-01, 2027-02-22
        QCOMPARE(rows.value(4).section(QLatin1Char('|'), 10), QStringLiteral("1|0|0"));   // the teacher: 2027-01-31
    }

    // Periodical loans of descriptions of two kinds (one with a kind, one without): "Czasopisma" holds
    // both, each also under its description's kind.
    void periodicalsOfTwoKinds()
    {
        const int opis = f.db->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR, OPIS_RKS_ID) VALUES ('Lektura', "
                                                     "'Redakcja', %1) RETURNING OPIS_ID").arg(f.setBooks)).toInt();
        const int issue = f.db->scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ILOSC_RAZEM, "
                                                      "ZCZ_ILOSC_WYPOZ, ZCZ_SZEREG) VALUES (1, %1, 77, 1, 0, 1) RETURNING ZAS_ID")
                                           .arg(opis)).toInt();
        QVERIFY(issue > 0);
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-10-06'), "
                                          "(%1, %2, '2026-10-07')").arg(QString::number(f.bob), QString::number(issue))));
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.FillPeriodList(true);
        Select(t, "Rok");
        const bool built = t.BuildLoanStructure(CStatsTables::AllScope);
        const QStringList rows = Table(grid).mid(1);
        QVERIFY(f.db->exec(QStringLiteral("DELETE FROM uSTWYP WHERE WOL_ID=%1; DELETE FROM ZASOB WHERE ZAS_ID=%1; "
                                          "DELETE FROM OPIS WHERE OPIS_ID=%2").arg(QString::number(issue), QString::number(opis))));
        QVERIFY(built);
        QCOMPARE(rows, (QStringList{"lektury|6|46,2%", "Inne|4|30,8%", "Czasopisma|3|23,1%"}));
    }

    void chartsFollowTheGroupTables()
    {
        CStatsData d;
        QVERIFY(d.LoadVisitMonths());
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.FillPeriodList(true);
        Select(t, "Rok");
        QVERIFY(t.BuildLoanStructure(CStatsTables::AllScope));
        QCOMPARE(grid.GetChartData().GetCount(), 3);
        QCOMPARE(grid.GetChartData().GetTotal(), 9);
        // The tables over time leave the chart of the table before them.
        QVERIFY(t.BuildSynthetic());
        QCOMPARE(grid.GetChartData().GetCount(), 3);
    }

    // A count that fails is told from a count of none: the failure is kept, with the server's reason, for
    // the window to tell; the next table starts without it.
    void failedCountIsToldFromNone()
    {
        CStatsData d;
        QVERIFY(!d.ReadFailed());
        int n = 7;
        QVERIFY(d.GetSQLInt("SELECT COUNT(*) FROM uCZYTL WHERE 1=0", n));
        QCOMPARE(n, 0);
        QVERIFY(d.GetSQLInt("SELECT ID FROM uCZYTL WHERE 1=0", n));
        QCOMPARE(n, CStatsData::NoRow);
        QVERIFY(!d.ReadFailed());
        QVERIFY(!d.GetSQLInt("SELECT nothing FROM nowhere", n));
        QVERIFY(d.ReadFailed());
        QVERIFY2(d.ReadError().contains("nowhere"), qPrintable(d.ReadError()));
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        QVERIFY(t.BuildSynthetic());
        QVERIFY(!d.ReadFailed());
    }

    void dialogOffersTheKinds()
    {
        CStatsDlg::RepositoryPresent() = [] { return false; };
        {
            CStatsDlg dlg(nullptr);
            QCOMPARE(dlg.m_kindList->count(), 9);
            QVERIFY(dlg.m_ok->isEnabled());
            QVERIFY(!dlg.m_noMonths->isVisibleTo(&dlg));
            dlg.SelectKind(CStatsDlg::Quantities);
            QCOMPARE(dlg.m_groupList->currentText(), QStringLiteral("Wszyscy czytelnicy"));
            QVERIFY(!dlg.m_periodList->isVisibleTo(&dlg));
            dlg.SelectKind(CStatsDlg::Whole);
            QCOMPARE(dlg.m_periodList->count(), 7);
            QCOMPARE(dlg.m_subKindList->count(), 5);
            TestMessageBoxes boxes;
            // A table by reader groups charts its rows; the view list switches the grid's view.
            dlg.m_periodList->setCurrentIndex(dlg.m_periodList->findText("Rok"));
            dlg.m_subKindList->setCurrentIndex(2);
            dlg.OnOK();
            QCOMPARE(dlg.Grid()->m_Title, QStringLiteral("Struktura wypożyczeń - wszystkie szkoły w roku 2026-2027"));
            dlg.m_viewList->setCurrentIndex(2);
            dlg.OnViewChange();
            QCOMPARE(dlg.Grid()->GetViewMode(), int(CVEYStatGrid::PieView));
            QCOMPARE(dlg.Grid()->GetChartData().GetCount(), 3);
            dlg.SelectKind(CStatsDlg::Synthetic);
            QCOMPARE(dlg.Grid()->GetViewMode(), int(CVEYStatGrid::TableView));
            dlg.OnOK();
            QCOMPARE(dlg.Grid()->GetText(2, 13), QStringLiteral("7"));
            QVERIFY(dlg.m_export->isEnabled());
            // Changing only the day of a date leaves the period list (June keeps its visit of the 25th).
            dlg.SelectKind(CStatsDlg::Daily);
            QCOMPARE(dlg.m_periodList->count(), 4);
            dlg.m_dates[3]->setDate(QDate(2027, 6, 27));
            QCOMPARE(dlg.m_periodList->count(), 4);
            // Moving the year start to October drops September from the months.
            dlg.m_dates[0]->setDate(QDate(2026, 10, 1));
            QCOMPARE(dlg.m_periodList->count(), 3);
        }
        // Without classes only the synthetic, daily and term statistics are offered.
        QVERIFY(f.db->exec("UPDATE uCZYTL SET V=0"));
        CStatsDlg dlg(nullptr);
        QCOMPARE(dlg.m_kindList->count(), 3);
        QCOMPARE(dlg.m_kindList->itemText(2), QStringLiteral("Okresowa"));
        CStatsDlg::RepositoryPresent() = [] { return true; };
        CStatsDlg withRepo(nullptr);
        QCOMPARE(withRepo.m_kindList->count(), 5);
        QCOMPARE(withRepo.m_kindList->itemText(4), QStringLiteral("Ilościowa Repo"));
        CStatsDlg::RepositoryPresent() = [] { return false; };
        QVERIFY(f.db->exec(QStringLiteral("UPDATE uCZYTL SET V=1 WHERE ID<>%1").arg(f.dan)));
    }

    // A change of only the day of the start or of the end changes the months of the period (which had
    // visits, which are parts of months): the period list follows.
    void dayOfTheStartOrEndReloadsTheMonths()
    {
        TestMessageBoxes boxes;
        CStatsDlg dlg(nullptr);
        dlg.SelectKind(CStatsDlg::Daily);
        const auto entries = [&] {
            QStringList e;
            for (int i = 0; i < dlg.m_periodList->count(); ++i)
                e << dlg.m_periodList->itemText(i);
            return e.join(',');
        };
        QCOMPARE(entries(), QStringLiteral("IX,X,II,VI (cz.)"));
        // June's visit of the 25th falls outside.
        dlg.m_dates[3]->setDate(QDate(2027, 6, 24));
        QCOMPARE(entries(), QStringLiteral("IX,X,II"));
        dlg.m_dates[0]->setDate(QDate(2026, 9, 11));
        QCOMPARE(entries(), QStringLiteral("IX (cz.),X,II"));
        dlg.m_dates[0]->setDate(QDate(2026, 9, 12));
        QCOMPARE(entries(), QStringLiteral("X,II"));
        dlg.m_dates[3]->setDate(QDate(2027, 2, 28));
        QCOMPARE(entries(), QStringLiteral("X,II"));
        dlg.m_dates[3]->setDate(QDate(2027, 2, 27));
        QCOMPARE(entries(), QStringLiteral("X,II (cz.)"));
        QCOMPARE(boxes.count(), 0);
    }

    // The librarian moves the dates of the dialog to the school year before the settings' one: the month
    // columns, the months of the synthetic table and the names of the months follow that year, as the
    // terms and the year do. November 2025: one visit, two loans of Ala, 4 in the reading room.
    void figuresFollowTheDialogsDates()
    {
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2025-11-05'); "
                                          "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2025-11-05'), "
                                          "(%1, %3, '2025-11-05'); "
                                          "INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2025-11-05', 4)")
                               .arg(QString::number(f.ala), QString::number(f.setBook), QString::number(f.otherBook))));
        TestMessageBoxes boxes;
        QStringList synthetic, terms;
        QString averages, room;
        {
            CStatsDlg dlg(nullptr);
            dlg.m_dates[0]->setDate(QDate(2025, 9, 1));
            dlg.m_dates[1]->setDate(QDate(2026, 2, 1));
            dlg.m_dates[3]->setDate(QDate(2026, 6, 26));
            dlg.SelectKind(CStatsDlg::Synthetic);
            dlg.OnOK();
            synthetic = Table(*dlg.Grid());
            dlg.SelectKind(CStatsDlg::Term);
            dlg.OnOK();
            terms = Table(*dlg.Grid());
            dlg.SelectKind(CStatsDlg::Whole);
            dlg.m_periodList->setCurrentIndex(dlg.m_periodList->findText("XI"));
            dlg.m_subKindList->setCurrentIndex(1);
            dlg.OnOK();
            averages = dlg.Grid()->m_Title + '|' + Row(*dlg.Grid(), 1);
            dlg.m_subKindList->setCurrentIndex(4);
            dlg.OnOK();
            room = Table(*dlg.Grid()).mid(1).join('/');
        }
        QVERIFY(f.db->exec("DELETE FROM uODW WHERE DT_ODW < '2026-01-01'; DELETE FROM uSTWYP WHERE DT_WYP < '2026-01-01'; "
                           "DELETE FROM uODWCZ WHERE DT_ODW < '2026-01-01'"));
        QVERIFY2(!boxes.anyContains("Nie udało się"), qPrintable(boxes.texts().join('|')));
        const QStringList got{synthetic.value(1), synthetic.value(3), synthetic.value(13), terms.value(0).section('|', 10),
                              terms.value(1), averages, room};
        const QStringList expected{"IX|0|0|0,00|0|0", "XI|1|2|2,00|4|0", "Razem|1|2|2,00|4|0", "11",
                                   "SP1 1a|2|1,00|1|0|0,00|1|2|1,00|1|2",
                                   "Średnia wypożyczeń - wszystkie szkoły w XI 2025|SP1 1a|2|1,00", "2025-11-05|4/Suma|4"};
        QCOMPARE(got.join('\n'), expected.join('\n'));
    }

    // A period touching thirteen calendar months ("twelve months from 15 March"): the dialog says, beside
    // the figures, which days no month row holds (the second part of March) and where they count; the
    // daily average of "Razem" is the period's book loans per visit day of the whole period, those days too.
    void thirteenMonthsAreToldBesideTheFigures()
    {
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2026-03-20'), (%1, '2027-03-03'), "
                                          "(%1, '2027-03-05'); "
                                          "INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-03-20'), "
                                          "(%1, %2, '2027-03-03'), (%1, %2, '2027-03-05'), (%1, %2, '2027-03-05')")
                               .arg(QString::number(f.cel), QString::number(f.otherBook))));
        TestMessageBoxes boxes;
        QStringList synthetic;
        QString note, noteBefore;
        bool shown = false, shownBefore = true;
        {
            CStatsDlg dlg(nullptr);
            dlg.show();
            noteBefore = dlg.m_outsideMonths->text();
            shownBefore = dlg.m_outsideMonths->isVisible();
            dlg.m_dates[0]->setDate(QDate(2026, 3, 15));
            dlg.m_dates[1]->setDate(QDate(2026, 9, 1));
            dlg.m_dates[3]->setDate(QDate(2027, 3, 14));
            dlg.SelectKind(CStatsDlg::Synthetic);
            dlg.OnOK();
            synthetic = Table(*dlg.Grid());
            note = dlg.m_outsideMonths->text();
            shown = dlg.m_outsideMonths->isVisible();
        }
        const QString inPeriod = QStringLiteral(" BETWEEN '2026-03-15' AND '2027-03-14'");
        const QString average = f.db->scalar(
            "SELECT replace(to_char(round((SELECT count(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID WHERE z.ZAS_TYP = 0 "
            "AND s.DT_WYP" + inPeriod + ")::numeric / (SELECT count(DISTINCT DT_ODW) FROM uODW WHERE DT_ODW" + inPeriod +
            "), 2), 'FM999990.00'), '.', ',')");
        const int rowDays = f.db->scalar("SELECT count(DISTINCT DT_ODW) FROM uODW WHERE DT_ODW BETWEEN '2026-03-15' AND '2027-02-28'").toInt();
        const int allDays = f.db->scalar("SELECT count(DISTINCT DT_ODW) FROM uODW WHERE DT_ODW" + inPeriod).toInt();
        QVERIFY(f.db->exec("DELETE FROM uODW WHERE DT_ODW IN ('2026-03-20', '2027-03-03', '2027-03-05'); "
                           "DELETE FROM uSTWYP WHERE DT_WYP IN ('2026-03-20', '2027-03-03', '2027-03-05')"));
        QCOMPARE(boxes.count(), 0);
        // The school year of the settings is of twelve months: nothing to say.
        QVERIFY(!shownBefore);
        QCOMPARE(noteBefore, QString());
        QCOMPARE(synthetic.value(1), QStringLiteral("III (cz.)|1|1|1,00|0|0"));
        QCOMPARE(synthetic.value(12).section('|', 0, 0), QStringLiteral("II"));
        QCOMPARE(synthetic.value(13).section('|', 0, 0), QStringLiteral("Razem"));
        // Two visit days of March 2027 are in no row: an average over the rows' days would be another one.
        QCOMPARE(allDays, rowDays + 2);
        QCOMPARE(synthetic.value(13).section('|', 3, 3), average);
        QVERIFY(shown);
        QCOMPARE(note, QStringLiteral("Okres od 2026-03-15 do 2027-03-14 obejmuje trzynaście miesięcy kalendarzowych: dni od "
                                      "2027-03-01 do 2027-03-14 (druga część miesiąca III 2027) nie należą do żadnego wiersza "
                                      "ani kolumny miesiąca. Liczą się tylko w sumach całego okresu (\"Razem\", \"Rok\") i "
                                      "jego semestrów lub trymestrów, dlatego miesiące nie sumują się do tych sum."));
    }

    // Where the period's end falls decides the note: a period ending on the last day of its twelfth month
    // holds every day in a month row (no note); a thirteenth month of January names the next year's days.
    void thirteenthMonthNoteNamesItsDays_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("note");
        QTest::newRow("ends on the twelfth month's last day") << QDate(2026, 3, 15) << QDate(2027, 2, 28) << QString();
        QTest::newRow("ends on December 31") << QDate(2026, 1, 15) << QDate(2026, 12, 31) << QString();
        QTest::newRow("thirteenth month is January")
            << QDate(2026, 1, 15) << QDate(2027, 1, 14)
            << QStringLiteral("Okres od 2026-01-15 do 2027-01-14 obejmuje trzynaście miesięcy kalendarzowych: dni od "
                              "2027-01-01 do 2027-01-14 (druga część miesiąca I 2027) nie należą do żadnego wiersza "
                              "ani kolumny miesiąca. Liczą się tylko w sumach całego okresu (\"Razem\", \"Rok\") i "
                              "jego semestrów lub trymestrów, dlatego miesiące nie sumują się do tych sum.");
    }
    void thirteenthMonthNoteNamesItsDays()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, note);
        TestMessageBoxes boxes;
        CStatsDlg dlg(nullptr);
        dlg.show();
        dlg.m_dates[0]->setDate(start);
        dlg.m_dates[1]->setDate(QDate(2026, 9, 1));
        dlg.m_dates[3]->setDate(end);
        dlg.SelectKind(CStatsDlg::Synthetic);
        dlg.OnOK();
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('|')));
        QCOMPARE(dlg.m_outsideMonths->text(), note);
        QCOMPARE(dlg.m_outsideMonths->isVisible(), !note.isEmpty());
    }

    // The printout of a period touching thirteen calendar months says on its page, as the dialog does beside
    // the figures, which days no month row holds; a period of twelve months prints no such note.
    void thirteenMonthsAreToldOnThePrintout()
    {
        QVERIFY(f.db->exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '2026-03-20'), (%1, '2027-03-03')")
                               .arg(QString::number(f.cel))));
        QTemporaryDir dir;
        PrintTest::UsePdfPrinter();
        TestMessageBoxes boxes;
        const auto printed = [&](const QDate& start, const QDate& end, const QString& name) {
            CVEYPrinter printer;
            CStatsDlg dlg(&printer);
            dlg.m_dates[0]->setDate(start);
            dlg.m_dates[1]->setDate(QDate(2026, 9, 1));
            dlg.m_dates[3]->setDate(end);
            dlg.SelectKind(CStatsDlg::Synthetic);
            dlg.OnOK();
            if (!printer.PageSetup(true, false))
                return QString();
            dlg.PreparePrintout();
            const QString pdf = dir.filePath(name);
            PrintTest::PrintTo(pdf);
            const bool done = printer.PrintDoc();
            CVEYPrinter::SetPrintDialogHook({});
            return done ? PrintTest::PdfText(pdf, 1) : QString();
        };
        const QString longer = printed(QDate(2026, 3, 15), QDate(2027, 3, 14), QStringLiteral("long.pdf"));
        const QString twelve = printed(QDate(2026, 3, 1), QDate(2027, 2, 28), QStringLiteral("twelve.pdf"));
        QVERIFY(f.db->exec("DELETE FROM uODW WHERE DT_ODW IN ('2026-03-20', '2027-03-03')"));
        QVERIFY2(longer.contains(QRegularExpression("Razem")), qPrintable(longer));
        QVERIFY2(longer.contains(QRegularExpression("obejmuje\\s+trzynaście\\s+miesięcy\\s+kalendarzowych")) &&
                     longer.contains(QRegularExpression("dni\\s+od\\s+2027-03-01\\s+do\\s+2027-03-14")) &&
                     longer.contains(QRegularExpression("sumują\\s+się\\s+do\\s+tych\\s+sum\\.")),
                 qPrintable(longer));
        QVERIFY2(twelve.contains(QRegularExpression("Razem")), qPrintable(twelve));
        QVERIFY2(!twelve.contains(QStringLiteral("trzynaście")), qPrintable(twelve));
    }

    // The statistics printer outlives its window and also prints the global statistics with margins of
    // their own: the table's printout takes the margins saved when it is made.
    void printoutTakesTheSavedMargins()
    {
        QTemporaryDir dir;
        VeyApp().SetProfilePath(dir.filePath("VEYLumetra.ini"));
        PrintTest::UsePdfPrinter();
        CVEYPrinter printer;
        CStatsDlg dlg(&printer);
        dlg.SelectKind(CStatsDlg::Synthetic);
        TestMessageBoxes boxes;
        dlg.OnOK();
        for (const char* side : {"left", "top", "right", "bottom"})
            VeyApp().WriteProfileInt("Margins", side, 250);
        printer.m_Margins = CVEYPrintRect(150, 100, 100, 100);
        dlg.PreparePrintout();
        QCOMPARE(printer.m_Margins, CVEYPrintRect(250, 250, 250, 250));
        VeyApp().SetProfilePath(QString());
    }

    void printsAndExportsTheTable()
    {
        QTemporaryDir dir;
        PrintTest::UsePdfPrinter();
        CVEYPrinter printer;
        CStatsDlg dlg(&printer);
        dlg.SelectKind(CStatsDlg::Synthetic);
        TestMessageBoxes boxes;
        dlg.OnOK();
        QCOMPARE(dlg.m_print->isEnabled(), printer.IsPrinterSelected());
        QVERIFY(printer.PageSetup(true, false));
        dlg.PreparePrintout();
        const QString pdf = dir.filePath("stat.pdf");
        PrintTest::PrintTo(pdf);
        QVERIFY(printer.PrintDoc());
        CVEYPrinter::SetPrintDialogHook({});
        const QString text = PrintTest::PdfText(pdf, 1);
        QVERIFY2(text.contains("Statystyka syntetyczna"), qPrintable(text));
        QVERIFY(text.contains(QRegularExpression("Razem\\s+6\\s+7\\s+1,40\\s+5\\s+1")));
        // The spreadsheet export writes the table's cells.
        const QString xlsx = dir.filePath("stat.xlsx");
        QVERIFY(COfficeExport::WriteXlsx(xlsx, COfficeExport::GridCells(*dlg.Grid())));
        const QByteArray strings = PrintTest::ZipEntry(xlsx, "xl/sharedStrings.xml");
        QVERIFY(strings.contains("Średnia dzienna"));
        QVERIFY(strings.contains("Razem"));
    }

    void noVisitsNoComputing()
    {
        QVERIFY(f.db->exec("DELETE FROM uODW"));
        CStatsDlg::RepositoryPresent() = [] { return false; };
        CStatsDlg dlg(nullptr);
        QVERIFY(!dlg.m_ok->isEnabled());
        QVERIFY(!dlg.m_print->isEnabled());
        QVERIFY(!dlg.m_export->isEnabled());
        // The dialog says why and where the school year is set.
        QVERIFY(dlg.m_noMonths->isVisibleTo(&dlg));
        const QString why = dlg.m_noMonths->text();
        QVERIFY2(why.startsWith("Brak odwiedzin w bibliotece w roku szkolnym od " + dlg.m_dates[0]->date().toString("yyyy-MM-dd") + " do ") &&
                     why.contains("Inne › Ustawienia...") && why.contains("\"Organizacja roku szkolnego\""),
                 qPrintable(why));
        // With visits in the year chosen in the dialog, the note goes and the statistics can be computed.
        QVERIFY(f.addVisits());
        dlg.m_dates[0]->setDate(QDate(2026, 10, 1));
        QVERIFY(dlg.m_ok->isEnabled());
        QVERIFY(!dlg.m_noMonths->isVisibleTo(&dlg));
    }

    // A table whose statement the server refuses (its table held by another session) is not shown: no
    // empty or partial table, no -2147483648 in a cell, nothing left to print or export, and the
    // librarian is told. Run in the dialog the menu command opens; each table is computed once first.
    void unreadTableIsNotShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("table");
        const QString loans = QStringLiteral("uSTWYP");
        QTest::newRow("synthetic") << int(CStatsDlg::Synthetic) << -1 << "" << loans;
        QTest::newRow("daily") << int(CStatsDlg::Daily) << -1 << "IX" << loans;
        QTest::newRow("daily readers") << int(CStatsDlg::DailyReaders) << -1 << "IX" << loans;
        QTest::newRow("terms") << int(CStatsDlg::Term) << -1 << "" << loans;
        QTest::newRow("class structure") << int(CStatsDlg::Class) << 0 << "Rok" << loans;
        QTest::newRow("class readers") << int(CStatsDlg::Class) << 1 << "Rok" << loans;
        QTest::newRow("class best") << int(CStatsDlg::Class) << 2 << "Rok" << loans;
        QTest::newRow("level structure") << int(CStatsDlg::Level) << 0 << "Rok" << loans;
        QTest::newRow("level best") << int(CStatsDlg::Level) << 1 << "Rok" << loans;
        QTest::newRow("school levels") << int(CStatsDlg::School) << 0 << "Rok" << loans;
        QTest::newRow("school classes") << int(CStatsDlg::School) << 1 << "Rok" << loans;
        QTest::newRow("school structure") << int(CStatsDlg::School) << 2 << "Rok" << loans;
        QTest::newRow("school best") << int(CStatsDlg::School) << 3 << "Rok" << loans;
        QTest::newRow("whole levels") << int(CStatsDlg::Whole) << 0 << "Rok" << loans;
        QTest::newRow("whole classes") << int(CStatsDlg::Whole) << 1 << "Rok" << loans;
        QTest::newRow("reading room") << int(CStatsDlg::Whole) << 4 << "Rok" << "uODWCZ";
        QTest::newRow("quantities") << int(CStatsDlg::Quantities) << -1 << "" << loans;
        QTest::newRow("synthetic for the repository") << int(CStatsDlg::SyntheticRepo) << -1 << "" << loans;
        QTest::newRow("quantities for the repository") << int(CStatsDlg::QuantityRepo) << -1 << "" << loans;
    }

    void unreadTableIsNotShown()
    {
        QFETCH(int, kind);
        QFETCH(int, sub);
        QFETCH(QString, period);
        QFETCH(QString, table);
        CStatsDlg::RepositoryPresent() = [] { return true; };
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        TestMessageBoxes boxes;
        bool ran = false, shownBefore = false, exportBefore = false, exportAfter = true, repoAfter = true;
        QStringList after;
        QString title;
        QTimer::singleShot(0, [&] {
            CStatsDlg* dlg = f.uds->m_statsDlg;
            if (!dlg)
                return;
            ran = true;
            dlg->SelectKind(CStatsDlg::Kind(kind));
            if (sub >= 0)
                dlg->m_subKindList->setCurrentIndex(sub);
            if (!period.isEmpty())
                dlg->m_periodList->setCurrentIndex(dlg->m_periodList->findText(period));
            dlg->m_ok->click();
            shownBefore = dlg->Grid()->GetRowCount() > 1 && !dlg->Grid()->m_Title.isEmpty();
            exportBefore = dlg->m_export->isEnabled() || dlg->m_exportRepo->isEnabled();
            {
                LockWait::Holder holder(f.db->name(), table);
                if (holder.ok())
                    dlg->m_ok->click();
            }
            for (int r = 0; r < dlg->Grid()->GetRowCount(); ++r)
                after.append(Row(*dlg->Grid(), r));
            title = dlg->Grid()->m_Title;
            exportAfter = dlg->m_export->isEnabled() || dlg->m_print->isEnabled();
            repoAfter = dlg->m_exportRepo->isVisibleTo(dlg) && dlg->m_exportRepo->isEnabled();
            dlg->reject();
        });
        f.uds->ShowStatistics();
        CStatsDlg::RepositoryPresent() = [] { return false; };
        QVERIFY(ran);
        QVERIFY(shownBefore);
        QVERIFY(exportBefore);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać danych statystyki."), qPrintable(boxes.texts().join('|')));
        QVERIFY2(!after.join('|').contains("-2147483648"), qPrintable(after.join('\n')));
        QVERIFY2(after.join(QString()).remove('|').isEmpty(), qPrintable(after.join('\n')));
        QCOMPARE(title, QString());
        QVERIFY(!exportAfter);
        QVERIFY(!repoAfter);
    }

    // The lists the dialog starts from (classes, pupils and teachers, months with visits) that cannot be
    // read: the dialog does not open with short lists or without months, it says why; a month list that
    // cannot be read after a date change is not shown as a year without visits.
    void unreadListsDoNotOpenTheStatistics_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("readers") << "uCZYTL";
        QTest::newRow("visits") << "uODW";
    }

    void unreadListsDoNotOpenTheStatistics()
    {
        QFETCH(QString, table);
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        TestMessageBoxes boxes;
        bool opened = false;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            if (CStatsDlg* dlg = f.uds->m_statsDlg) {
                opened = dlg->isVisible();
                dlg->reject();
            }
        });
        {
            LockWait::Holder holder(f.db->name(), table);
            QVERIFY(holder.ok());
            f.uds->ShowStatistics();
        }
        QCoreApplication::processEvents();
        QVERIFY(!opened);
        QCOMPARE(boxes.texts().filter("Nie udało się odczytać danych statystyki.").size(), 1);
    }

    void unreadMonthsAfterADateChange()
    {
        QVERIFY(LockWait::Holder::RefuseAfter(&VeyApp().m_mainConnection));
        TestMessageBoxes boxes;
        bool ran = false, okAfter = true;
        int periodsAfter = -1;
        QTimer::singleShot(0, [&] {
            CStatsDlg* dlg = f.uds->m_statsDlg;
            if (!dlg)
                return;
            ran = true;
            dlg->SelectKind(CStatsDlg::Daily);
            {
                LockWait::Holder holder(f.db->name(), "uODW");
                if (holder.ok())
                    dlg->m_dates[0]->setDate(QDate(2026, 10, 1));
            }
            okAfter = dlg->m_ok->isEnabled();
            periodsAfter = dlg->m_periodList->count();
            dlg->reject();
        });
        f.uds->ShowStatistics();
        QVERIFY(ran);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać danych statystyki."), qPrintable(boxes.texts().join('|')));
        QVERIFY(!okAfter);
        QCOMPARE(periodsAfter, 0);
    }
};

QTEST_MAIN(TestStats)
#include "tst_stats.moc"
