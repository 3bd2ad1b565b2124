#pragma once
// One row of KSIEGA_INW as the inventory-book dialog edits it: reading the book, the checks before a
// save and the insert or update. The dialog shows what this class decides.

#include "db/ChangedColumns.h"
#include "db/Loaded.h"
#include <QString>

class CSQLConnection;

struct InventoryBookFields {
    QString name;       // KSINW_NAZWA
    QString mark;       // KSINW_WYR_LIT
    QString lastNumber; // KSINW_OST_UB as typed
    QString value;      // KSINW_WRT_UB as typed, decimal comma
    bool countRetro = false; // KSINW_SUM_RU
    // The stored columns as read (Load), which a changed field is written over.
    StoredColumns stored;
};

class InventoryBookRecord {
public:
    explicit InventoryBookRecord(CSQLConnection* connection);

    // Whether the book has a withdrawn copy (the last number of the paper register is then fixed); a
    // query that cannot run answers true as well.
    bool HasWithdrawnCopies(int bookId);
    // Reads the book; the value comes with a decimal comma. A failed read (Error says why) apart from a
    // missing book.
    [[nodiscard]] Loaded Load(int bookId, InventoryBookFields& fields);

    // The checks of OK on the typed fields: the refusal text, or empty when the book may be written.
    // nameEditable: the name (and letter mark) can be changed (not the main book); bookId: the book
    // changed, whose mark may be no other book's.
    QString Check(const InventoryBookFields& fields, bool isNew, bool nameEditable, int bookId = 0);
    // Inserts (isNew) or updates the book. An update writes only the fields that differ from read (the
    // book as the form read it), so what another workstation saved meanwhile in the others stays; nothing
    // changed writes nothing; and a changed field only while the book still holds there what read.stored
    // holds: otherwise nothing is written and Clashing() names the fields another workstation changed.
    // False when the statement failed or the book is gone: Error() then holds the text to show. A changed
    // mark is refused (Refused(), Error() naming them) where the desk would read existing barcodes or
    // readers' codes as the numbers of the book's copies with it.
    bool Save(const InventoryBookFields& fields, bool isNew, int bookId, const InventoryBookFields& read);
    const QString& Error() const { return m_error; }
    bool Refused() const { return m_refused; }
    // The labels of the fields whose columns the last Save found changed by another workstation (nothing
    // written), and the columns.
    QStringList Clashing() const;
    const QStringList& ClashingColumns() const { return m_clashing; }
    // The stored columns of the book as they are now taken into stored, for the form to write over them.
    [[nodiscard]] Loaded ReadStored(int bookId, const QStringList& columns, StoredColumns& stored);
    static const QStringList kColumns;

    // The refusal of a mark that is not letters only.
    static const QString kMarkOfLetters;
    // The book was deleted at another workstation after the form read it.
    static const QString kBookGone;

private:
    // 1 the mark changes and codes would be read with it (the refusal in m_error), 0 none, -1 failed.
    int MarkChangeClash(const QString& mark, int bookId);
    bool Insert(const InventoryBookFields& fields);
    bool Update(const InventoryBookFields& fields, int bookId, const InventoryBookFields& read);

    CSQLConnection* m_connection;
    QString m_error;
    bool m_refused = false;
    QStringList m_clashing;
};
