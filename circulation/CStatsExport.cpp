/*
 * Turns the rows of a finished statistics grid into UPDATE statements for the repository and
 * counts how many rows really changed. Both exports find their rows by position, counting from the
 * grid's end, so they depend on the order in which the table was built. Each adds to expected
 * before it runs an update and to written from the count that comes back. ExportOutcomeText then
 * compares the two, so a failed update or an absent repository row shows up in the closing message
 * instead of stopping the export.
 */
#include "CStatsExport.h"

#include "CStatsData.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYStatGrid.h"

namespace {
// Runs an UPDATE and returns the number of rows it changed (0 when it failed).
int UpdatedRows(CSQLConnection* repository, const QString& update)
{
    int n = 0;
    // The UPDATE runs inside a CTE whose RETURNING gives one row per changed row, so a single
    // scalar query both writes and counts. An UPDATE that matches nothing yields 0, the same as a
    // failure.
    if (!Sql::ScalarInt(repository, QStringLiteral("WITH u AS (%1 RETURNING 1) SELECT COUNT(*) FROM u").arg(update), n))
        return 0;
    return n;
}

QString Dot(double value)
{
    // The number goes into the SQL unquoted, where a decimal comma would be read as a separator
    // between assignments.
    return FormatFloatDot(value, 2);
}
} // namespace

StatsExportResult ExportSyntheticStatistics(const CVEYStatGrid& grid, CSQLConnection* repository, int schoolId,
                                            const std::function<void(int)>& progress)
{
    StatsExportResult result;
    const int rows = grid.GetRowCount();
    // Row 0 is the header and the last row the total, so a grid of 14 rows gives months in rows 1
    // to 12.
    for (int r = 1; r <= rows - 2; ++r) {
        ++result.expected;
        // A row's month from its label (a part of a month's label too).
        const int month = CStatsData::MonthOfLabel(grid.GetText(0, r));
        // A label that names no month writes nothing but is already in expected, so the result
        // cannot be complete.
        if (month != 0) {
            result.written += UpdatedRows(repository,
                                          QStringLiteral("UPDATE uStatSyntetyk SET wypoz=%1, odwiedziny=%2, srdzienna=%3, "
                                                         "odwczytelnia=%4, wypczas=%5 WHERE idSzkola=%6 AND miesiac=%7")
                                              .arg(QString::number(grid.GetInt(1, r)),
                                                   QString::number(grid.GetInt(2, r)),
                                                   Dot(grid.GetFloat(3, r)),
                                                   QString::number(grid.GetInt(4, r)),
                                                   QString::number(grid.GetInt(5, r)),
                                                   QString::number(schoolId),
                                                   QString::number(month)));
        }
        if (progress)
            progress(r);
    }
    return result;
}

StatsExportResult ExportQuantityStatistics(const CVEYStatGrid& grid, CSQLConnection* repository, int schoolId,
                                           const std::function<void(int)>& progress)
{
    StatsExportResult result;
    const int rows = grid.GetRowCount();
    // Without a header, a teachers row and a total there is nothing to read; expected stays 0,
    // which complete() treats as not complete.
    if (rows < 3)
        return result;
    const auto write = [&](int type, const int v[4]) {
        ++result.expected;
        result.written += UpdatedRows(repository,
                                      QStringLiteral("UPDATE uStatIlosc SET iloscObecnie=%1, wypozObecnie=%2, "
                                                     "czytelWRoku=%3, wypoWRoku=%4, sredniaWypoz=%5, sredniaWypozWRoku=%6 "
                                                     "WHERE idSzkola=%7 AND typ=%8")
                                          .arg(QString::number(v[0]),
                                               QString::number(v[1]),
                                               QString::number(v[2]),
                                               QString::number(v[3]),
                                               Dot(SafeRatio(v[1], v[0])), Dot(SafeRatio(v[3], v[2])),
                                               QString::number(schoolId),
                                               QString::number(type)));
    };
    int pupils[4] = {0, 0, 0, 0};
    // Classes end at rows - 3, because the last two rows are the teachers and the total. With 23
    // rows, 1 to 20 are summed, 21 is the teachers and 22 the total.
    for (int r = 1; r <= rows - 3; ++r) {
        for (int c = 0; c < 4; ++c)
            pupils[c] += grid.GetInt(c + 1, r);
        if (progress)
            progress(r);
    }
    write(1, pupils);
    int teachers[4], total[4];
    for (int c = 0; c < 4; ++c) {
        teachers[c] = grid.GetInt(c + 1, rows - 2);
        total[c] = grid.GetInt(c + 1, rows - 1);
    }
    write(2, teachers);
    write(3, total);
    return result;
}

QString ExportOutcomeText(const StatsExportResult& result, bool synthetic)
{
    if (result.complete())
        return synthetic ? QStringLiteral("Statystyka syntetyczna wyeksportowana!")
                         : QStringLiteral("Statystyka ilościowa wyeksportowana!");
    return QStringLiteral("%1 nie została wyeksportowana w całości: zapisano %2 z %3 wierszy repozytorium.")
        .arg(synthetic ? QStringLiteral("Statystyka syntetyczna") : QStringLiteral("Statystyka ilościowa"),
             QString::number(result.written),
             QString::number(result.expected));
}
