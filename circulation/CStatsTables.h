#pragma once
// The circulation statistics tables. Each Build* fills the statistics grid from the counts of
// CStatsData and sets the grid's title (and, for the tables by reader groups, its chart data). The
// selectors of the statistics dialog (period, class, level, school, reader group, "Bez czasopism") are
// plain members here, so the tables can be computed without a window.

#include <QString>
#include <QStringList>
#include <functional>

class CStatsData;
class CVEYStatGrid;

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
    void BuildSynthetic();
    void BuildDaily(bool readers = false);
    void BuildDailyReaders() { BuildDaily(true); }
    void BuildTermStatistics();
    void BuildReadingRoomVisits();

    // ---- Tables by reader groups ----------------------------------------------------------------
    enum Scope { ClassScope = 0, LevelScope = 1, SchoolScope = 2, AllScope = 3 };
    void BuildLoanStructure(int scope);
    void BuildLevelAverages(bool bySchool);
    void BuildClassAverages(bool bySchool);
    void BuildBestReaders(int scope);
    void BuildClassReaderList();
    void BuildReaderCounts();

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
    void Start(int columns, int rows);
    void Finish();
    void Column(int index, const QString& title, int width, int alignment = 1);
    void Range(int n);
    void Step();
    QString ScopeCondition(int scope) const;
    QString BooksOnly() const;
    void FillRanked(int sumColumn, int avgColumn, int rankColumn, int n, const QString& dashes);

    CStatsData& m_data;
    CVEYStatGrid& m_grid;
};
