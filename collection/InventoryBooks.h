#pragma once
// The inventory books and the copies entered in them as the collection windows read them: the list of
// books in their display order, the range of a book's inventory numbers, the inventory number as shown
// and as typed, and the value carried onto a page of the printed book.

#include <QList>
#include <QString>

#include "db/Money.h"

class CSQLConnection;

namespace InventoryBooks {

// Name of the main book: never deleted, its name and letter mark never changed.
inline const QString kMainBookName = QStringLiteral("Główna");

struct Book {
    int id = 0;
    QString name;
    QString mark; // letter mark, trimmed
};

// The books of KSIEGA_INW by KSINW_NUM. False when the query fails (error gets the database's text).
bool LoadBooks(CSQLConnection* connection, QList<Book>& books, QString* error = nullptr);

// The lowest and highest ZAS_NRI of the book's copies in ZASOB_KSINW; 0 and 0 for a book without copies.
// step tells which read failed: 1 the highest, 2 the lowest.
bool NumberRange(CSQLConnection* connection, int bookId, int& lowest, int& highest, int* step = nullptr);

// The shown form: the number immediately followed by the trimmed letter mark.
QString NumberText(int number, const QString& mark);

// The typed form: leading digits (greater than 0) and the letters from the first alphabetic character.
// False when the text holds no number greater than 0.
bool ParseNumberText(const QString& text, int& number, QString& mark);

// A price text of more than 9 characters (a million and more) is printed whole, grosze included, in the
// printout's smallest font so that it fits its column.
bool IsLongPrice(const QString& text);

} // namespace InventoryBooks

namespace InventoryBooks {

// The value in złoty (Money::PriceValue copy by copy, added exactly) of the book's copies numbered below
// `below`, withdrawn ones included, as the pages before that number carry it; 0 when there is none. False
// when it cannot be read.
bool ValueBelow(CSQLConnection* connection, int bookId, int below, Money::Amount& value);

} // namespace InventoryBooks
