#pragma once
// How the lending desk reads a scanned code, for the paths that bring a code into the collection: the
// desk takes a code for a reader's code first, then for the inventory number of a copy in the
// collection (its leading digits, leading zeros too, and the letter mark of an inventory book in any
// case: "0012a" is copy 12A), and only then for a copy's barcode. A barcode the desk reads as another
// copy's number would lend that copy instead, whichever of the two came first.
//
// A save that brings in a number or a barcode takes the lock of the code as the desk reads it inside
// its transaction before it checks: two workstations saving the number and the barcode that the desk
// reads alike wait for each other, and the second sees the first.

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
