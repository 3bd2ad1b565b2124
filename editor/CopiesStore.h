#pragma once
// The copies of a description in ZASOB: proposing and checking inventory numbers, adding one book copy or
// a range of them, rewriting a copy's accession data, copy barcodes, deleting copies with their loan
// history and reservations, and periodical issues with their binding into volumes.
//
// Every change that writes more than one row runs in one transaction of its own; the unique indexes
// (IX_UNIQUE_ZASOB for the inventory number within its book, IX_ZAS_BARCOD_U for non-empty barcodes)
// decide between two workstations, and their refusal comes back as a message of its own.

#include "CopyEditSet.h"
#include "db/ChangedColumns.h"
#include "db/Loaded.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <functional>

class CSQLConnection;

// The accession data of a book copy or periodical volume as the copy dialog gives it.
struct BookCopyData {
    int descriptionId = 0;
    int bookId = 0;
    QString barcode;
    QString remarks;
    int acquisitionId = 0; // SPN_ID, 0 for none
    QDate entryDate;
    QString price; // as typed, with a decimal comma
    QString document;
    QString callNumber;
    QString volume;
    bool volumeEnabled = true;
    QString title;
    QString author;
    bool periodicalVolume = false;
    // The copy as read (LoadCopy): an update writes the fields changed over it, each over its stored value.
    CopyEditValues read;
};

class CopiesStore {
public:
    explicit CopiesStore(CSQLConnection* connection);

    // The next inventory number of the book (every row of the book counts), 1 for an empty book, -1 on
    // a failed query.
    int NextNumber(int bookId);
    // The letter mark of the book (trimmed), empty when there is none.
    QString LetterMark(int bookId);

    // The price as stored ("12,50" -> "12.50"; empty: no price, an empty text); false for a price that
    // cannot be read (anything but digits with at most one comma, or more than the column holds).
    static bool StoredPrice(const QString& typed, QString& stored);
    // What the price fields let be typed: digits and at most one decimal comma.
    static QRegularExpression PriceInput() { return QRegularExpression(QStringLiteral("[0-9]*,?[0-9]*")); }
    // The stored price as a value of a statement: NULL for no price.
    static QString PriceValue(const QString& stored);
    // The currency of a price entered on the day: 1 the new złoty from 1995-01-01, else 0.
    static int PriceCurrency(const QDate& entryDate) { return entryDate >= QDate(1995, 1, 1) ? 1 : 0; }
    // The text cut to limit characters as an SQL literal, NULL when nothing is left.
    static QString TextOrNull(const QString& text, int limit);
    // The barcode cut to 150 characters; cut tells whether it was longer.
    static QString TruncateBarcode(const QString& code, bool* cut = nullptr);

    // The duplicate check of new inventory numbers first..last (inside the transaction that holds them
    // and the barcode as the lending desk reads them) of the book with the letter mark and the
    // barcode: true and the message when a number or the barcode conflicts with a code in use. Numbers
    // held by withdrawn copies count as taken.
    bool NumbersConflict(int bookId, int first, int last, const QString& barcode, QString& message);
    // Whether the barcode is already a reader's code, another copy's barcode (other than exceptCopy) or
    // the inventory number of a copy in stock: true and the message naming the owner.
    // The messages are those of a barcode set on its own (Rule) or those of the duplicate check of new
    // inventory numbers (Accession).
    enum class Wording { Rule, Accession };
    bool IsBarcodeTaken(const QString& code, int exceptCopy, QString& message, Wording wording = Wording::Rule);

    enum class AddResult { Added, BadRange, RangeTooLarge, OutOfRange, Conflict, Clash, Failed, BadPrice };
    // Adds the copies of the number text (one number, or "first-last" unless in periodical-volume mode),
    // every number checked and all rows in one transaction: nothing is added unless all are. message is
    // the text to show for every result but Added; firstNumber the first number added as text.
    AddResult AddCopies(const BookCopyData& data, const QString& numberText, QString& message, QString& firstNumber);
    // Rewrites the accession data of a copy (book and number stay) that the form changed over the copy as
    // it was read (data.read), as CopyEditSet::SaveCopy writes a copy: a changed field another workstation
    // changed too is written only when the librarian agrees (ChangedQuestion); a copy deleted meanwhile is
    // not written (kCopyDeletedElsewhere). False and the message on a refusal; false with an empty message
    // when the librarian kept the other change.
    bool UpdateCopy(int copyId, const BookCopyData& data, QString& message, bool* badPrice = nullptr);
    // Loads the accession data of a copy; number is its inventory number. A failed read (Error says why)
    // apart from a missing copy.
    [[nodiscard]] Loaded LoadCopy(int copyId, BookCopyData& data, int& number);
    // Shows why a copy's form does not open: the copy is gone, or its read failed (error).
    static void TellCopyNotRead(Loaded read, int copyId, const QString& error);
    // Sets the barcode of a copy after the checks: false and the message on a conflict or failure. shown,
    // when given, is the barcode the window read: one another workstation set since is not written over.
    bool SetBarcode(int copyId, const QString& code, QString& message, const QString* shown = nullptr);
    // Inside the open transaction: holds the barcode as the lending desk reads it (when it reads it as an
    // inventory number) until the transaction ends. False when the lock could not be taken.
    bool LockBarcode(const QString& barcode);

    // Deleting copies.
    enum class Refusal { None, Reserved, Lent, Withdrawn, Stocktaking, HasIssues, Missing, Error };
    Refusal CanDeleteCopy(int copyId);
    static QString RefusalMessage(Refusal refusal);
    bool HasLoanHistory(int copyId, bool& any);
    enum class DeleteResult { Deleted, Refused, NeedsHistoryConsent, Failed };
    // Deletes the copy with its reservations (and its loan history when withHistory) in one
    // transaction, after the refusal checks made again under a lock of the copy's row: refusal tells
    // which check refused. A copy with history is left alone unless withHistory.
    DeleteResult DeleteCopy(int copyId, bool withHistory, Refusal* refusal = nullptr);

    // Periodical issues. A year, serial number or count of -1 stands for an empty value (NULL).
    struct Issue {
        int year = 0;
        int serial = 0;
        QString number;
        QString volumeText;
        int count = 1;
        int lent = 0;
        // The written columns as stored when read.
        StoredColumns stored;
    };
    // Adds an issue to the description; its ZAS_ID, or -1 with the message ("Ten numer egzemplarza już istnieje w bazie."
    // when the year and serial number are in use).
    int AddIssue(int descriptionId, const Issue& issue, QString& message);
    [[nodiscard]] Loaded LoadIssue(int issueId, Issue& issue);
    // Rewrites the fields of an issue the form changed over loaded (the issue as it was read), any number
    // allowed, each only over its stored value, as UpdateCopy does: a loan at the desk meanwhile (the lent
    // count) is no change of them. A new year or serial number must not clash with another issue of the
    // description.
    bool UpdateIssue(int issueId, const Issue& issue, const Issue& loaded, QString& message);
    // Binds the issues into the volume (one transaction); false when one is not an unbound issue of the
    // volume's description.
    bool BindIssues(int volumeId, const QList<int>& issueIds, QString& message);
    // Takes the issues out of the volume volumeId (those still in it).
    bool UnbindIssues(int volumeId, const QList<int>& issueIds);

    const QString& Error() const { return m_error; }

    // The question of fields (their labels, or for several copies each copy's number with them) another
    // workstation changed in a copy since the window read it.
    static QString ChangedQuestion(bool several, const QString& fields);
    static const QString kCopyDeletedElsewhere;
    static const QStringList kIssueColumns;

private:
    bool InsertRow(const BookCopyData& data, int number, const QString& barcode, const QString& price, QString& error);
    QString AccessionAssignments(const BookCopyData& data, const QString& price) const;
    // Stores the barcode (with the other assignments) in a transaction of its own, checked under the
    // lock of the barcode as the desk reads it; failed is the message of a failure.
    bool SaveBarcode(int copyId, const QString& barcode, const QString& assignments, const QString& failed, QString& message,
                     const QString* shown = nullptr);

    CSQLConnection* m_connection;
    QString m_error;
};
