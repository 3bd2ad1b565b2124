#pragma once
// The figures of the collection value report: how many book copies a range of the collection holds and
// what they are worth, split by the currency of the price (the old złoty of before 1995, the row "Do
// 31.12.1994", and the złoty, the row "Od  1.01.1995"; each copy by its currency, whatever its entry
// date says, so that every copy is counted) and by stock or withdrawal, with the retrospective withdrawals
// of the inventory books; and a table by way of acquisition. In withdrawals mode the same for the
// withdrawn copies alone, with a table by kind of withdrawal (withdrawals without a kind in a row of their
// own).
//
// The period rows show the prices as they are kept, each currency's sum; every value in złoty (the totals,
// the table by way or kind) is the sum of the copies' values, each valued by itself (Money::PriceValueSql),
// added exactly, as in the inventory book and the registers. A value the database gives as NULL shows
// "brak"; a statement that fails makes the report not whole (ReadFailed): Compute then leaves its tables
// without rows, for its totals would be no totals.

#include "CollectionReportRange.h"
#include "CollectionReportTable.h"

class CSQLConnection;

class CollectionValueReport {
public:
    // The four groups of book copies of the period rows.
    enum Group { OldInStock, OldWithdrawn, NewInStock, NewWithdrawn };

    CollectionValueReport(CSQLConnection* connection, const CollectionReportRange& range);

    // The range's filter: its non-empty conditions in the order dates, numbers, books, ways (kinds),
    // parenthesised, restricted to withdrawn copies in withdrawals mode.
    QString RangeFilter() const;
    static QString GroupTail(Group group);
    // head + filter + " AND " (when the filter is not empty) + tail.
    QString Statement(const QString& head, const QString& tail) const;

    // Fills the three tables as the mode asks; without rows when a figure could not be read.
    void Compute();
    void FillCounts();
    void FillValues();
    void FillByWayOfAcquisition();
    void FillWithdrawnCounts();
    void FillWithdrawnValues();
    void FillByWithdrawalKind();

    const CollectionReportRange& Range() const { return m_range; }
    // Whether a figure of the tables could not be read.
    bool ReadFailed() const { return m_readFailed; }
    bool WithdrawalsMode() const { return m_range.withdrawalsMode != 0; }

    CollectionReportTable m_copies; // "Ilość"
    CollectionReportTable m_values; // "Wartość"
    CollectionReportTable m_byWay;  // "Wpływy" or "Rodzaje"

    static QString Missing() { return QStringLiteral("brak"); }
    // The sum of counts as "%d" ("brak" counts as 0); "brak" when every part is "brak".
    static QString SumCounts(const QStringList& parts);
    // The exact sum of the amounts (texts with a decimal comma or point; "brak" and an empty text count as
    // 0) in the form of Money::Padded; "brak" when every part is "brak".
    static QString SumAmounts(const QStringList& parts);
    // "%3.1f" with a decimal comma of part * 100 / whole, "---" when the whole is 0.
    static QString Percent(double part, double whole);

private:
    struct Retrospective {
        bool present = false;
        QString count;
        QString value;
    };
    // The first value of a statement as text: "" when it failed, "brak" for NULL, a decimal comma.
    QString Value(const QString& sql) const;
    void LoadRetrospective();
    void LoadGroups(const QString& from, bool withdrawnOnly);
    // The retrospective figures and the groups' counts and sums, of the withdrawn copies only or of all.
    void LoadFigures(bool withdrawnOnly);
    void FillGroupedTable(bool kinds);

    CSQLConnection* m_connection;
    CollectionReportRange m_range;
    Retrospective m_retro;
    bool m_retroLoaded = false;
    QString m_counts[4];
    QString m_sums[4];    // the prices as kept, in the group's currency
    QString m_worth[4];   // their value in złoty, copy by copy
    QString m_noPrice[4]; // copies of the group without a price
    bool m_groupsLoaded = false;
    mutable bool m_readFailed = false;
};
