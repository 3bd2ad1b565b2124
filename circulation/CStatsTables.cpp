/*
 * Computes the statistics tables over time and writes them cell by cell into one shared grid. A
 * table is built in a fixed order: Begin forgets earlier read failures, whatever decides the
 * table's size is loaded through CStatsData, Start empties and sizes the grid, the cells are
 * filled, and Finish ends the update. Finish is also the way out after a failed read: it empties
 * the grid and returns false, so a half-filled table is not left on view. The period selector is a
 * plain list with an index; SelectedPeriod turns it into a code, a month and a year for the
 * tables, the SQL condition and the title texts.
 */
#include "CStatsTables.h"

#include "CStatsData.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYStatGrid.h"

#include <QHash>

namespace {
const QString kDash3 = QStringLiteral("- - -");

} // namespace

void ClearStatTable(CVEYStatGrid& grid)
{
    grid.BeginUpdate();
    grid.SetColCount(0);
    grid.m_Title.clear();
    grid.SetChartData(1, 0, 1, true);
    grid.EndUpdate();
}

CStatsTables::CStatsTables(CStatsData& data, CVEYStatGrid& grid)
    : m_data(data), m_grid(grid)
{
    m_today = [] { return DateFromToday(0); };
}

// ---- Period list -----------------------------------------------------------------------------------

void CStatsTables::FillPeriodList(bool withTerms)
{
    // SelectedPeriod decodes an entry by its position: months first, in the order of m_months,
    // then the terms, then the year as the last entry. A change of this order or of the number of
    // terms has to be made there too.
    m_periodEntries.clear();
    for (int m : m_data.m_months)
        m_periodEntries.append(CStatsData::MonthLabel(ToRoman(m), m_data.PeriodMonthOf(m).part));
    if (withTerms) {
        if (m_data.m_twoTerms)
            m_periodEntries << QStringLiteral("S. I") << QStringLiteral("S. II") << QStringLiteral("Rok");
        else
            m_periodEntries << QStringLiteral("T. I") << QStringLiteral("T. II") << QStringLiteral("T. III")
                            << QStringLiteral("Rok");
    }
    // A refill drops the earlier selection: the first entry is selected, or -1 stands for none
    // when the list is empty.
    m_periodIndex = m_periodEntries.isEmpty() ? -1 : 0;
}

bool CStatsTables::SelectedPeriod(int& code, int& month, int& year) const
{
    const int n = int(m_periodEntries.size());
    const int i = m_periodIndex;
    // On this return the three outputs are left untouched, so callers initialise them and test the
    // result before using them.
    if (i < 0 || i >= n)
        return false;
    month = 0;
    year = m_data.m_year;
    const bool two = m_data.m_twoTerms;
    // Terms and the year stand at the end of the list, after the months (when the list holds them).
    const bool hasTerms = n > int(m_data.m_months.size());
    // Terms are found by their distance from the end, because the number of months varies. With
    // ten months and two terms the list has 13 entries: index 12 gives 1, the year; index 11 gives
    // 2, term II; index 10 gives 3, term I; index 9 gives 4 and is a month. With three terms there
    // are 14 entries and a distance of 4 is term I, hence the extra test of two below.
    const int fromEnd = n - i;
    if (hasTerms && fromEnd == 1) {
        code = 0;
        return true;
    }
    if (hasTerms && fromEnd == 2) {
        code = two ? 2 : 3;
        return true;
    }
    if (hasTerms && fromEnd == 3) {
        code = two ? 1 : 2;
        return true;
    }
    if (hasTerms && fromEnd == 4 && !two) {
        code = 1;
        return true;
    }
    // The entries are a copy made by FillPeriodList, and m_months may have become shorter since;
    // without this test at() could be called out of range.
    if (i >= int(m_data.m_months.size()))
        return false;
    // The code -1 tells a month from the codes 0 to 3. The year is replaced by the month's own
    // calendar year, which within a school year can differ from m_year.
    code = -1;
    month = m_data.m_months.at(i);
    year = m_data.MonthYear(month);
    return true;
}

QString CStatsTables::SelectedPeriodCondition() const
{
    // The text begins with AND, so it is meant for the end of a statement that already has a WHERE
    // condition. With nothing selected it is empty and puts no limit on the period.
    int code = 0, month = 0, year = 0;
    if (!SelectedPeriod(code, month, year))
        return QString();
    if (code >= 0)
        return QStringLiteral(" AND ") + m_data.LoanPeriodCondition(code);
    return QStringLiteral(" AND ") + CStatsData::MonthCondition(m_data.PeriodMonthOf(month), QStringLiteral("DT_WYP")) +
           QLatin1Char(' ');
}

QString CStatsTables::SelectedPeriodName() const
{
    int code = 0, month = 0, year = 0;
    if (!SelectedPeriod(code, month, year))
        return QString();
    // The calendar years the period spans: "2026-2027" for a school year, "2026" for a calendar year.
    const int y = m_data.m_year;
    const int last = YearOf(m_data.m_yearEnd);
    const QString years = last == y ? QString::number(y) : QStringLiteral("%1-%2").arg(QString::number(y), QString::number(y + 1));
    const bool two = m_data.m_twoTerms;
    switch (code) {
    case 0: return QStringLiteral("roku ") + years;
    case 1: return (two ? QStringLiteral("I semestrze ") : QStringLiteral("I trymestrze ")) + years;
    case 2: return (two ? QStringLiteral("II semestrze ") : QStringLiteral("II trymestrze ")) + years;
    case 3: return QStringLiteral("III trymestrze ") + years;
    // Only a month, code -1, gets here. It is named with its own calendar year instead of the span
    // in years, as in "X 2026" for October 2026, and MonthLabel is told whether only a part of the
    // month belongs to the period.
    default:
        return CStatsData::MonthLabel(ToRoman(month) + QLatin1Char(' ') + QString::number(year), m_data.PeriodMonthOf(month).part);
    }
}

QString CStatsTables::SelectedPeriodText() const
{
    return m_periodIndex >= 0 && m_periodIndex < m_periodEntries.size() ? m_periodEntries.at(m_periodIndex) : QString();
}

// ---- Helpers ---------------------------------------------------------------------------------------

void CStatsTables::Begin()
{
    // This belongs before the first read of a table and not in Start: some tables load their
    // classes or days before Start runs, and a failure there must still be known to Finish.
    m_data.ClearReadFailure();
}

void CStatsTables::Start(int columns, int rows)
{
    m_data.ResetYear();
    // The selector is handed over to the data object here, so a read that depends on it has to
    // come after Start.
    m_data.m_includePeriodicals = m_noPeriodicals ? 0 : 1;
    m_grid.BeginUpdate();
    m_grid.SetRowSelectMode(false);
    // Empty the grid first, so no cell of a previous table survives.
    m_grid.SetColCount(0);
    m_grid.SetColCount(1);
    m_grid.SetRowCount(rows);
    m_grid.SetColCount(columns);
    m_grid.m_Title.clear();
}

bool CStatsTables::Finish()
{
    // The update is ended before the failure is tested, because ClearStatTable begins and ends an
    // update of its own.
    m_grid.EndUpdate();
    if (!m_data.ReadFailed())
        return true;
    ClearStatTable(m_grid);
    return false;
}

void CStatsTables::Column(int index, const QString& title, int width, int alignment)
{
    m_grid.SetColumn(index, title, width, 0, alignment);
}

void CStatsTables::Range(int n)
{
    // Calling an empty std::function throws, so both progress hooks are tested first; without them
    // a table is computed silently.
    if (m_progressRange)
        m_progressRange(n);
}

void CStatsTables::Step()
{
    if (m_progressStep)
        m_progressStep();
}

QString CStatsTables::BooksOnly() const
{
    // The condition needs ZASOB joined under the alias z. Type 0 is books; type 1, which
    // BuildSynthetic counts as periodicals, is left out.
    return m_noPeriodicals ? QStringLiteral(" AND z.ZAS_TYP=0") : QString();
}

QString CStatsTables::ScopeCondition(int scope) const
{
    // The condition has no leading AND and is not empty even for all readers, where it is 1=1, so
    // a caller can join it to others with AND whatever the scope.
    switch (scope) {
    case ClassScope: return CStatsData::ClassKeySql(QStringLiteral("c")) + QLatin1Char('=') + Sql::QuoteLiteral(m_classKey);
    case LevelScope:
        // The wildcards % and _ are taken out of the level before the closing % is added, so the
        // level is matched as plain text at the start of KLASA. Level "2" gives LIKE '2%', which
        // takes 2A and 2B, and "2_" gives the same. An empty level leaves '%', which matches any
        // class name.
        return QStringLiteral("%1 AND c.KLASA LIKE %2")
            .arg(CStatsData::SchoolSql(m_school),
                 Sql::QuoteLiteral(QString(m_level).remove(QLatin1Char('%')).remove(QLatin1Char('_')) + QLatin1Char('%')));
    case SchoolScope: return CStatsData::SchoolSql(m_school);
    default: return QStringLiteral("1=1");
    }
}

// Averages per reader in avgColumn and ranks of the n class rows in rankColumn; the three group rows
// after the classes get the dashes.
void CStatsTables::FillRanked(int sumColumn, int avgColumn, int rankColumn, int n, const QString& dashes)
{
    // The sums must already stand in sumColumn: rows 1 to n for the classes, then pupils, teachers
    // and all readers. The class sizes run parallel to the class list, so row r takes size r - 1;
    // a class of 25 readers with 50 loans gets the ratio of 50 to 25. A size missing from the list
    // counts as 0.
    for (int r = 1; r <= n; ++r)
        m_grid.Set(avgColumn, r, RatioText(m_grid.GetInt(sumColumn, r), m_data.m_tableClassSizes.value(r - 1)));
    m_grid.Set(avgColumn, n + 1, RatioText(m_grid.GetInt(sumColumn, n + 1), m_data.m_pupils));
    m_grid.Set(avgColumn, n + 2, RatioText(m_grid.GetInt(sumColumn, n + 2), m_data.m_teachers));
    m_grid.Set(avgColumn, n + 3, RatioText(m_grid.GetInt(sumColumn, n + 3), double(m_data.m_pupils) + m_data.m_teachers));
    // Only the class rows are ranked, so the group rows below do not take a place among the
    // classes.
    if (n > 0)
        m_grid.RankColumn(avgColumn, rankColumn, 1, n);
    for (int r = n + 1; r <= n + 3; ++r)
        m_grid.Set(rankColumn, r, dashes);
}

// ---- Tables over time ------------------------------------------------------------------------------

bool CStatsTables::BuildSynthetic()
{
    Begin();
    // Fourteen rows: the header, twelve months and "Razem".
    Start(6, 14);
    // The twelve months of the period, from the month of the year start; each counts its days of the period.
    const QList<CStatsData::PeriodMonth> months = m_data.PeriodMonths();
    Column(0, QStringLiteral("Miesiąc"), 60);
    Column(1, QStringLiteral("Odwiedziny"), 90);
    Column(2, QStringLiteral("Wypożyczenia"), 120);
    Column(3, QStringLiteral("Średnia dzienna"), 120);
    Column(4, QStringLiteral("Odwiedziny czytelnia"), 160);
    Column(5, QStringLiteral("Wypożyczenia czas."), 140);
    Range(12);
    const auto range = [&](const QString& column) { return CStatsData::DateRange(column, m_data.m_yearStart, m_data.m_yearEnd); };
    // One statement for the period, grouped by calendar month on the server (a month of the period holds
    // the period's days of its own calendar month): visits and visit days (the visits are counted per day
    // first), reading-room visits, and book and periodical loans.
    QHash<QString, int> visits, days, room, books, periodicals;
    QList<QStringList> rows;
    // Each part of the UNION fills its own columns and gives 0 for the others, so the outer sums
    // merge the parts into one row per month. The innermost query makes one row per day with
    // visits: three days with 5, 7 and 3 visits give v = 15 and d = 3. Books and periodicals have
    // separate columns here, so the statement does not look at m_noPeriodicals.
    if (!m_data.Read(QStringLiteral("SELECT m, SUM(v), SUM(d), SUM(r), SUM(b), SUM(p) FROM ("
                                        "SELECT substr(day,1,7) AS m, SUM(n) AS v, COUNT(*) AS d, 0 AS r, 0 AS b, 0 AS p FROM "
                                        "(SELECT DT_ODW::text AS day, COUNT(*) AS n FROM uODW WHERE %1 GROUP BY 1) x GROUP BY 1 "
                                        "UNION ALL SELECT substr(DT_ODW::text,1,7), 0, 0, SUM(%3), 0, 0 FROM uODWCZ "
                                        "WHERE %1 GROUP BY 1 "
                                        "UNION ALL SELECT substr(s.DT_WYP::text,1,7), 0, 0, 0, COUNT(*) FILTER (WHERE z.ZAS_TYP=0), "
                                        "COUNT(*) FILTER (WHERE z.ZAS_TYP=1) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID "
                                        "WHERE %2 AND z.ZAS_TYP IN (0,1) GROUP BY 1) u GROUP BY m")
                         .arg(range(QStringLiteral("DT_ODW")), range(QStringLiteral("s.DT_WYP")), CStatsData::ReadingRoomCountSql()),
                     rows))
        return Finish();
    // "Razem" counts every day of the period, as the year of the term table does: also the days after the
    // twelfth month of a period that touches thirteen calendar months, which are in no month row.
    int total[5] = {0, 0, 0, 0, 0};
    // The totals follow the order of the statement's columns: visits, visit days, reading-room
    // visits, book loans, periodical loans. The grid's order differs, which is why its column 2
    // takes total[3] and its column 4 takes total[2].
    for (const QStringList& r : rows) {
        for (int c = 0; c < 5; ++c)
            total[c] += r.value(c + 1).toInt();
        visits[r.value(0)] = r.value(1).toInt();
        days[r.value(0)] = r.value(2).toInt();
        room[r.value(0)] = r.value(3).toInt();
        books[r.value(0)] = r.value(4).toInt();
        periodicals[r.value(0)] = r.value(5).toInt();
    }
    for (int r = 1; r <= 12; ++r) {
        const CStatsData::PeriodMonth& month = months.at(r - 1);
        // A month the period does not reach has no key and counts nothing.
        const QString key = month.ranges.isEmpty() ? QString() : month.ranges.first().first.left(7);
        m_grid.Set(0, r, CStatsData::MonthLabel(ToRoman(month.month), month.part));
        m_grid.SetInt(1, r, visits.value(key));
        const int b = books.value(key);
        m_grid.SetInt(2, r, b);
        const int k = days.value(key);
        // The average divides the book loans by the days that had visits, not by calendar days: 30
        // loans in a month with 3 visit days are set as 30 to 3.
        m_grid.Set(3, r, RatioText(b, k));
        m_grid.SetInt(4, r, room.value(key));
        m_grid.SetInt(5, r, periodicals.value(key));
        Step();
    }
    m_grid.Set(0, 13, QStringLiteral("Razem"));
    m_grid.SetInt(1, 13, total[0]);
    m_grid.SetInt(2, 13, total[3]);
    m_grid.Set(3, 13, RatioText(total[3], total[1]));
    m_grid.SetInt(4, 13, total[2]);
    m_grid.SetInt(5, 13, total[4]);
    m_grid.m_Title = QStringLiteral("Statystyka syntetyczna");
    return Finish();
}

bool CStatsTables::BuildDaily(bool readers)
{
    Begin();
    int code = 0, m = 0, y = 0;
    const QString entry = SelectedPeriodText();
    m_data.ResetYear();
    // Only a month has day columns. For a term, the year or no selection the list of days stays
    // empty, and the table comes out with its class and group rows alone.
    const bool selected = SelectedPeriod(code, m, y) && code < 0;
    if ((selected && !m_data.LoadVisitDays(y, m, false)) || !m_data.LoadTableClasses())
        return Finish();
    const QStringList days = selected ? m_data.m_days : QStringList();
    const int k = int(days.size());
    const int n = int(m_data.m_tableClasses.size());
    // Four fixed columns and one per day; a header row, n class rows and three group rows. With 3
    // classes and 20 days that is 24 columns by 7 rows, so the days and classes must be loaded
    // before this call.
    Start(4 + k, n + 4);
    Column(0, QStringLiteral("Dzień"), 90, 2);
    Column(1, QStringLiteral("Suma"), 40);
    Column(2, QStringLiteral("Śr."), 40);
    Column(3, QStringLiteral("Poz."), 40);
    for (int d = 0; d < k; ++d)
        Column(4 + d, days.at(d).right(2), 30);
    for (int c = 0; c < n; ++c)
        m_grid.Set(0, c + 1, m_data.m_tableClasses.at(c));
    m_grid.Set(0, n + 1, QStringLiteral("Uczniowie"));
    m_grid.Set(0, n + 2, QStringLiteral("Nauczyciele"));
    m_grid.Set(0, n + 3, QStringLiteral("Razem"));
    Range(k * n);
    QHash<QString, int> counts;
    // Without days the month need not have a range, and first() on an empty list is not allowed.
    if (k > 0) {
        // The days listed are the month's days of the period; the loans are read from its first to its last.
        const CStatsData::PeriodMonth month = m_data.PeriodMonthOf(m);
        if (!m_data.GroupedLoans(month.ranges.first().first, month.ranges.last().second, readers, CStatsData::ByDay, counts))
            return Finish();
    }
    // The counts are keyed by the folded class name or a group's key, a tab and the day. A pair
    // without an entry gives 0.
    const auto cell = [&](const QString& key, const QString& day) { return counts.value(key + QLatin1Char('\t') + day); };
    for (int d = 0; d < k; ++d) {
        const QString& day = days.at(d);
        for (int c = 0; c < n; ++c) {
            m_grid.SetInt(4 + d, c + 1, cell(CStatsData::Fold(m_data.m_tableClasses.at(c)), day));
            Step();
        }
        m_grid.SetInt(4 + d, n + 1, cell(CStatsData::PupilsKey(), day));
        m_grid.SetInt(4 + d, n + 2, cell(CStatsData::TeachersKey(), day));
    }
    // The order of the next steps matters. The pupils' row has counts of its own and is not the
    // sum of the classes; the "Razem" cells are then added from pupils and teachers, the group
    // rows are summed into column 1, and only then can FillRanked read that column.
    if (n > 0)
        m_grid.SumRows(4, 3 + k, 1, n, 1);
    for (int d = 0; d < k; ++d)
        m_grid.SetInt(4 + d, n + 3, m_grid.GetInt(4 + d, n + 1) + m_grid.GetInt(4 + d, n + 2));
    m_grid.SumRows(4, 3 + k, n + 1, n + 3, 1);
    FillRanked(1, 2, 3, n, kDash3);
    m_grid.m_Title = QStringLiteral("Statystyka dzienna - ") + entry;
    return Finish();
}

bool CStatsTables::BuildTermStatistics()
{
    Begin();
    if (!m_data.LoadVisitMonths() || !m_data.LoadTableClasses())
        return Finish();
    const QList<int> months = m_data.m_months;
    const int M = int(months.size());
    const int T = m_data.m_twoTerms ? 2 : 3;
    const int n = int(m_data.m_tableClasses.size());
    // Column 0 holds the class, followed by sum, average and rank for each term and for the year.
    // The months therefore start at column 10 with two terms and at column 13 with three.
    const int firstMonthColumn = 1 + 3 * (T + 1);
    Start(firstMonthColumn + M, n + 4);
    static const char* const names[] = {"I", "II", "III"};
    Column(0, QStringLiteral("Klasa"), 90, 2);
    for (int t = 0; t <= T; ++t) {
        const QString prefix = t < T ? QStringLiteral("S.") + QLatin1String(names[t]) : QStringLiteral("R.S.");
        Column(1 + 3 * t, prefix + QStringLiteral(" Suma"), 70);
        Column(2 + 3 * t, prefix + QStringLiteral(" Śr."), 70);
        Column(3 + 3 * t, prefix + QStringLiteral(" Poz."), 70);
    }
    for (int i = 0; i < M; ++i) {
        // A part of a month is marked, its column wide enough for the mark.
        const bool part = m_data.PeriodMonthOf(months.at(i)).part;
        Column(firstMonthColumn + i, CStatsData::MonthLabel(QStringLiteral("%1").arg(months.at(i), 2, 10, QLatin1Char('0')), part),
               part ? 60 : 30);
    }
    for (int c = 0; c < n; ++c)
        m_grid.Set(0, c + 1, m_data.m_tableClasses.at(c));
    m_grid.Set(0, n + 1, QStringLiteral("Uczniowie"));
    m_grid.Set(0, n + 2, QStringLiteral("Nauczyciele"));
    m_grid.Set(0, n + 3, QStringLiteral("Razem"));
    // Each call of fill below makes n steps: T + 1 calls for the terms and the year, and M calls
    // for the months.
    Range(n * (M + T + 1));

    // Fills one column for the classes and the three groups. The suffix must match the way the
    // given hash is keyed: empty for the terms and the year, a tab and YYYY-MM for the months.
    const auto fill = [&](int column, const QHash<QString, int>& counts, const QString& suffix) {
        for (int c = 0; c < n; ++c) {
            const QString key = CStatsData::Fold(m_data.m_tableClasses.at(c)) + suffix;
            m_grid.SetInt(column, c + 1, counts.value(key));
            Step();
        }
        m_grid.SetInt(column, n + 1, counts.value(CStatsData::PupilsKey() + suffix));
        m_grid.SetInt(column, n + 2, counts.value(CStatsData::TeachersKey() + suffix));
        m_grid.SetInt(column, n + 3, m_grid.GetInt(column, n + 1) + m_grid.GetInt(column, n + 2));
    };
    // One statement for the whole table: the loans of the period per class and group, per month and per the
    // terms and the year each loan day lies in; the columns are sums of those buckets. A month column counts
    // the period's days of its month, whichever months of the list had visits.
    QString from, to;
    m_data.PeriodRange(0, from, to);
    QHash<QString, int> buckets;
    if (!m_data.GroupedLoans(from, to, false, CStatsData::TermsAndMonths, buckets))
        return Finish();
    QHash<QString, int> ranges[4];   // terms I..III, the year
    QHash<QString, int> perMonth;    // "key\tYYYY-MM"
    for (auto it = buckets.cbegin(); it != buckets.cend(); ++it) {
        const qsizetype tab = it.key().lastIndexOf(QLatin1Char('\t'));
        const QString key = it.key().left(tab);
        const QString bucket = it.key().mid(tab + 1);   // YYYY-MM|abcd
        perMonth[key + QLatin1Char('\t') + bucket.left(7)] += it.value();
        for (int r = 0; r < 4; ++r)
            if (bucket.mid(8 + r, 1) == QLatin1String("1"))
                ranges[r][key] += it.value();
    }
    // The last round is the year, which is always in slot 3. With two terms it comes at t = 2, so
    // t itself cannot be the index: slot 2 belongs to term III.
    for (int t = 0; t <= T; ++t) {
        fill(1 + 3 * t, ranges[t < T ? t : 3], QString());
        FillRanked(1 + 3 * t, 2 + 3 * t, 3 + 3 * t, n, kNoFigure);
    }
    // The suffix has to be spelt as in perMonth, with the month padded to two digits: September
    // 2026 is "2026-09". An unpadded month would find no entry and show 0.
    for (int i = 0; i < M; ++i)
        fill(firstMonthColumn + i, perMonth,
             QLatin1Char('\t') + QString::number(m_data.MonthYear(months.at(i))) + QLatin1Char('-') +
                 QString::number(months.at(i)).rightJustified(2, QLatin1Char('0')));
    m_grid.m_Title = QStringLiteral("Statystyka okresowa");
    return Finish();
}

bool CStatsTables::BuildReadingRoomVisits()
{
    Begin();
    const QString entry = SelectedPeriodText();
    m_data.ResetYear();
    int code = 0, m = 0, y = 0;
    // The days and their counts in one statement.
    QStringList days;
    QHash<QString, int> perDay;
    if (SelectedPeriod(code, m, y)) {
        // One number carries the kind of period: a month is positive, the terms are -1 to -3, and
        // the year needs a value of its own, -10, because negating its code 0 would give 0 again.
        const int period = code < 0 ? m : (code == 0 ? -10 : -code);
        if (!m_data.LoadReadingRoomDays(y, period, perDay))
            return Finish();
        days = m_data.m_days;
    }
    const int k = int(days.size());
    // A header row, one row per day and the sum. With nothing selected k is 0, and only the header
    // and a sum of 0 remain.
    Start(2, k + 2);
    Column(0, QStringLiteral("Dzień"), 90);
    Column(1, QStringLiteral("Liczba"), 90);
    Range(k);
    int sum = 0;
    for (int d = 0; d < k; ++d) {
        const int v = perDay.value(days.at(d));
        m_grid.Set(0, d + 1, days.at(d));
        m_grid.SetInt(1, d + 1, v);
        sum += v;
        Step();
    }
    m_grid.Set(0, k + 1, QStringLiteral("Suma"));
    m_grid.SetInt(1, k + 1, sum);
    m_grid.m_Title = QStringLiteral("Statystyka - ") + entry;
    return Finish();
}
