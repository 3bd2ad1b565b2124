// The statistics tables that compare groups of readers within one period: loan structure by book kind,
// averages per level and per class, the best readers, a class's readers and the quantity tables.
#include "CStatsTables.h"

#include "CStatsData.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "ui/CVEYStatGrid.h"

#include <QHash>

namespace {

// Supplies the aliases s (loan), c (reader) and z (volume) that the conditions below refer to. The
// spaces at both ends let it be pasted between a select list and the next clause. Being inner
// joins, they drop a loan whose reader or volume is not found.
const QString kLoans = QStringLiteral(" FROM uSTWYP s JOIN uCZYTL c ON c.ID=s.CZ_ID JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID ");
} // namespace

// Counts the loans of the chosen scope and period per kind of book. The grid is sized only after
// the query has succeeded, since the number of rows depends on which kinds occur; a failed read
// leaves through Finish() before Start().
bool CStatsTables::BuildLoanStructure(int scope)
{
    Begin();
    m_data.ResetYear();
    const QString period = SelectedPeriodCondition();
    const QString name = SelectedPeriodName();
    const QString where = QStringLiteral("WHERE ") + ScopeCondition(scope) + period + BooksOnly();
    // One statement: the loans of each kind, of descriptions without a kind, and of periodicals. The table
    // is defined so: a periodical loan counts under its description's kind (or "Inne") and again under
    // "Czasopisma", so with periodicals the rows may add up to more than the loans of the period, and
    // each row's share is of that sum. The loans are read once and counted per kind number (part 1: a
    // description without a kind); only those few counts are named by their kind's text.
    QList<QStringList> parts;
    if (!m_data.Read(QStringLiteral("SELECT CASE WHEN x.k IS NULL THEN 1 ELSE 0 END, r.RKS_TEKST::text, SUM(x.n), SUM(x.p) "
                                    "FROM (SELECT o.OPIS_RKS_ID AS k, COUNT(*) AS n, COUNT(*) FILTER (WHERE z.ZAS_TYP=1) AS p%1"
                                    "JOIN OPIS o ON o.OPIS_ID=z.ZAS_OPIS_ID %2 GROUP BY 1) x "
                                    "LEFT JOIN RODZ_KS r ON r.RKS_ID=x.k GROUP BY 1, r.RKS_TEKST ORDER BY 1, 3 DESC, 2")
                         .arg(kLoans, where),
                     parts))
        return Finish();
    QList<QStringList> kinds;
    int other = 0, periodicals = 0;
    for (const QStringList& p : parts) {
        // Part 0 rows arrive with the largest count first and keep that order. The periodicals
        // count is added up over both parts, because a periodical may or may not have a kind.
        if (p.value(0) == QLatin1String("0"))
            kinds.append({p.value(1), p.value(2)});
        else if (p.value(0) == QLatin1String("1"))
            other += p.value(2).toInt();
        periodicals += p.value(3).toInt();
    }
    if (m_noPeriodicals)
        periodicals = 0;
    // The named kinds come first, then "Inne", then "Czasopisma"; the last two are left out when
    // their count is 0. For example, 10 loans of one kind, 2 of them periodicals, give rows of 10
    // and 2, and the shares are taken of 12.
    QList<QPair<QString, int>> rows;
    for (const QStringList& r : kinds)
        rows.append({r.value(0), r.value(1).toInt()});
    if (other != 0)
        rows.append({QStringLiteral("Inne"), other});
    if (!m_noPeriodicals && periodicals != 0)
        rows.append({QStringLiteral("Czasopisma"), periodicals});
    const int n = int(rows.size());
    Start(3, n + 1);
    Column(0, QStringLiteral("Rodzaj"), 250, 2);
    Column(1, QStringLiteral("Ilość"), 60);
    Column(2, QStringLiteral("%"), 60);
    for (int r = 0; r < n; ++r) {
        m_grid.Set(0, r + 1, rows.at(r).first);
        m_grid.SetInt(1, r + 1, rows.at(r).second);
    }
    // With no loans, rows 1 to n would be an empty range, so the percentages are skipped and the
    // chart is given a last row of 0.
    if (n > 0) {
        m_grid.PercentColumn(1, 2, 1, n);
        m_grid.SetChartData(1, n, 1, true);
    } else
        m_grid.SetChartData(1, 0, 1, true);
    QString title;
    // The scope decides which selector is named in the title. The school is added only when one is
    // set, and the period name is appended to every variant afterwards.
    switch (scope) {
    case ClassScope: title = QStringLiteral("Struktura wypożyczeń klasy '") + m_classKey + QLatin1Char('\''); break;
    case LevelScope:
        title = QStringLiteral("Struktura wypożyczeń poziomu '") + m_level + QLatin1Char('\'');
        if (!m_school.isEmpty())
            title += QStringLiteral(" w szkole ") + m_school;
        break;
    case SchoolScope:
        title = QStringLiteral("Struktura wypożyczeń");
        if (!m_school.isEmpty())
            title += QStringLiteral(" w szkole ") + m_school;
        break;
    default: title = QStringLiteral("Struktura wypożyczeń - wszystkie szkoły"); break;
    }
    m_grid.m_Title = title + QStringLiteral(" w ") + name;
    return Finish();
}

// Gives loans per active reader for the levels 1 to 8, a level being the first character of the
// class name, so "3b" counts under 3. bySchool limits both the loans and the readers to the chosen
// school.
bool CStatsTables::BuildLevelAverages(bool bySchool)
{
    // Without a valid period entry it returns true before Begin(), so the grid is not touched and
    // no failure is reported.
    if (m_periodIndex < 0 || m_periodIndex >= m_periodEntries.size())
        return true;
    Begin();
    const QString school = bySchool ? QStringLiteral(" AND ") + CStatsData::SchoolSql(m_school) : QString();
    QList<QStringList> rows;
    QHash<QString, int> loans, readers;
    m_data.ResetYear();
    // One statement: the loans of each level (whoever made them) beside the number of its active readers.
    if (!m_data.Read(QStringLiteral("SELECT COALESCE(l.k, r.k), COALESCE(l.n, 0), COALESCE(r.n, 0) FROM "
                                                     "(SELECT substr(c.KLASA::text,1,1) AS k, COUNT(*) AS n%1WHERE "
                                                     "c.KLASA::text ~ '^[1-8]'%2%3%4 GROUP BY 1) l FULL JOIN (SELECT "
                                                     "substr(c.KLASA::text,1,1) AS k, COUNT(*) AS n FROM uCZYTL c WHERE c.V=1 AND "
                                                     "c.KLASA::text ~ '^[1-8]'%2 GROUP BY 1) r ON r.k = l.k")
                         .arg(kLoans, school, SelectedPeriodCondition(), BooksOnly()), rows))
        return Finish();
    for (const QStringList& r : rows) {
        loans[r.value(0)] = r.value(1).toInt();
        readers[r.value(0)] = r.value(2).toInt();
    }
    const QString name = SelectedPeriodName();
    // The table has a header and eight levels whatever the query returned, so its size is fixed.
    Start(3, 9);
    Column(0, QStringLiteral("Poziom"), 80, 2);
    Column(1, QStringLiteral("Ilość"), 60);
    Column(2, QStringLiteral("Śr."), 60);
    Range(8);
    for (int level = 1; level <= 8; ++level) {
        const QString key = QString::number(level);
        // A level absent from the result has no entry in the hash, and value() then gives 0.
        const int count = loans.value(key);
        m_grid.Set(0, level, key);
        m_grid.SetInt(1, level, count);
        // 30 loans in a level with 12 active readers make an average of 2.5. Loans of readers no
        // longer active count in the 30 but those readers are not in the 12.
        m_grid.Set(2, level, RatioText(count, readers.value(key)));
        Step();
    }
    m_grid.SetChartData(1, 8, 1, true);
    QString title = QStringLiteral("Średnia wypożyczeń poziomów klas");
    if (!bySchool)
        title += QStringLiteral(" - wszystkie szkoły");
    else if (!m_school.isEmpty())
        title += QStringLiteral(" w szkole ") + m_school;
    m_grid.m_Title = title + QStringLiteral(" w ") + name;
    return Finish();
}

// Gives loans per active reader for each class, largest number of loans first. Unlike the level
// table, its rows come from the loans, so a class with no loans in the period does not appear.
bool CStatsTables::BuildClassAverages(bool bySchool)
{
    Begin();
    const QString school = bySchool ? QStringLiteral(" AND ") + CStatsData::SchoolSql(m_school) : QString();
    // Across the schools the rows are the pupils' class keys and the teachers, one group " N" whatever school
    // mark a teacher carries, as every other table counts them.
    const QString group = bySchool ? QStringLiteral("COALESCE(c.KLASA,'')")
                                   : QStringLiteral("CASE WHEN %1 THEN ' %2'::citext ELSE %3 END")
                                         .arg(ReaderGroups::TeacherSql(QStringLiteral("c")), ReaderGroups::TeacherClass(),
                                              CStatsData::ClassKeySql(QStringLiteral("c")));
    QList<QStringList> rows;
    m_data.ResetYear();
    // One statement: the loans of each group beside the number of its active readers.
    if (!m_data.Read(QStringLiteral("SELECT g.k::text, g.n, COALESCE(a.r,0) FROM (SELECT %1 AS k, COUNT(*) AS n%2"
                                "WHERE 1=1%3%4%5 GROUP BY 1) g LEFT JOIN (SELECT %1 AS k, COUNT(*) AS r FROM uCZYTL c WHERE c.V=1%3 "
                                "GROUP BY 1) a ON a.k=g.k ORDER BY g.n DESC, g.k")
                         .arg(group, kLoans, school, SelectedPeriodCondition(), BooksOnly()),
                     rows))
        return Finish();
    const QString name = SelectedPeriodName();
    const int n = int(rows.size());
    // One row is added for the header; with no groups the header is all that remains and the loop
    // does not run.
    Start(3, n + 1);
    Column(0, QStringLiteral("Rodzaj"), 160, 2);
    Column(1, QStringLiteral("Ilość"), 60);
    Column(2, QStringLiteral("Śr."), 60);
    for (int r = 0; r < n; ++r) {
        m_grid.Set(0, r + 1, rows.at(r).value(0));
        m_grid.SetInt(1, r + 1, rows.at(r).value(1).toInt());
        m_grid.Set(2, r + 1, RatioText(rows.at(r).value(1).toInt(), rows.at(r).value(2).toInt()));
    }
    m_grid.SetChartData(1, n, 1, true);
    QString title = QStringLiteral("Średnia wypożyczeń");
    if (!bySchool)
        title += QStringLiteral(" - wszystkie szkoły");
    else if (!m_school.isEmpty())
        title += QStringLiteral(" w szkole ") + m_school;
    m_grid.m_Title = title + QStringLiteral(" w ") + name;
    return Finish();
}

// Lists at most ten active pupils with the most loans in the scope and period. Teachers are left
// out by the PupilSql condition.
bool CStatsTables::BuildBestReaders(int scope)
{
    Begin();
    const QString key = CStatsData::ClassKeySql(QStringLiteral("c"));
    QList<QStringList> rows;
    m_data.ResetYear();
    // Ties are ordered by name, which also decides who takes the tenth place when several pupils
    // have the same count. The inner joins in kLoans mean a pupil without loans in the period is
    // not listed, so there may be fewer than ten rows.
    if (!m_data.Read(QStringLiteral("SELECT c.NAZIM::text, %1::text, COUNT(*)%2WHERE c.V=1 AND %6 AND %3%4%5 "
                                "GROUP BY c.NAZIM, %1 ORDER BY 3 DESC, 1 LIMIT 10")
                         .arg(key, kLoans, ScopeCondition(scope), SelectedPeriodCondition(), BooksOnly(),
                              ReaderGroups::PupilSql(QStringLiteral("c"))),
                     rows))
        return Finish();
    const QString name = SelectedPeriodName();
    const int n = int(rows.size());
    Start(2, n + 1);
    QString head = QStringLiteral("Nazwisko");
    // In class scope every row belongs to the class named in the title, so the heading and the
    // labels carry the name alone. In the other scopes the class key follows the name, and the
    // heading mentions the school when there are several.
    if (scope != ClassScope) {
        if (m_data.m_groupOfSchools)
            head += QStringLiteral(", szkoła");
        head += QStringLiteral(", klasa");
    }
    Column(0, head, 200, 0);
    Column(1, QStringLiteral("Ilość"), 50);
    for (int r = 0; r < n; ++r) {
        QString label = rows.at(r).value(0);
        if (scope != ClassScope)
            label += QStringLiteral(", ") + rows.at(r).value(1);
        m_grid.Set(0, r + 1, label);
        m_grid.SetInt(1, r + 1, rows.at(r).value(2).toInt());
    }
    m_grid.SetChartData(1, n, 1, true);
    QString title;
    // The level title names the school only in a group of schools, while the school title names it
    // whenever one is set.
    switch (scope) {
    case ClassScope: title = QStringLiteral("Najlepsi czytelnicy w klasie '") + m_classKey + QLatin1Char('\''); break;
    case LevelScope:
        title = QStringLiteral("Najlepsi czytelnicy poziomu '") + m_level + QLatin1Char('\'');
        if (m_data.m_groupOfSchools && !m_school.isEmpty())
            title += QStringLiteral(" szkoły ") + m_school;
        break;
    case SchoolScope:
        title = QStringLiteral("Najlepsi czytelnicy");
        if (!m_school.isEmpty())
            title += QStringLiteral(" w szkole ") + m_school;
        break;
    default: title = QStringLiteral("Najlepsi czytelnicy - wszystkie szkoły"); break;
    }
    m_grid.m_Title = title + QStringLiteral(" w ") + name;
    return Finish();
}

// Lists every active reader of the class, including those who have never borrowed, with all their
// loans beside those of the period. A reader with 7 loans, 2 of them in the period, shows 7 and 2.
bool CStatsTables::BuildClassReaderList()
{
    Begin();
    QList<QStringList> rows;
    m_data.ResetYear();
    // This condition goes into the ON clause of the inner join, not into WHERE, where it would
    // remove readers who have no matching loan.
    const QString books = m_noPeriodicals ? QStringLiteral(" AND z.ZAS_TYP=0") : QString();
    // One pass over the class's loans: all of them and those of the period, per reader.
    if (!m_data.Read(QStringLiteral("SELECT c.NAZIM::text, COUNT(s.CZ_ID), COUNT(s.CZ_ID) FILTER (WHERE TRUE%2) "
                                    "FROM uCZYTL c LEFT JOIN (uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID%1) ON s.CZ_ID=c.ID "
                                    "WHERE c.V=1 AND %3=%4 GROUP BY c.ID, c.NAZIM ORDER BY c.NAZIM, c.ID")
                         .arg(books, SelectedPeriodCondition(), CStatsData::ClassKeySql(QStringLiteral("c")),
                              Sql::QuoteLiteral(m_classKey)),
                     rows))
        return Finish();
    const int n = int(rows.size());
    Start(3, n + 1);
    Column(0, QStringLiteral("Nazwisko"), 200, 0);
    Column(1, QStringLiteral("Wszystkich wypożyczeń"), 180);
    Column(2, QStringLiteral("Wypożyczeń"), 120);
    Range(n);
    for (int r = 0; r < n; ++r) {
        m_grid.Set(0, r + 1, rows.at(r).value(0));
        m_grid.SetInt(1, r + 1, rows.at(r).value(1).toInt());
        m_grid.SetInt(2, r + 1, rows.at(r).value(2).toInt());
        Step();
    }
    m_grid.SetChartData(1, n, 1, true);
    m_grid.m_Title = QStringLiteral("Czytelnicy w klasie '") + m_classKey + QStringLiteral("' w ") + SelectedPeriodName();
    return Finish();
}

// Builds one of three tables, depending on the chosen group entry: the teachers in a single row,
// all classes with teachers and a total, or the pupils' classes with a pair of columns for the
// year and each term. The queries are shared, and each branch then lays out its own grid. An index
// outside the list returns true without touching the grid.
bool CStatsTables::BuildReaderCounts()
{
    const int entries = int(m_groupEntries.size());
    if (m_groupIndex < 0 || m_groupIndex >= entries)
        return true;
    Begin();
    // The meaning of an entry depends on its place: the last is all readers and the one before it
    // the teachers. With four entries, index 3 is all, 2 the teachers, and 0 and 1 are pupils.
    const bool all = m_groupIndex == entries - 1;
    const bool teachers = m_groupIndex == entries - 2;
    const int T = m_data.m_twoTerms ? 2 : 3;
    const QString today = m_today ? m_today() : DateFromToday(0);
    m_data.ResetYear();
    // The counts here are read through m_data and not with BooksOnly(), so the choice about
    // periodicals has to be passed on before the query runs.
    m_data.m_includePeriodicals = m_noPeriodicals ? 0 : 1;

    // The loans and borrowing readers of the year and each term, and the loans now: one statement.
    const int periods = (all || teachers) ? 1 : T + 1;
    QList<QPair<QString, QString>> ranges;
    for (int p = 0; p < periods; ++p) {
        QString from, to;
        m_data.PeriodRange(p, from, to);
        ranges.append({from, to});
    }
    QList<QHash<QString, int>> loans, readers;
    QHash<QString, int> now;
    // The classes of the table: all of them, or those of the chosen school. A pupil belongs to a school by
    // his own school mark (a class key of another school may begin with this one's name), and a class of
    // the school counts its pupils of that school alone.
    const QString entry = m_groupEntries.at(m_groupIndex);
    // "Uczniowie" stands for the pupils without a choice of school, so it must not be taken for a
    // school's name. The condition then stays empty and nothing is restricted.
    const bool oneSchool = !all && !teachers && entry != QStringLiteral("Uczniowie");
    const QString school = oneSchool ? entry : QString();
    const QString schoolReaders = oneSchool ? CStatsData::SchoolSql(school) : QString();
    // Both calls get the same school condition, so that the class list and the counts looked up by
    // class describe the same pupils. If the first fails, the second is not run.
    if (!m_data.LoansReadersAndNow(ranges, loans, readers, now, schoolReaders) || !m_data.LoadTableClasses(schoolReaders))
        return Finish();
    const int n = int(m_data.m_tableClasses.size());

    // The teachers are one group, so their figures are looked up under a single key and the table
    // has just a header and one row.
    if (teachers) {
        Start(5, 2);
        Column(0, QString(), 120, 2);
        Column(1, QStringLiteral("Nauczycieli obecnie"), 150);
        Column(2, QStringLiteral("Wypożyczeń obecnie"), 150);
        Column(3, QStringLiteral("Czytelników w roku"), 160);
        Column(4, QStringLiteral("Wypożyczeń w roku"), 160);
        const QString k = CStatsData::TeachersKey();
        m_grid.Set(0, 1, QStringLiteral("Nauczyciele"));
        m_grid.SetInt(1, 1, m_data.m_teachers);
        m_grid.SetInt(2, 1, now.value(k));
        m_grid.SetInt(3, 1, readers[0].value(k));
        m_grid.SetInt(4, 1, loans[0].value(k));
        m_grid.m_Title = QStringLiteral("Liczba nauczycieli i aktualnie wypożyczonych woluminów dnia ") + today;
        return Finish();
    }

    if (all) {
        // The rows are the header, n classes, the teachers and the total, with four figures after
        // the label. ExportQuantityStatistics reads the grid by exactly these positions, so a
        // change of order or columns here must be made there too.
        Start(5, n + 3);
        Column(0, QStringLiteral("Klasa"), 120, 2);
        Column(1, QStringLiteral("Uczniów/Nauczycieli obecnie"), 200);
        Column(2, QStringLiteral("Wypożyczeń obecnie"), 150);
        Column(3, QStringLiteral("Czytelników w roku"), 160);
        Column(4, QStringLiteral("Wypożyczeń w roku"), 160);
        Range(n);
        // The label shown and the key looked up are separate, because the counts are stored under
        // folded class names while the table shows the names as they are. A class without loans
        // has no entry and gets 0.
        const auto row = [&](int r, const QString& label, int size, const QString& key) {
            m_grid.Set(0, r, label);
            m_grid.SetInt(1, r, size);
            m_grid.SetInt(2, r, now.value(key));
            m_grid.SetInt(3, r, readers[0].value(key));
            m_grid.SetInt(4, r, loans[0].value(key));
        };
        for (int c = 0; c < n; ++c) {
            row(c + 1, m_data.m_tableClasses.at(c), m_data.m_tableClassSizes.value(c), CStatsData::Fold(m_data.m_tableClasses.at(c)));
            Step();
        }
        row(n + 1, QStringLiteral("Nauczyciele"), m_data.m_teachers, CStatsData::TeachersKey());
        m_grid.Set(0, n + 2, QStringLiteral("Razem"));
        // The sum takes in the teachers' row. With 20 classes, rows 1 to 21 are added up into row
        // 22, and the chart below stops at 21 so that the total is not drawn beside its own parts.
        m_grid.SumColumns(1, 4, 1, n + 1, n + 2);
        m_grid.SetChartData(1, n + 1, 1, true);
        m_grid.m_Title = QStringLiteral("Liczba czytelników i aktualnie wypożyczonych woluminów dnia ") + today;
        return Finish();
    }

    // After three fixed columns come the readers and then the loans, each for the year and every
    // term. Two terms give 9 columns, with readers in 3 to 5 and loans in 6 to 8; three terms give
    // 11, with readers in 3 to 6 and loans in 7 to 10.
    const int columns = 3 + 2 * (T + 1);
    Start(columns, n + 2);
    Column(0, QStringLiteral("Klasa"), 120, 2);
    Column(1, QStringLiteral("Uczniów obecnie"), 150);
    Column(2, QStringLiteral("Wypożyczeń obecnie"), 150);
    // The order must match the periods in ranges, because the same p picks the heading, the column
    // and the result.
    static const char* const terms[] = {"w roku", "w I sem.", "w II sem.", "w III sem."};
    for (int p = 0; p <= T; ++p) {
        Column(3 + p, QStringLiteral("Czytelników ") + QLatin1String(terms[p]), 160);
        // The loans start after the T + 1 reader columns, hence 4 + T; the filling loop below uses
        // the same offsets.
        Column(4 + T + p, QStringLiteral("Wypożyczeń ") + QLatin1String(terms[p]), 160);
    }
    Range(n);
    for (int c = 0; c < n; ++c) {
        const QString key = CStatsData::Fold(m_data.m_tableClasses.at(c));
        m_grid.Set(0, c + 1, m_data.m_tableClasses.at(c));
        m_grid.SetInt(1, c + 1, m_data.m_tableClassSizes.value(c));
        m_grid.SetInt(2, c + 1, now.value(key));
        for (int p = 0; p <= T; ++p) {
            m_grid.SetInt(3 + p, c + 1, readers[p].value(key));
            m_grid.SetInt(4 + T + p, c + 1, loans[p].value(key));
        }
        Step();
    }
    m_grid.Set(0, n + 1, QStringLiteral("Razem"));
    // Without classes there is nothing to sum, and the total sits in row 1 directly under the
    // header, so its zeros are written one by one.
    if (n > 0) {
        m_grid.SumColumns(1, columns - 1, 1, n, n + 1);
    } else {
        for (int col = 1; col < columns; ++col)
            m_grid.SetInt(col, 1, 0);
    }
    m_grid.SetChartData(1, n, 1, true);
    QString title = QStringLiteral("Liczba uczniów i aktualnie wypożyczonych woluminów");
    // When no single school was chosen, the title takes the first of the known schools; value(0)
    // gives an empty text if there are none, and the title then names no school.
    const QString shown = school.isEmpty() ? m_data.m_schools.value(0) : school;
    if (!shown.isEmpty())
        title += QStringLiteral(" w szkole ") + shown;
    m_grid.m_Title = title + QStringLiteral(" dnia ") + today;
    return Finish();
}
