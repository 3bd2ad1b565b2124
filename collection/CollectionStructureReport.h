#pragma once
// The figures of the collection structure report: the book copies of a range of the collection counted
// by the book kind of their description, with a row for descriptions without a kind ("Inne"), the total
// and each kind's share.

#include "CollectionReportRange.h"
#include "CollectionReportTable.h"

class CSQLConnection;

class CollectionStructureReport {
public:
    CollectionStructureReport(CSQLConnection* connection, const CollectionReportRange& range);

    // The count statement of the range.
    QString CountStatement() const;
    // One row per book kind in its order, then "Inne" and "RAZEM" (item data: the kind's id, 0 for both).
    // False when the kinds cannot be read (error, when given, says why): the rows are then left empty.
    [[nodiscard]] bool FillKinds(QString* error = nullptr);
    // Counts and shares into the rows. False when the copies cannot be counted: the rows then keep no
    // figures at all rather than zeros.
    [[nodiscard]] bool FillCounts(QString* error = nullptr);

    static QString OtherKindsText() { return QStringLiteral("\"Inne\""); }

    CollectionReportTable m_kinds; // "Rodzaj książki", "Liczba egzemplarzy", "Procent"
    int m_total = 0;

private:
    CSQLConnection* m_connection;
    CollectionReportRange m_range;
};
