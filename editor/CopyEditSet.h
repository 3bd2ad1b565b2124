#pragma once
// The copy edit of the inventory-book and withdrawals windows without a screen: reading one copy with its
// withdrawal entry and its description, reading several copies for the values they share, and writing
// the changes back (one copy with the barcode check, or several copies with the values changed among those
// left open, together with their withdrawal entries in the withdrawals mode).
//
// A save writes only the fields the librarian changed over what the dialog read, each only while the row
// still holds there what was read: another workstation's change of another field stays, and one of a
// changed field is written over only after a question. The currency of the price follows the entry date
// only when the date or the price changes, and a missing entry date stays missing unless one is typed.

#include "db/ChangedColumns.h"
#include "db/Loaded.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

// The fields of the copy edit dialog.
struct CopyEditValues {
    int descriptionId = 0;
    int bookId = 0;
    int number = 0;
    QString numberText; // the inventory number with the book's letter mark, for messages
    int status = 0;
    QString barcode;
    QString remarks;
    int acquisitionId = 0; // SPN_ID, 0 for none
    QString entryDate;     // "YYYY-MM-DD", empty when none
    QString price;         // shown with a decimal comma
    int currency = -1;     // ZKS_R_CENY, -1 for none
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
    // The copy's row version as read.
    QString version;
    // The written columns of the copy and of its withdrawal entry as stored when read.
    StoredColumns stored;
    StoredColumns withdrawalStored;

    bool Withdrawn() const { return withdrawalId > 0 || status != 0; }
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
        // Every copy as read, by ZAS_ID.
        QHash<int, CopyEditValues> copies;
    };
    bool LoadShared(const QList<int>& copyIds, bool withdrawalsMode, Shared& shared);

    // The fields a save may write: the accession data when the copy is not withdrawn (or in the withdrawals
    // mode), the title and author always; several copies: only the values they share.
    struct OpenFields {
        bool date = true, price = true, way = true, document = true, callNumber = true, volume = true, remarks = true,
             title = true, author = true, kind = true, withdrawalDate = true;
    };

    // One copy, values over loaded (the copy as the dialog read it). editable: the accession data may
    // change (the copy is not withdrawn, or the dialog is in its withdrawals mode); the title and author
    // always may. A changed barcode is checked first: a conflict gives BarcodeTaken with its message and
    // writes nothing. The copy and (withdrawalsMode) its withdrawal entry are written in one transaction.
    // A price that cannot be read gives BadPrice, an empty withdrawal number or one another withdrawal of
    // the book has (withdrawalsMode) BadWithdrawalNumber, each with its message, and writes nothing.
    // Declined when the librarian kept another workstation's change of a changed field; Failed with the
    // message CopiesStore::kCopyDeletedElsewhere when the copy was deleted meanwhile, or kWithdrawnMeanwhile
    // when it was withdrawn meanwhile and accession data would go into it.
    enum class SaveResult { Saved, BarcodeTaken, Failed, BadPrice, BadWithdrawalNumber, Declined };
    SaveResult SaveCopy(int copyId, const CopyEditValues& values, const CopyEditValues& loaded, bool editable,
                        bool withdrawalsMode, QString& message, bool* badPrice = nullptr);

    // The assignments of the changed fields among the open ones (values over loaded), in the order of the
    // columns; empty when none changed.
    static ChangedColumns CopyAssignments(const CopyEditValues& values, const CopyEditValues& loaded, const OpenFields& open,
                                          bool* badPrice = nullptr);
    static ChangedColumns WithdrawalAssignments(const CopyEditValues& values, const CopyEditValues& loaded,
                                                const OpenFields& open, bool number);

    // Several copies (and, withdrawalsMode, their withdrawal entries withdrawalIds) in one transaction:
    // the changed open fields of values over shared.reference, each copy only while it still holds what was
    // read of it. True also when nothing changed. On a refusal or failure message says why (and badPrice for
    // a price that cannot be read); nothing is written then. Declined: the librarian kept another
    // workstation's change.
    SaveResult SaveShared(const QList<int>& copyIds, const QList<int>& withdrawalIds, const CopyEditValues& values,
                          const Shared& shared, const OpenFields& open, bool withdrawalsMode, QString& message,
                          bool* badPrice = nullptr);

    const QString& Error() const { return m_error; }

    // A copy withdrawn at another workstation after the dialog read it takes no accession data.
    static const QString kWithdrawnMeanwhile;
    // The written columns of a copy and of a withdrawal entry.
    static const QStringList kCopyColumns;
    static const QStringList kWithdrawalColumns;
    // The label of a written column, for the questions.
    static QString Label(const QString& column);

private:
    // The save of SaveCopy and SaveShared: the copies copyIds and the withdrawal entries withdrawalIds, as
    // loaded holds them. barcode: a new barcode of the one copy; number: the withdrawal number of its entry.
    SaveResult SaveRows(const Shared& loaded, const QList<int>& copyIds, const QList<int>& withdrawalIds,
                        const CopyEditValues& values, const OpenFields& open, bool withdrawalsMode, const QString* barcode,
                        const int* number, QString& message, bool* badPrice);

    CSQLConnection* m_connection;
    QString m_error;
};
