#pragma once
// The small tables that the settings pages keep in an order of their own (inventory books, book kinds,
// withdrawal kinds, ways of acquisition, Z39.50 servers): an identity key, an order number given by the
// table's insert trigger, and the rows the pages list. Names come from the fixed table below, never from
// a user.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

class COrderedTable {
public:
    enum Kind { InventoryBooks, BookKinds, WithdrawalKinds, AcquisitionWays, Servers };

    struct Row {
        int id = 0;
        QStringList texts; // the columns the page shows
    };

    COrderedTable(Kind kind, CSQLConnection* connection);

    Kind GetKind() const { return m_kind; }
    QString Table() const;
    QString IdColumn() const;
    QString NumberColumn() const;
    QString TextColumn() const;

    // The page's rows in their order, read in blocks of 10; false when the statement failed.
    bool Fill(QList<Row>& rows) const;
    // Exchanges the order numbers of two rows that the page lists first and second, in one transaction
    // that holds both rows from the reading of their numbers to the writing: two workstations moving
    // rows at once leave each number once. False (and nothing changed) when a number cannot be read, an
    // update fails, or the rows are no longer in that order (another workstation moved them meanwhile).
    bool SwapNumbers(int idFirst, int idSecond) const;
    // Deletes the row with the id; false (with the server's reason in error, when given) when it could not
    // be deleted.
    [[nodiscard]] bool DeleteRow(int id, QString* error = nullptr) const;
    // Whether a stocktaking of the new storage names the inventory book (its entries or its list of books):
    // such a book stays, as the stocktaking's protocol reads it. A failed look-up counts as named.
    bool IsNamedByStocktaking(int id) const;
    // Whether another table refers to the row: descriptions (book kinds), withdrawals (withdrawal kinds),
    // copies (ways of acquisition, inventory books). A failed look-up counts as in use.
    bool IsInUse(int id) const;

private:
    Kind m_kind;
    CSQLConnection* m_connection;
};

// Deletes a page's row; when it cannot be deleted, says so ("Nie udało się usunąć " and what, with the
// server's reason). False then.
bool DeleteOrderedRow(const COrderedTable& table, int id, const QString& what);
