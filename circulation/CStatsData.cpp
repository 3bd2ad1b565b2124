/*
 * Computes the loan and visit figures of a statistics period, which is split into two or three
 * terms and into calendar months. Dates are handled as year-first text, so text comparison puts
 * them in time order, both in the SQL and here. Shared helpers build the SQL fragments, and Read
 * runs the statements and remembers the first failure until ClearReadFailure. Grouped results come
 * back in hashes whose keys GroupRows makes. The last day list read is kept, and ResetYear has to
 * follow a change of the period's start.
 */
#include "CStatsData.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QSet>
#include <cstdlib>

// A zero denominator, such as a class without readers, gives 0 instead of an infinity or NaN.
double SafeRatio(double numerator, double denominator)
{
    return denominator == 0 ? 0.0 : numerator / denominator;
}

QString RatioText(double numerator, double denominator)
{
    return FormatFloat(SafeRatio(numerator, denominator), 2);
}

// The alias "c" turns SZK into c.SZK; an empty alias leaves the columns bare. A NULL part would
// make the whole key NULL, so it becomes an empty text, and a reader with neither part has a
// single blank as key. Lists and counts must both use this expression, or their keys stop
// matching.
QString CStatsData::ClassKeySql(const QString& alias)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    // citext again, so that keys compare without regard to case as the other texts do.
    return QStringLiteral("(COALESCE(%1SZK,'') || ' ' || COALESCE(%1KLASA,''))::citext").arg(a);
}

// A null connection means the main one. Without settings the date fields keep their initial
// values, and the lists are loaded all the same.
CStatsData::CStatsData(CSQLConnection* connection)
    : m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    m_query.SetConnection(m_connection);
    m_query.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    if (const CProgramSettings* s = VeyApp().m_settings) {
        m_yearStart = s->m_strYearStart;
        m_term2Start = s->m_strTerm2Start;
        m_term3Start = s->m_strTerm3Start;
        m_yearEnd = s->m_strYearEnd;
        m_twoTerms = s->m_nSchoolYearScheme == 0;
        m_groupOfSchools = s->m_nSchoolType == 1;
    }
    m_year = YearOf(m_yearStart);
    // Period 0 stands for no kept day list, so the first LoadVisitDays reads the database.
    m_period = 0;
    m_includePeriodicals = 1;
    // A failure is recorded for the dialog, which then does not open.
    (void)LoadLists();
}

bool CStatsData::LoadLists()
{
    const bool classes = ReadClasses(QStringLiteral("c.V=1"), m_classes, m_classSizes);
    // The table lists start as a copy of these classes; LoadTableClasses later replaces them with
    // a wider set.
    m_tableClasses = m_classes;
    m_tableClassSizes = m_classSizes;
    m_schools.clear();
    QList<QStringList> rows;
    m_pupils = m_teachers = 0;
    // The second count is skipped when the first fails. Both numbers were set to 0 before and
    // GetSQLInt leaves its output alone on failure, so no older count survives.
    const bool counts = GetSQLInt(QStringLiteral("SELECT COUNT(ID) AS A FROM uCZYTL WHERE V=1 AND %1").arg(ReaderGroups::PupilSql()), m_pupils) &&
                        GetSQLInt(QStringLiteral("SELECT COUNT(ID) AS A FROM uCZYTL WHERE V=1 AND %1").arg(ReaderGroups::TeacherSql()), m_teachers);
    const bool schools = Read(QStringLiteral("SELECT DISTINCT COALESCE(SZK,'') FROM uCZYTL WHERE V=1 AND %1 "
                                             "ORDER BY 1").arg(ReaderGroups::PupilSql()), rows);
    for (const QStringList& r : rows)
        m_schools.append(r.value(0));
    return classes && counts && schools;
}

void CStatsData::ClearReadFailure()
{
    m_readFailed = false;
    m_readError.clear();
}

bool CStatsData::Read(const QString& sql, QList<QStringList>& rows)
{
    rows.clear();
    QString error;
    if (Sql::Rows(m_connection, sql, rows, &error))
        return true;
    // Rows received before a failure are thrown away, so callers never see part of a result.
    rows.clear();
    // Later failures do not overwrite the first error text.
    if (!m_readFailed)
        m_readError = error;
    m_readFailed = true;
    return false;
}

// The lists run in parallel: sizes[i] belongs to classes[i], and both are empty after a failure.
// The condition must name readers by the alias c and may contain OR, as it is put in brackets.
bool CStatsData::ReadClasses(const QString& condition, QStringList& classes, QList<int>& sizes)
{
    classes.clear();
    sizes.clear();
    QList<QStringList> rows;
    const bool ok = Read(QStringLiteral("SELECT %1 AS A, COUNT(c.ID) FILTER (WHERE c.V=1) AS B FROM uCZYTL c "
                                        "WHERE %3 AND (%2) GROUP BY 1 ORDER BY 1")
                             .arg(ClassKeySql(QStringLiteral("c")), condition, ReaderGroups::PupilSql(QStringLiteral("c"))),
                         rows);
    for (const QStringList& r : rows) {
        classes.append(r.value(0));
        sizes.append(r.value(1).toInt());
    }
    return ok;
}

// Adds the classes of readers who borrowed in the period or hold a loan now, even when V is not 1.
// Sizes count V=1 alone, so such a class can have size 0. The optional condition narrows the whole
// set, hence the brackets around both sides.
bool CStatsData::LoadTableClasses(const QString& readers)
{
    const QString classes = QStringLiteral("c.V=1 OR EXISTS (SELECT 1 FROM uSTWYP s WHERE s.CZ_ID=c.ID AND %1) "
                                           "OR EXISTS (SELECT 1 FROM uWYPOZ s WHERE s.CZ_ID=c.ID)")
                                .arg(DateRange(QStringLiteral("s.DT_WYP"), m_yearStart, m_yearEnd));
    return ReadClasses(readers.isEmpty() ? classes : QStringLiteral("(%1) AND (%2)").arg(classes, readers), m_tableClasses,
                       m_tableClassSizes);
}

// An empty school finds both NULL and empty names, matching the single empty entry that LoadLists
// makes of them.
QString CStatsData::SchoolSql(const QString& school)
{
    return QStringLiteral("COALESCE(c.SZK,'')=") + Sql::QuoteLiteral(school);
}

// Returns false with out untouched when the read failed. An empty result gives NoRow, and a text
// that is no number gives 0.
bool CStatsData::GetSQLInt(const QString& sql, int& out)
{
    QList<QStringList> rows;
    if (!Read(sql, rows))
        return false;
    out = rows.isEmpty() ? NoRow : rows.first().value(0).toInt();
    return true;
}

// NoRow covers both an empty result and a failure; the recorded read failure tells the two apart.
int CStatsData::Count(const QString& sql)
{
    int n = NoRow;
    return GetSQLInt(sql, n) ? n : NoRow;
}

// The fragment starts with AND, so it must follow an existing condition in a statement that joins
// ZASOB as z.
QString CStatsData::BooksOnly() const
{
    return m_includePeriodicals ? QString() : QStringLiteral(" AND z.ZAS_TYP=0");
}

// The blanks at both ends matter, since callers write COUNT(*)%1WHERE. The inner joins leave out
// loans whose reader or item row is missing.
QString CStatsData::LoanJoin() const
{
    return QStringLiteral(" FROM uSTWYP s JOIN uCZYTL c ON c.ID=s.CZ_ID JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID ");
}

// The "C" collation compares bytes, so the result does not depend on the database's locale.
QString CStatsData::DateSql(const QString& column)
{
    return column + QStringLiteral("::text COLLATE \"C\"");
}

// Both ends belong to the range unless toExclusive is set: up to 2024-02-01 exclusive takes
// 2024-01-31 and leaves out 2024-02-01. The text has no outer brackets, so a caller that joins
// ranges with OR must add them.
QString CStatsData::DateRange(const QString& column, const QString& from, const QString& to, bool toExclusive)
{
    const QString c = DateSql(column);
    const QString upTo = toExclusive ? QStringLiteral("<") : QStringLiteral("<=");
    return QStringLiteral("%1>=%2 AND %1%3%4").arg(c, Sql::QuoteLiteral(from), upTo, Sql::QuoteLiteral(to));
}

// A library visit is one row of uODW, while a reading-room row carries a number to be summed. SUM
// over no rows is NULL, hence the COALESCE.
int CStatsData::CountVisits(const QString& from, const QString& to, bool library)
{
    const QString range = QStringLiteral(" WHERE ") + DateRange(QStringLiteral("DT_ODW"), from, to);
    return Count(library ? QStringLiteral("SELECT COUNT(*) FROM uODW") + range
                             : QStringLiteral("SELECT COALESCE(SUM(%1),0) FROM uODWCZ").arg(ReadingRoomCountSql()) + range);
}

// The caller gives the type, so the periodicals setting has no effect here. Readers are not
// joined, so a loan counts even if its reader's row is gone.
int CStatsData::CountLoansByType(const QString& from, const QString& to, bool books)
{
    return Count(QStringLiteral("SELECT COUNT(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID "
                                    "WHERE %1 AND z.ZAS_TYP=%2")
                         .arg(DateRange(QStringLiteral("s.DT_WYP"), from, to), QString::number(books ? 0 : 1)));
}

int CStatsData::CountGroupLoans(const QString& from, const QString& to, bool pupils)
{
    return Count(QStringLiteral("SELECT COUNT(*)%1WHERE %2 AND %3%4")
                         .arg(LoanJoin(), pupils ? ReaderGroups::PupilSql(QStringLiteral("c")) : ReaderGroups::TeacherSql(QStringLiteral("c")),
                              DateRange(QStringLiteral("s.DT_WYP"), from, to), BooksOnly()));
}

// The key is a citext expression, so the comparison ignores case.
int CStatsData::CountClassLoans(const QString& from, const QString& to, const QString& classKey)
{
    return Count(QStringLiteral("SELECT COUNT(*)%1WHERE %2=%3 AND %4%5")
                         .arg(LoanJoin(), ClassKeySql(QStringLiteral("c")), Sql::QuoteLiteral(classKey),
                              DateRange(QStringLiteral("s.DT_WYP"), from, to), BooksOnly()));
}

// A reader counts once however many loans he has, so the numbers of separate ranges do not add up:
// someone who borrows in October and in November is one in each month and one in both together.
int CStatsData::CountGroupReaders(const QString& from, const QString& to, bool pupils)
{
    return Count(QStringLiteral("SELECT COUNT(DISTINCT s.CZ_ID)%1WHERE %2 AND %3%4")
                         .arg(LoanJoin(), pupils ? ReaderGroups::PupilSql(QStringLiteral("c")) : ReaderGroups::TeacherSql(QStringLiteral("c")),
                              DateRange(QStringLiteral("s.DT_WYP"), from, to), BooksOnly()));
}

int CStatsData::CountClassReaders(const QString& from, const QString& to, const QString& classKey)
{
    return Count(QStringLiteral("SELECT COUNT(DISTINCT s.CZ_ID)%1WHERE %2=%3 AND %4%5")
                         .arg(LoanJoin(), ClassKeySql(QStringLiteral("c")), Sql::QuoteLiteral(classKey),
                              DateRange(QStringLiteral("s.DT_WYP"), from, to), BooksOnly()));
}

bool CStatsData::GroupedLoans(const QString& from, const QString& to, bool readers, Bucket bucket,
                              QHash<QString, int>& out)
{
    return GroupedCount(QStringLiteral("uSTWYP"), DateRange(QStringLiteral("s.DT_WYP"), from, to), readers, bucket, out);
}

// The condition 1=1 is there because the text of BooksOnly continues with AND.
bool CStatsData::CurrentLoans(QHash<QString, int>& out)
{
    return GroupedCount(QStringLiteral("uWYPOZ"), QStringLiteral("1=1"), false, WholeRange, out);
}

// Each result row has the key, the grouping flag and the loans now in columns 0 to 2, then two
// columns per range: its loans and its borrowing readers.
bool CStatsData::LoansReadersAndNow(const QList<QPair<QString, QString>>& ranges, QList<QHash<QString, int>>& loans,
                                    QList<QHash<QString, int>>& readers, QHash<QString, int>& now,
                                    const QString& readerCondition)
{
    const qsizetype n = ranges.size();
    loans = QList<QHash<QString, int>>(n);
    readers = QList<QHash<QString, int>>(n);
    now.clear();
    // The loans of each reader in each range, and his loans now; then per class key and per group, where a
    // reader with a loan in a range is one borrowing reader of it.
    QStringList perRange, any, sums, columns{QStringLiteral("cur")};
    for (qsizetype i = 0; i < n; ++i) {
        // The ranges may overlap, such as a month and the term around it, because each has its own
        // filtered count.
        const QString range = DateRange(QStringLiteral("s.DT_WYP"), ranges[i].first, ranges[i].second);
        const QString col = QStringLiteral("n") + QString::number(i);
        perRange << QStringLiteral("COUNT(*) FILTER (WHERE %1) AS %2").arg(range, col);
        any << QLatin1Char('(') + range + QLatin1Char(')');
        sums << QStringLiteral("SUM(COALESCE(%1,0)), COUNT(*) FILTER (WHERE %1 > 0)").arg(col);
        columns << col;
    }
    // With no ranges the first part selects nothing, so just the loans now are counted, and a
    // constant 0 fills the place of the sums.
    const QString per = n > 0 ? QStringLiteral(", ") + perRange.join(QStringLiteral(", ")) : QString();
    const QString where = n > 0 ? any.join(QStringLiteral(" OR ")) : QStringLiteral("1=0");
    // The full join keeps readers who have loans on one side alone, and COALESCE turns the missing
    // side into 0. The grouping sets give each figure once per class key and once per pupil flag;
    // GROUPING(k) is 1 on the latter rows.
    const QString sql =
        QStringLiteral("WITH per AS (SELECT s.CZ_ID%1 FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID WHERE (%2)%3 GROUP BY 1), "
                       "cur AS (SELECT s.CZ_ID, COUNT(*) AS cur FROM uWYPOZ s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID WHERE 1=1%3 "
                       "GROUP BY 1) "
                       "SELECT CASE WHEN GROUPING(k)=0 THEN k::text WHEN p THEN 'P' WHEN NOT p THEN 'N' ELSE '' END, "
                       "GROUPING(k), SUM(COALESCE(cur,0)), %4 FROM (SELECT %5 AS k, %7 AS p, %6 FROM per "
                       "FULL JOIN cur USING (CZ_ID) JOIN uCZYTL c ON c.ID=CZ_ID WHERE %8) x "
                       "GROUP BY GROUPING SETS ((k), (p))")
            .arg(per, where, BooksOnly(), n > 0 ? sums.join(QStringLiteral(", ")) : QStringLiteral("0"),
                 ClassKeySql(QStringLiteral("c")), columns.join(QStringLiteral(", ")), ReaderGroups::PupilSql(QStringLiteral("c")),
                 readerCondition.isEmpty() ? QStringLiteral("TRUE") : readerCondition);
    return GroupRows(sql, [&](const QString& key, const QStringList& r) {
        now[key] += r.value(2).toInt();
        for (qsizetype i = 0; i < n; ++i) {
            // The second range, i = 1, is read from columns 5 and 6. Values are added, not
            // assigned, because two database keys may fold to the same one.
            loans[i][key] += r.value(3 + 2 * i).toInt();
            readers[i][key] += r.value(4 + 2 * i).toInt();
        }
    });
}

bool CStatsData::GroupedCount(const QString& table, const QString& where, bool readers, Bucket bucket,
                              QHash<QString, int>& out)
{
    out.clear();
    QString b;
    switch (bucket) {
    case ByDay: b = QStringLiteral("s.DT_WYP::text"); break;
    case ByMonth: b = QStringLiteral("substr(s.DT_WYP::text,1,7)"); break;
    // Each loan gets its month and four flags, for term 1, term 2, term 3 and the whole period.
    // With two terms a loan of 2024-03-15 in the second gives "2024-03|0101"; the third flag is a
    // fixed 0 there, so the positions do not shift. A term border inside a month splits that month
    // into two buckets.
    case TermsAndMonths: {
        b = QStringLiteral("substr(s.DT_WYP::text,1,7) || '|'");
        for (int code : {1, 2, 3, 0}) {
            QString from, to;
            if (code == 3 && m_twoTerms)
                b += QStringLiteral(" || '0'");
            else if (PeriodRange(code, from, to))
                b += QStringLiteral(" || CASE WHEN %1 THEN '1' ELSE '0' END").arg(DateRange(QStringLiteral("s.DT_WYP"), from, to));
        }
        break;
    }
    default: b = QStringLiteral("''"); break;
    }
    // The loans are first counted per reader (and bucket), then per class key and per group: the class
    // key is built once per reader rather than once per loan. A reader row per bucket makes COUNT(*) the
    // number of distinct borrowing readers.
    const QString sql =
        QStringLiteral("WITH per AS (SELECT s.CZ_ID, %1 AS b, COUNT(*) AS n FROM %2 s JOIN ZASOB z ON z.ZAS_ID=s.WOL_ID "
                       "WHERE %3%4 GROUP BY 1, 2) "
                       "SELECT CASE WHEN GROUPING(k)=0 THEN k::text WHEN p THEN 'P' WHEN NOT p THEN 'N' ELSE '' END, "
                       "GROUPING(k), b, %5 FROM (SELECT %6 AS k, %7 AS p, per.b, per.n FROM per "
                       "JOIN uCZYTL c ON c.ID=per.CZ_ID) x GROUP BY GROUPING SETS ((k, b), (p, b))")
            .arg(b, table, where, BooksOnly(), readers ? QStringLiteral("COUNT(*)") : QStringLiteral("SUM(n)"),
                 ClassKeySql(QStringLiteral("c")), ReaderGroups::PupilSql(QStringLiteral("c")));
    return GroupRows(sql, [&](const QString& key, const QStringList& r) {
        // Unless the whole range is one bucket, a tab and the bucket, such as "2024-03", follow
        // the key.
        out[bucket != WholeRange ? key + QLatin1Char('\t') + r.value(2) : key] += r.value(3).toInt();
    });
}

// Group rows get \x01 in front, giving \x01P for pupils and \x01N for the rest, which keeps them
// apart from class keys. Class keys pass through Fold, so a lookup has to fold its key too. After
// a failed read take is not called.
bool CStatsData::GroupRows(const QString& sql, const std::function<void(const QString&, const QStringList&)>& take)
{
    QList<QStringList> rows;
    if (!Read(sql, rows))
        return false;
    for (const QStringList& r : rows) {
        take(r.value(1) == QLatin1String("1") ? QStringLiteral("\x01") + r.value(0) : Fold(r.value(0)), r);
    }
    return true;
}

// A term ends just before the next one starts, by the exclusive comparison. The closing blank lets
// more SQL follow, and an unknown code gives an empty text, that is no condition.
QString CStatsData::LoanPeriodCondition(int code) const
{
    const QString column = QStringLiteral("DT_WYP");
    switch (code) {
    case 0: return DateRange(column, m_yearStart, m_yearEnd) + QLatin1Char(' ');
    case 1: return DateRange(column, m_yearStart, m_term2Start, true) + QLatin1Char(' ');
    case 2:
        return (m_twoTerms ? DateRange(column, m_term2Start, m_yearEnd)
                           : DateRange(column, m_term2Start, m_term3Start, true)) + QLatin1Char(' ');
    case 3: return DateRange(column, m_term3Start, m_yearEnd) + QLatin1Char(' ');
    default: return QString();
    }
}

// Describes the periods of LoanPeriodCondition with both ends inclusive: a second term starting on
// 2024-02-01 ends the first on 2024-01-31. If two starts coincide, the end falls a day before the
// start and the range holds no day. An unknown code leaves both outputs untouched.
bool CStatsData::PeriodRange(int code, QString& from, QString& to) const
{
    switch (code) {
    case 0: from = m_yearStart; to = m_yearEnd; return true;
    case 1: from = m_yearStart; to = AddDays(m_term2Start, -1); return true;
    case 2:
        from = m_term2Start;
        to = m_twoTerms ? m_yearEnd : AddDays(m_term3Start, -1);
        return true;
    case 3: from = m_term3Start; to = m_yearEnd; return true;
    default: return false;
    }
}

void CStatsData::MonthRange(int year, int month, QString& from, QString& to)
{
    from = FormatYmd(year, month, 1);
    to = FormatYmd(year, month, DaysInMonth(year, month));
}

bool CStatsData::LoadVisitDays(int year, int period, bool readingRoom)
{
    // The kept list is also told apart by its table: library and reading-room days differ.
    if (year == m_dayYear && period == m_period && readingRoom == m_dayReadingRoom && period != 0)
        return true;
    // The request is noted before reading; a failure takes it back below by setting the period to
    // 0.
    m_dayYear = year;
    m_period = period;
    m_dayReadingRoom = readingRoom;
    m_days.clear();
    const QString where = DayCondition(year, period);
    QList<QStringList> rows;
    // The days in byte order (their text is the date), without the locale's rules of the database's sort.
    if (!Read(QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 ORDER BY 1")
                  .arg(DateSql(QStringLiteral("DT_ODW")), readingRoom ? QStringLiteral("uODWCZ") : QStringLiteral("uODW"), where),
              rows)) {
        // Nothing is kept: the next call reads again.
        m_period = 0;
        return false;
    }
    for (const QStringList& r : rows)
        m_days.append(r.value(0));
    return true;
}

// Reads on each call, since the counts are handed out and not kept. It fills the same day list as
// LoadVisitDays, which can then answer for the same year and period of the reading room without a
// read.
bool CStatsData::LoadReadingRoomDays(int year, int period, QHash<QString, int>& counts)
{
    counts.clear();
    m_dayYear = year;
    m_period = period;
    m_dayReadingRoom = true;
    m_days.clear();
    QList<QStringList> rows;
    if (!Read(QStringLiteral("SELECT %1, %2 FROM uODWCZ WHERE %3 ORDER BY 1")
                  .arg(DateSql(QStringLiteral("DT_ODW")), ReadingRoomCountSql(), DayCondition(year, period)),
              rows)) {
        m_period = 0;
        return false;
    }
    for (const QStringList& r : rows) {
        if (counts.contains(r.value(0)))
            continue;
        counts.insert(r.value(0), r.value(1).toInt());
        m_days.append(r.value(0));
    }
    return true;
}

// Positive periods are month numbers, so the whole period and the terms use negative codes, unlike
// in PeriodRange. A number that is no month, 0 included, ends in the condition 1=0 and finds no
// days.
QString CStatsData::DayCondition(int year, int period) const
{
    Q_UNUSED(year); // a month of the period is named by its number alone
    const QString column = QStringLiteral("DT_ODW");
    switch (period) {
    case -10: return DateRange(column, m_yearStart, m_yearEnd);
    case -1: return DateRange(column, m_yearStart, m_term2Start, true);
    case -2:
        return m_twoTerms ? DateRange(column, m_term2Start, m_yearEnd) : DateRange(column, m_term2Start, m_term3Start, true);
    case -3: return DateRange(column, m_term3Start, m_yearEnd);
    default: return MonthCondition(PeriodMonthOf(period), column);
    }
}

bool CStatsData::LoadVisitMonths()
{
    m_months.clear();
    const int start = MonthOf(m_yearStart);
    // A start date without a usable month gives an empty list and still true, because no read has
    // failed.
    if (start < 1 || start > 12)
        return true;
    // One statement for the period: the calendar months with at least one library visit on a day of the
    // period; a month of the period is listed when its own calendar month is one of them.
    QList<QStringList> rows;
    QSet<QString> withVisits;
    if (!Read(QStringLiteral("SELECT DISTINCT substr(DT_ODW::text,1,7) FROM uODW WHERE %1")
                  .arg(DateRange(QStringLiteral("DT_ODW"), m_yearStart, m_yearEnd)),
              rows))
        return false;
    for (const QStringList& r : rows)
        withVisits.insert(r.value(0));
    // The first seven characters of a range are its year and month, as in "2023-09". The list
    // follows the period, so September comes before January when the period starts in September.
    for (const PeriodMonth& p : PeriodMonths())
        if (!p.ranges.isEmpty() && withVisits.contains(p.ranges.first().first.left(7)))
            m_months.append(p.month);
    return true;
}

// Call after the start date changes. Clearing the period also drops the kept day list, since the
// same code may now mean other days.
void CStatsData::ResetYear()
{
    m_year = YearOf(m_yearStart);
    m_period = 0;
}

// For a period starting in September 2023, October falls in 2023 and March in 2024.
int CStatsData::MonthYear(int month) const
{
    const int start = MonthOf(m_yearStart);
    const int year = YearOf(m_yearStart);
    return month >= start ? year : year + 1;
}

// Gives twelve entries beginning with the start month. A month outside the period is still listed
// but has no range, so callers test ranges first.
QList<CStatsData::PeriodMonth> CStatsData::PeriodMonths() const
{
    QList<PeriodMonth> months;
    const int start = qBound(1, MonthOf(m_yearStart), 12);
    // Dates that are no dates give no days; the dialog refuses them before any table.
    const bool dates = MonthOf(m_yearStart) >= 1 && MonthOf(m_yearStart) <= 12 && MonthOf(m_yearEnd) >= 1 &&
                       MonthOf(m_yearEnd) <= 12 && m_yearStart <= m_yearEnd;
    for (int i = 0; i < 12; ++i) {
        PeriodMonth p;
        // Counts round the year from zero: start 9 and i = 5 give (8 + 5) % 12 + 1 = 2, February.
        p.month = (start - 1 + i) % 12 + 1;
        p.year = MonthYear(p.month);
        // The calendar month cut to the period: nothing when the period does not reach it.
        QString from, to;
        MonthRange(p.year, p.month, from, to);
        if (dates && from <= m_yearEnd && to >= m_yearStart) {
            // For a period from 2023-09-04, September becomes 2023-09-04 to 2023-09-30 and is
            // marked as a part.
            p.ranges.append({qMax(from, m_yearStart), qMin(to, m_yearEnd)});
            p.part = from < m_yearStart || to > m_yearEnd;
        }
        months.append(p);
    }
    return months;
}

// Returns a warning when the period runs into a thirteenth month, else an empty text. From
// 2023-09-15 to 2024-09-10 the twelfth month is August 2024, so 2024-09-01 to 2024-09-10 are named
// as days outside.
QString CStatsData::DaysOutsideMonths() const
{
    const QList<PeriodMonth> months = PeriodMonths();
    if (months.size() != 12 || months.last().ranges.isEmpty())
        return QString();
    const PeriodMonth& twelfth = months.last();
    QString from, to;
    MonthRange(twelfth.year, twelfth.month, from, to);
    if (m_yearEnd <= to)
        return QString();
    const int month = twelfth.month % 12 + 1;
    const int year = twelfth.month == 12 ? twelfth.year + 1 : twelfth.year;
    QString first, last;
    MonthRange(year, month, first, last);
    return QStringLiteral("Okres od %1 do %2 obejmuje trzynaście miesięcy kalendarzowych: dni od %3 do %4 (druga część "
                          "miesiąca %5 %6) nie należą do żadnego wiersza ani kolumny miesiąca. Liczą się tylko w sumach "
                          "całego okresu (\"Razem\", \"Rok\") i jego semestrów lub trymestrów, dlatego miesiące nie "
                          "sumują się do tych sum.")
        .arg(m_yearStart, m_yearEnd, first, m_yearEnd, ToRoman(month), QString::number(year));
}

// A month that is not found gives an entry without ranges, which MonthCondition turns into a
// condition that matches nothing.
CStatsData::PeriodMonth CStatsData::PeriodMonthOf(int month) const
{
    for (const PeriodMonth& p : PeriodMonths())
        if (p.month == month)
            return p;
    return PeriodMonth();
}

QString CStatsData::MonthCondition(const PeriodMonth& month, const QString& column)
{
    if (month.ranges.isEmpty())
        return QStringLiteral("1=0");
    QStringList parts;
    for (const auto& [from, to] : month.ranges)
        parts << QLatin1Char('(') + DateRange(column, from, to) + QLatin1Char(')');
    return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString CStatsData::MonthLabel(const QString& text, bool part)
{
    return part ? text + QStringLiteral(" (cz.)") : text;
}

// Undoes MonthLabel: of "IX (cz.)" the part before the first blank is compared, giving 9. A text
// that is no month gives 0.
int CStatsData::MonthOfLabel(const QString& label)
{
    const QString roman = label.section(QLatin1Char(' '), 0, 0);
    for (int m = 1; m <= 12; ++m)
        if (ToRoman(m) == roman)
            return m;
    return 0;
}

// A missing or negative number counts as 0. Totals and day lists share this text so that they
// agree on it.
QString CStatsData::ReadingRoomCountSql()
{
    return QStringLiteral("GREATEST(COALESCE(ILOSC,0),0)");
}

// Returns 0 for usable dates, 1 after an error and 2 when today lies outside the period, which is
// a warning. The first check that fails shows its message and ends the test.
int CStatsData::ValidateDates(const QString& today)
{
    // 2023-09-01 to 2024-08-31 gives 365 and passes. Because of abs, reversed dates within the
    // limit pass too and are caught by the order check.
    if (std::abs(DaysBetween(m_yearEnd, m_yearStart)) > 366) {
        VeyMessageBox(QStringLiteral("Zakres dat przekracza rok. Popraw daty tutaj lub w ustawieniach programu!"),
                      Vey::MB_ICONERROR);
        return 1;
    }
    // The terms follow one another inside the period; a term may be empty (the next one starts on its
    // first day), so that a period of one or two days can be counted: its terms start on its days.
    const bool ordered = m_yearStart <= m_yearEnd && m_yearStart <= m_term2Start &&
                         (m_twoTerms ? m_term2Start <= m_yearEnd
                                     : (m_term2Start <= m_term3Start && m_term3Start <= m_yearEnd));
    if (!ordered) {
        VeyMessageBox(QStringLiteral("Niepoprawne zakresy daty organizacji roku szkolnego. Popraw daty tutaj lub w "
                                     "ustawieniach programu!"),
                      Vey::MB_ICONERROR);
        return 1;
    }
    if (today < m_yearStart || today > m_yearEnd) {
        VeyMessageBox(QStringLiteral("UWAGA ! Zakres dat statystyki nie obejmuje aktualnej daty."), Vey::MB_ICONWARNING);
        return 2;
    }
    return 0;
}
