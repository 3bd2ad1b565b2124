#pragma once
// The copy edit of the inventory-book and withdrawals windows without a screen: reading one copy with its
// withdrawal entry and its description, reading several copies for the values they share, and writing
// the changes back (one copy with the barcode check, or several copies with only the values that were
// left open, together with their withdrawal entries in the withdrawals mode).

#include "db/Loaded.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

// The fields of the copy edit dialog.
struct CopyEditValues {
    int descriptionId = 0;
    int bookId = 0;
    int number = 0;
    int status = 0;
    QString barcode;
    QString remarks;
    int acquisitionId = 0; // SPN_ID, 0 for none
    QString entryDate;     // "YYYY-MM-DD", empty when none
    QString price;         // shown with a decimal comma
    QString document;
    QString callNumber;
    QString volume;
    QString title;
    QString author;
    bool periodicalVolume = false;
    // The withdrawal entry (UBYTEK); withdrawalId 0 when the copy has none.
    int withdrawalId = 0;
    int withdrawalKind = 0; // UB_RUB_ID, 0 for none
    QString withdrawalDate;
    QString withdrawalNumber;
    // The copy's row version as read (empty: not known, no check when it is written back).
    QString version;
};

// What the dialog shows of the copy's description.
struct CopyDescriptionInfo {
    int type = 0;
    QString title;
    QString author;
    QString year;
    QString publisher;
};

class CopyEditSet {
public:
    explicit CopyEditSet(CSQLConnection* connection);

    // One copy with its withdrawal entry; a failed read (Error says why) apart from a missing copy.
    [[nodiscard]] Loaded LoadCopy(int copyId, CopyEditValues& values);
    bool LoadDescription(int descriptionId, CopyDescriptionInfo& info);
    // Whether the copy has loan history rows.
    bool HasLoanHistory(int copyId);

    // Several copies: the first row's values and which of them every row shares.
    struct Shared {
        CopyEditValues reference;
        int rows = 0;
        bool anyWithdrawn = false; // a row whose ZAS_STATUS is not 0
        bool sameDate = true, sameWay = true, samePrice = true, sameDocument = true, sameCallNumber = true,
             sameVolume = true, sameRemarks = true, sameTitle = true, sameAuthor = true, sameKind = true,
             sameWithdrawalDate = true;
    };
    bool LoadShared(const QList<int>& copyIds, bool withdrawalsMode, Shared& shared);

    // One copy. editable: the accession data may change (the copy is not withdrawn, or the dialog is in
    // its withdrawals mode); the title and author always may. A changed barcode is checked first: a
    // conflict gives BarcodeTaken with its message and writes nothing. The copy and (withdrawalsMode) its
    // withdrawal entry are written in one transaction.
    // A price that cannot be read gives BadPrice, an empty withdrawal number or one another withdrawal of
    // the book has (withdrawalsMode) BadWithdrawalNumber, each with its message, and writes nothing.
    // The copy is written over the copy as it was read (values.version), as CopiesStore::UpdateCopy
    // writes it: Declined when the librarian kept another workstation's change, Failed with the message
    // CopiesStore::kCopyDeletedElsewhere when the copy was deleted meanwhile.
    enum class SaveResult { Saved, BarcodeTaken, Failed, BadPrice, BadWithdrawalNumber, Declined };
    SaveResult SaveCopy(int copyId, const CopyEditValues& values, bool editable, bool withdrawalsMode, QString& message,
                        bool* badPrice = nullptr);

    // Several copies: which fields are open (unchanged values shared by all copies).
    struct OpenFields {
        bool date = true, price = true, way = true, document = true, callNumber = true, volume = true, remarks = true,
             title = true, author = true, kind = true, withdrawalDate = true;
    };
    // The assignments of the open fields, in the order of the columns; empty when no field is open.
    static QStringList SharedAssignments(const CopyEditValues& values, const OpenFields& open, bool* badPrice = nullptr);
    // One UPDATE of the copies; true also when no field was open (nothing to write).
    bool SaveShared(const QList<int>& copyIds, const CopyEditValues& values, const OpenFields& open, bool* badPrice = nullptr);
    // The withdrawal entries' kind and date where open; true when neither is open.
    bool SaveSharedWithdrawals(const QList<int>& withdrawalIds, const CopyEditValues& values, const OpenFields& open);

    const QString& Error() const { return m_error; }

private:
    CSQLConnection* m_connection;
    QString m_error;
};
