#pragma once
// The stocktaking in the database: starting one (vey_holdingcheck_init), reopening the last one, deleting a
// closed one, finding the open one, looking entries up and marking them found, counting them, and closing
// the open one. Plain functions over one connection; no boxes except where a comment says so.
//
// Values from the user (notes, codes, protocol texts) go to the database as bound parameters and are
// stored as typed.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;

namespace Stocktaking {

// Entry statuses (HOLDINGCHECKENTRY.status).
enum EntryStatus { RelativeAbsence = 1, AbsoluteAbsence = 2, Found = 3, Withdrawn = 4, Loaned = 5 };

struct StartRequest {
    QString startDate;       // "yyyy-MM-dd"
    QString note;            // stored as typed
    QList<int> books;        // inventory-book ids; every book of the scope, never empty in use
    QList<int> ways;         // ways of acquisition; empty: all ways
    bool withoutWay = true;  // "Bez sposobu nabycia" belongs to the scope
    int lastHoldingCheckId = 0;
    int lastLegacyId = 0;
};

// What a start came to: status 0 and res 0 started; 10 refused (one is open); res 9 failed and nothing
// kept; -1 the statement could not be run.
struct StartOutcome {
    int status = -1;
    int res = -1;
    bool Started() const { return status == 0 && res == 0; }
    bool Refused() const { return status == 10 || res == 10; }
};

// The id lists as the procedure takes them: "1, 2, 3".
QString JoinIds(const QList<int>& ids);

StartOutcome Start(CSQLConnection* connection, const StartRequest& request, QStringList* messages = nullptr);

// vey_holdingcheck_unend quietly: 0 reopened, 1 failed, 2 no stocktaking, 3 one is open; -1 not run. In the
// same transaction the reopened stocktaking takes in what its copies went through while it was closed
// (StocktakingScope::FollowReopened).
int UnendHoldingCheck(CSQLConnection* connection, QStringList* messages = nullptr);

// vey_holdingcheck_del: res of the procedure (0 deleted, 1 none, 2 open, 3 named by a later one, 9 failed);
// -1 not run.
int Delete(CSQLConnection* connection, int holdingCheckId, QStringList* messages = nullptr);

// The open stocktaking: the highest open HOLDINGCHECK id, else the highest open SKONTRUM_INFO id (legacy);
// id 0 when none is open; -1 when it could not be read.
struct Active {
    int id = 0;
    bool legacy = false;
};
Active FindActiveStocktaking(CSQLConnection* connection, bool* ok = nullptr);

// 1: some entry's inventory number reads as the text; 2: the text is a barcode that names an entry; 0
// neither; -1 failed. A barcode names the entry of the copy that holds it now (whatever barcode the entry
// kept from the start, and wherever the copy was at the start: renumbered or moved to another book
// meanwhile), and only when no copy holds it the entries that had it at the start; so do the look-up and
// the marking by barcode below (in a book: a copy in that book now or at the start).
int ClassifyCode(CSQLConnection* connection, int holdingCheckId, const QString& text);

// A code typed or scanned for a book with the given letter mark: upper-cased and trimmed; the letter mark
// is taken off only when it ends the text and digits stand before it ("12A" -> "12" for mark "A"; "A12"
// and "1A2" stay as they are).
QString NormalizeCode(const QString& text, const QString& letterMark);

struct EntryInfo {
    bool found = false;
    int status = 0;
    int inventoryNumber = 0;
    int bookId = 0;
    QString description; // "Nr inwentarzowy: ...\nAutor/hasło: '...'..."
};
// mode 2: inventory number in the book; 3: barcode in the book; 4: barcode in any book. ok false when the
// query failed.
EntryInfo DescribeEntry(CSQLConnection* connection, int holdingCheckId, int mode, const QString& text, int bookId,
                        bool* ok = nullptr);

// Outcome of a marking. Unknown: no entry of the stocktaking has the code as inventory number or barcode;
// NotFound: none in the book (in the stocktaking for a barcode looked up in every book); LookupError: the
// entry could not be read; Declined: the user answered No.
enum class MarkResult {
    Marked,
    NotFound,
    AlreadyFound,
    NotSubjectWithdrawn,
    NotSubjectLoaned,
    Closed,
    Legacy,
    Error,
    Unknown,
    LookupError,
    Declined
};

// Marks the entries found: by inventory number in the book, or by barcode in the book (any book when the
// book id is below 1). Refused (Closed) when the stocktaking is no longer open, also when another
// workstation closed it a moment ago: the stocktaking row is locked while the entries change.
bool MarkByInventoryNumber(CSQLConnection* connection, int holdingCheckId, int inventoryNumber, int bookId,
                           MarkResult* result = nullptr);
bool MarkByBarcode(CSQLConnection* connection, int holdingCheckId, const QString& barcode, int bookId,
                   MarkResult* result = nullptr);

// How a code is marked: a barcode looked up in every book of the stocktaking (and every entry with it
// marked), and the question asked before the marking (none: marked at once; false: declined).
struct MarkOptions {
    bool anyBook = false;
    std::function<bool(const EntryInfo& entry)> confirm;
};

// The whole marking of one code in one book, the one path of the stocktaking window and its mark
// dialog: the stocktaking still open, classify, look up, refuse what is not subject or already found,
// confirm, mark (an inventory number: its entry; a barcode: the entries with it in the book, or in every
// book). entry (optional) receives the description of the entry, codeKind the kind of the code (1
// inventory number, 2 barcode, 0 neither, -1 not classified) and text the code as looked up.
MarkResult MarkCode(CSQLConnection* connection, int holdingCheckId, const QString& code, int bookId,
                    const QString& letterMark, EntryInfo* entry = nullptr, const MarkOptions& options = MarkOptions(),
                    int* codeKind = nullptr, QString* text = nullptr);

// Entries still to be found (status 1 or 2) of the stocktaking, in one book when bookId >= 1.
int RemainingCount(CSQLConnection* connection, int holdingCheckId, int bookId = 0);
// The same for an old-storage stocktaking: the copies of its list (SKONTRUM) in a book.
int LegacyRemainingCount(CSQLConnection* connection, int skontrumId, int bookId);

// kind 1 subject (status < 4), 2 found, 3 on loan, 4 shortages with value, 5 absolute shortages with value.
// False when the entries cannot be counted: count and value are then no figures to show.
[[nodiscard]] bool CountEntries(CSQLConnection* connection, int holdingCheckId, int bookId, int kind, int& count, QString& value);

// The book's "name (mark)"; empty when the book is gone. ok, when given, is false when it cannot be read.
QString GetBookCaption(CSQLConnection* connection, int bookId, bool* ok = nullptr);

struct CloseFields {
    QString endDate;
    QString startNote;
    QString endNote;
    QString committee;
    QString committeeNotes;
    QString inspectionBasis;
    QString attachments;
};
// Closes the open new-storage stocktaking: its row and PARAM 14 in one transaction; false when it is not
// open any more or a statement failed (nothing changes then). error receives the database's text.
bool CloseHoldingCheck(CSQLConnection* connection, int holdingCheckId, const CloseFields& fields,
                       QString* error = nullptr);
// vey_skontrum_end: 0 closed, 1 no open stocktaking, another value the failure; -1 not run.
int CloseLegacy(CSQLConnection* connection, const QString& endDate, const QString& endNote,
                QStringList* messages = nullptr);

QString MakePrintedOnText();

} // namespace Stocktaking
