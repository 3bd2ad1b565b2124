#pragma once
// What the copies window of the inventory books decides: the list's select text and filter, whether a
// copy is lent, listed in a stocktaking or has a loan history, the deletion of a copy in one
// transaction, and which marked copies a withdrawal takes.

#include <QList>
#include <QString>

class CSQLConnection;

class InventoryCopies {
public:
    // Grid columns (positions of the select list) the window reads.
    enum Column { ColNumberText = 0, ColBarcode = 1, ColNumber = 16, ColCopyId = 17, ColBookId = 18, ColStatus = 19,
                  ColDescriptionId = 27, ColumnCount = 28 };
    // The way-of-acquisition combo's first two items: all copies, copies without a way.
    enum WayItem { AllWays = 0, NoWay = 1 };

    explicit InventoryCopies(CSQLConnection* connection);

    static QString SelectList();
    // Book copies of the book; way item 1: without a way of acquisition; from 2 on: of the way wayId.
    static QString Filter(int bookId, int wayItem, int wayId);

    // The condition, on the copy id given as an SQL expression, that the copy is out: lent itself or,
    // for a periodical volume, through an issue bound into it.
    static QString OutOnLoan(const QString& copyIdExpr);

    // Each answers false when its query fails (Error() then holds the database's text).
    bool IsLent(int copyId, bool& lent);
    // Listed in a stocktaking the deletion changes: an entry of the open stocktaking, or a row of an old one.
    bool InStocktaking(int copyId, bool& listed);
    bool HasLoanHistory(int copyId, bool& any);
    bool IsAnnualVolume(int copyId, bool& annual);
    // Whether any of the copies belongs to a description on two levels (document type 12).
    bool AnyTwoLevel(const QList<int>& copyIds, bool& any);

    enum class DeleteResult { Deleted, NotDeleted, StocktakingFailed, Failed, HasIssues, InStocktaking };
    // In one transaction: the copy's entry in the open stocktaking and its old-stocktaking rows
    // (withStocktaking), its loan history
    // (withHistory) and the copy itself, which goes only while it is not withdrawn. A periodical volume
    // with bound issues stays (HasIssues), and so does a copy listed in a stocktaking when withStocktaking
    // is off (InStocktaking). Any failure takes everything back.
    DeleteResult Delete(int copyId, bool withStocktaking, bool withHistory);

    // Among the marked copies, those in stock by book and number; lent counts those of them on loan
    // (themselves or a volume's bound issue), which are left out.
    bool CopiesToWithdraw(const QList<int>& marked, QList<int>& toWithdraw, int& lent);

    const QString& Error() const { return m_error; }

private:
    bool Count(const QString& sql, int& count);

    CSQLConnection* m_connection;
    QString m_error;
};
