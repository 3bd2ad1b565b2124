#pragma once
// The statistics export to the readers repository: this library's synthetic year (one row of
// uStatSyntetyk per month) and its quantities (three rows of uStatIlosc: pupils, teachers, all). Rows are
// only updated, never inserted (they are made when the library is registered); each update counts the
// rows it really changed, so the caller can tell what was written.

#include <QString>
#include <functional>

class CSQLConnection;
class CVEYStatGrid;

struct StatsExportResult {
    int written = 0;  // rows of the repository that were updated
    int expected = 0; // rows the table should have updated
    bool complete() const { return expected > 0 && written == expected; }
};

// From the synthetic table (header, twelve months, total). progress gets each month row's number.
StatsExportResult ExportSyntheticStatistics(const CVEYStatGrid& grid, CSQLConnection* repository, int schoolId,
                                            const std::function<void(int)>& progress = {});
// From the "Wszyscy czytelnicy" quantity table (header, classes, "Nauczyciele", "Razem").
StatsExportResult ExportQuantityStatistics(const CVEYStatGrid& grid, CSQLConnection* repository, int schoolId,
                                           const std::function<void(int)>& progress = {});
// The closing message of an export: the system's own text when every row was written, otherwise how
// many were.
QString ExportOutcomeText(const StatsExportResult& result, bool synthetic);
