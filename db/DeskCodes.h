#pragma once
// How the lending desk reads a scanned code, for the paths that bring a code into the collection: the
// desk takes a code for a reader's code first, then for the inventory number of a copy in the
// collection (its leading digits, leading zeros too, and the letter mark of an inventory book in any
// case: "0012a" is copy 12A), and only then for a copy's barcode. A barcode the desk reads as another
// copy's number would lend that copy instead, whichever of the two came first.
//
// A save that brings in a number or a barcode takes the lock of the code as the desk reads it inside
// its transaction before it checks: two workstations saving the number and the barcode that the desk
// reads alike wait for each other, and the second sees the first. Such a save also shares the lock of the
// letter mark it reads, which a change of an inventory book's mark to that mark takes alone: the change
// and the save see each other as well.

#include <QList>
#include <QString>

class CSQLConnection;

namespace DeskCodes {

// The inventory number and letter mark the desk would read the code as; false when it reads none.
bool ReadAsNumber(const QString& code, int& number, QString& mark);

// The lock of the number with the mark as the desk reads it, held to the end of the open transaction.
// Locks of several numbers are taken in one order. False when a lock could not be taken.
struct Number {
    int number = 0;
    QString mark;
};
[[nodiscard]] bool Lock(CSQLConnection* connection, QList<Number> numbers, QString* error = nullptr);
// The lock of a letter mark for a book's mark changing to it, held alone to the end of the transaction.
[[nodiscard]] bool LockMark(CSQLConnection* connection, const QString& mark, QString* error = nullptr);

// A letter mark the desk reads back: letters only (no digit, blank or sign, which the desk would read as
// part of the number or pass over). The main book's empty mark reads back too.
bool IsReadableMark(const QString& mark);

// The codes the desk would read as the numbers of the book's copies in stock if the book's mark were
// the mark given: copies' barcodes and readers' codes, each as "code (egzemplarz 37B)" or "code
// (czytelnik Nowak Jan)"; a copy's own barcode is not counted. -1 when they could not be read.
int CodesReadAsBookNumbers(CSQLConnection* connection, int bookId, const QString& mark, QStringList& codes,
                           QString* error = nullptr);

// A barcode of a copy other than exceptCopy that the desk reads as the number with the mark (the
// book's). Returns 1 with the barcode and its copy's inventory number (empty for a copy outside the
// books), 0 when there is none, -1 when it could not be read.
int BarcodeReadAs(CSQLConnection* connection, int number, const QString& mark, int exceptCopy, QString& barcode,
                  QString& holder, QString* error = nullptr);

// A copy coming back into the collection (a withdrawal undone): locks its number as the desk reads it
// and finds a barcode of another copy that the desk reads as it. Returns 1 with the barcode, its copy's
// number and the returning copy's number, 0 when there is none, -1 when it could not be read.
int ReturningCopyClash(CSQLConnection* connection, int copyId, QString& barcode, QString& holder, QString& number,
                       QString* error = nullptr);
// The refusal told for such a clash.
QString ClashText(const QString& barcode, const QString& holder, const QString& number);

} // namespace DeskCodes
