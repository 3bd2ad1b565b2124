#pragma once
// The circulation statistics tables. Each Build* fills the statistics grid from the counts of
// CStatsData and sets the grid's title (and, for the tables by reader groups, its chart data). The
// selectors of the statistics dialog (period, class, level, school, reader group, "Bez czasopism") are
// plain members here, so the tables can be computed without a window. A table one of whose statements
// failed is not shown: its Build* empties the grid and returns false (the data's ReadError says why).

#include <QString>
#include <QStringList>
#include <functional>

class CStatsData;
class CVEYStatGrid;

// Empties a statistics grid that is not to show anything: no cells, no title, no chart.
void ClearStatTable(CVEYStatGrid& grid);

class CStatsTables {
public:
    CStatsTables(CStatsData& data, CVEYStatGrid& grid);

    // ---- Period list ----------------------------------------------------------------------------
    // The month list as Roman numerals, then the terms and "Rok" when asked; selects the first entry.
    void FillPeriodList(bool withTerms);
    // The selected entry: a term or the year (code 0 year, 1..3 terms; month 0) or a month (code -1,
    // month and its calendar year). False when nothing is selected.
    bool SelectedPeriod(int& code, int& month, int& year) const;
    QString SelectedPeriodCondition() const;
    QString SelectedPeriodName() const;
    QString SelectedPeriodText() const;

    // ---- Tables over time -----------------------------------------------------------------------
    [[nodiscard]] bool BuildSynthetic();
    [[nodiscard]] bool BuildDaily(bool readers = false);
    [[nodiscard]] bool BuildDailyReaders() { return BuildDaily(true); }
    [[nodiscard]] bool BuildTermStatistics();
    [[nodiscard]] bool BuildReadingRoomVisits();

    // ---- Tables by reader groups ----------------------------------------------------------------
    enum Scope { ClassScope = 0, LevelScope = 1, SchoolScope = 2, AllScope = 3 };
    [[nodiscard]] bool BuildLoanStructure(int scope);
    [[nodiscard]] bool BuildLevelAverages(bool bySchool);
    [[nodiscard]] bool BuildClassAverages(bool bySchool);
    [[nodiscard]] bool BuildBestReaders(int scope);
    [[nodiscard]] bool BuildClassReaderList();
    [[nodiscard]] bool BuildReaderCounts();

    // Selectors.
    QStringList m_periodEntries;
    int m_periodIndex = -1;
    bool m_noPeriodicals = false;
    QString m_classKey;
    QString m_level;
    QString m_school;
    // The reader-group selector of the quantity table: schools or "Uczniowie", then "Nauczyciele" and
    // "Wszyscy czytelnicy".
    QStringList m_groupEntries;
    int m_groupIndex = -1;

    std::function<void(int range)> m_progressRange;
    std::function<void()> m_progressStep;
    std::function<QString()> m_today;

private:
    // Begins a table: no statement of it has failed yet.
    void Begin();
    void Start(int columns, int rows);
    // Ends the table; false, with the grid emptied, when one of its statements failed.
    bool Finish();
    void Column(int index, const QString& title, int width, int alignment = 1);
    void Range(int n);
    void Step();
    QString ScopeCondition(int scope) const;
    QString BooksOnly() const;
    void FillRanked(int sumColumn, int avgColumn, int rankColumn, int n, const QString& dashes);

    CStatsData& m_data;
    CVEYStatGrid& m_grid;
};
