#pragma once
// What every circulation statistic shares: the school year as the statistics dialog sees it (its four
// dates, terms or trimesters), the reader groups (classes with their sizes, schools, pupils, teachers),
// the months and days with visits, and the counting queries. Every count is aggregated by the server:
// single numbers through GetSQLInt, whole tables through the grouped queries (one statement per table
// rather than one per cell). A statement that fails is recorded (ReadFailed, with the server's reason):
// what was read then is not the whole answer, and no list or table is shown from it.

#include "db/CSQLQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;

// numerator / denominator; 0 when the denominator is 0.
double SafeRatio(double numerator, double denominator);
// numerator / denominator with two decimals; 0 when the denominator is 0.
QString RatioText(double numerator, double denominator);
// The cell of a figure that cannot be given.
inline const QString kNoFigure = QStringLiteral("- - - - -");

class CStatsData {
public:
    static constexpr int NoRow = int(0x80000000);
    // The class key of a reader in SQL: school mark, blank, class.
    static QString ClassKeySql(const QString& alias = QString());
    // A date column (texts YYYY-MM-DD) compared byte by byte: dates need no case-blind comparison, and the
    // plain one is several times faster on a year of loans.
    static QString DateSql(const QString& column);
    // column >= from AND column <= to (or < to).
    static QString DateRange(const QString& column, const QString& from, const QString& to, bool toExclusive = false);

    // Loads the lists from the connection (the main one when none is given) and the dates from the
    // program settings; ReadFailed tells whether the lists could be read.
    explicit CStatsData(CSQLConnection* connection = nullptr);
    // Reloads classes, their sizes, the numbers of pupils and teachers and the schools.
    [[nodiscard]] bool LoadLists();
    // The rows of the tables by classes: the class list and, among them in key order, the classes none of
    // whose readers is active any more that borrowed from the year start to the year end or hold loans
    // now (their loans count like any others); each with its number of active readers. With a condition on
    // the readers (uCZYTL c), the classes of those readers only, each counting those readers alone.
    [[nodiscard]] bool LoadTableClasses(const QString& readers = QString());

    // Whether a statement failed since the object was built or since the last ClearReadFailure, and the
    // server's reason for the first that did.
    bool ReadFailed() const { return m_readFailed; }
    const QString& ReadError() const { return m_readError; }
    void ClearReadFailure();
    // Runs one statement of the statistics and reads all its rows; false (recorded) when it failed.
    [[nodiscard]] bool Read(const QString& sql, QList<QStringList>& rows);
    // The first column of the first row (NoRow without a row, 0 for NULL); false (recorded) when the
    // statement failed.
    [[nodiscard]] bool GetSQLInt(const QString& sql, int& out);

    // The counts; NoRow when the statement failed (recorded: ReadFailed).

    int CountVisits(const QString& from, const QString& to, bool library);
    int CountLoansByType(const QString& from, const QString& to, bool books);
    int CountGroupLoans(const QString& from, const QString& to, bool pupils);
    int CountClassLoans(const QString& from, const QString& to, const QString& classKey);
    int CountGroupReaders(const QString& from, const QString& to, bool pupils);
    int CountClassReaders(const QString& from, const QString& to, const QString& classKey);

    // Keys of the grouped counts: a class key, or one of the two groups.
    static QString PupilsKey() { return QStringLiteral("\x01P"); }
    static QString TeachersKey() { return QStringLiteral("\x01N"); }
    // TermsAndMonths: "key\tYYYY-MM|abcd", where a, b, c and d are 1 or 0 as the loan day lies in term I,
    // II, III (always 0 in a two-term year) and the whole school year (the ranges of PeriodRange).
    enum Bucket { WholeRange = 0, ByDay = 1, ByMonth = 2, TermsAndMonths = 3 };
    // Loans (readers: distinct borrowing readers) with DT_WYP in [from, to], counted per class key and per
    // group (pupils, teachers), in one statement. With a bucket the keys are "key\tDAY" or "key\tYYYY-MM".
    // Books only when the include-periodicals flag is 0. False (recorded) when the query failed.
    [[nodiscard]] bool GroupedLoans(const QString& from, const QString& to, bool readers, Bucket bucket, QHash<QString, int>& out);

    // Loans now (uWYPOZ) per class key and group, books only when the flag is 0.
    [[nodiscard]] bool CurrentLoans(QHash<QString, int>& out);
    // In one statement, per class key and group as GroupedLoans gives them: for each range [from, to] of
    // ranges the loans (loans[i]) and the borrowing readers (readers[i]), and the loans now (now). With a
    // condition on the readers (uCZYTL c), of those readers only.
    [[nodiscard]] bool LoansReadersAndNow(const QList<QPair<QString, QString>>& ranges, QList<QHash<QString, int>>& loans,
                            QList<QHash<QString, int>>& readers, QHash<QString, int>& now,
                            const QString& readerCondition = QString());
    // The condition that a reader (uCZYTL c) belongs to the school: his own school mark is the school's.
    static QString SchoolSql(const QString& school);
    // The key of a class in the grouped counts (class keys compare without regard to case).
    static QString Fold(const QString& classKey) { return classKey.toCaseFolded(); }

    QString LoanPeriodCondition(int code) const;
    // The DT_ODW condition of a day-selection period (-10 year, -1..-3 terms, 1..12 a month of the period:
    // its days of the period, as PeriodMonthOf gives them; the year does not change them).
    QString DayCondition(int year, int period) const;
    [[nodiscard]] bool LoadVisitDays(int year, int period, bool readingRoom);
    // The reading-room days of a period as LoadVisitDays(year, period, true) keeps them, together with each
    // day's count (its first row), read in one statement. False (recorded) when the statement failed.
    [[nodiscard]] bool LoadReadingRoomDays(int year, int period, QHash<QString, int>& counts);
    [[nodiscard]] bool LoadVisitMonths();
    // Sets the year field from the year start of the statistics dates and forgets the kept day list: the
    // months of a table lie in the school year its terms and year do.
    void ResetYear();
    // The calendar year of a month (1..12) of the period: the twelve months that begin with the month of
    // the year start, so that every month column, row and title names the month the period holds, for a
    // period starting in September, in March or on 1 January alike.
    int MonthYear(int month) const;
    // One month row or column of the period: the month (1..12), its calendar year (MonthYear) and the days
    // of the period [year start, year end] in that one calendar month, as an inclusive date range (none
    // when the period does not reach the month). A month cell counts those days and no other: none for a
    // month outside a shorter period, the days from the start or up to the end for the period's edge
    // months. In a period longer than twelve months the days after the twelfth month (of the start's
    // month number, a year later) are in no month: they count in the year and the terms only. A month is
    // a part of a month when its days are not the whole calendar month.
    struct PeriodMonth {
        int month = 0;
        int year = 0;
        QList<QPair<QString, QString>> ranges;
        bool part = false;
    };
    // The twelve months of the period, from the month of the year start.
    QList<PeriodMonth> PeriodMonths() const;
    // The month of that number among them (an empty one for a number outside 1..12).
    PeriodMonth PeriodMonthOf(int month) const;
    // What the tables of a period longer than twelve months leave out of their months: the text that
    // names the days after the twelfth month (a second part of the start's month) and where they count;
    // empty for a period of twelve months or less.
    QString DaysOutsideMonths() const;
    // The condition that a date column lies in one of the month's days ("1=0" for a month without days).
    static QString MonthCondition(const PeriodMonth& month, const QString& column);
    // A month's label (its Roman numeral, or its two digits) with the mark of a part of a month.
    static QString MonthLabel(const QString& text, bool part);
    // The month (1..12) of a label made by MonthLabel from a Roman numeral; 0 for another text.
    static int MonthOfLabel(const QString& label);
    // A day's reading-room count in SQL (column ILOSC): a missing or negative count reads as 0.
    static QString ReadingRoomCountSql();

    // Checks the statistics dates: at most 366 days, the terms in order inside the period (a term may be
    // empty). 0: fine; 1: an error (message shown, stop); 2: fine but today is outside the range (warning
    // shown).
    int ValidateDates(const QString& today);
    // The range of a term or the year: code 0 year, 1..3 terms; false for another code.
    bool PeriodRange(int code, QString& from, QString& to) const;
    // The first and last day of a month of a calendar year.
    static void MonthRange(int year, int month, QString& from, QString& to);

    CSQLConnection* m_connection = nullptr;
    CSQLQuery m_query;
    QStringList m_days;
    QStringList m_schools;
    QStringList m_classes;
    QList<int> m_classSizes;
    QStringList m_tableClasses;
    QList<int> m_tableClassSizes;
    int m_pupils = 0;
    int m_teachers = 0;
    QList<int> m_months;
    int m_year = 0;
    int m_period = 0;
    QString m_yearStart;
    QString m_term2Start;
    QString m_term3Start;
    QString m_yearEnd;
    bool m_twoTerms = true;
    bool m_groupOfSchools = false;
    int m_includePeriodicals = 1;

private:
    // The class keys of pupils meeting the condition (on uCZYTL c), ordered, with their active readers.
    bool ReadClasses(const QString& condition, QStringList& classes, QList<int>& sizes);
    int Count(const QString& sql);
    QString BooksOnly() const;
    QString LoanJoin() const;
    bool GroupedCount(const QString& table, const QString& where, bool readers, Bucket bucket, QHash<QString, int>& out);
    // Runs a statement grouped by class key and by group (pupils "P", teachers "N") and hands each row to
    // take with its key: the folded class key, or "\x01" and the group; readers without a class are passed
    // over. False (recorded) when the statement fails.
    bool GroupRows(const QString& sql, const std::function<void(const QString&, const QStringList&)>& take);
    int m_dayYear = 0;
    bool m_dayReadingRoom = false;
    bool m_readFailed = false;
    QString m_readError;
};
