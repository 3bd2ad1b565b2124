#pragma once
// Money as every figure of the collection shows it: amounts are whole hundredths (grosze) held in a 64-bit
// integer and added exactly, never as floating point; and the one rule that values a copy's price in
// złoty, in C++ and in SQL.
//
// A copy's price is kept with its kind (ZKS_R_CENY, an entry's currency): any nonzero kind is the current
// złoty; 0, and a kind never recorded (old data), the old złoty from before the denomination of
// 1 January 1995 (10,000 old złoty to one złoty). A copy's value in złoty is its price, for an old-złoty
// price the ten-thousandth of it rounded to whole grosze, halves away from zero, and one grosz for a
// price between 0 and 100 old złoty. A sum of values is the exact sum of the copies' values, so that one
// set of copies has one value in every printout, list, dialog and report, whatever parts it is added in.

#include <QString>
#include <QtGlobal>

namespace Money {

// An amount in hundredths of its unit: grosze, or hundredths of an old złoty for an old-złoty sum.
using Amount = qint64;

// Reads an amount written in decimals ("1234.5", "-0,05", " 12 "): an optional sign, digits and an
// optional decimal point or comma with digits; digits beyond the hundredths round half away from zero.
// False (amount 0) for an empty text, anything else, or an amount too large to hold.
bool Read(const QString& text, Amount& amount);
// As Read, 0 for a text that is no amount (a NULL of the database reads as an empty text).
Amount FromText(const QString& text);

// The one text of an amount that the program shows or prints: two decimals after a decimal comma
// ("1234,50", "-0,05"), whatever the locale. Exports for other programs write their own forms.
QString Text(Amount amount);
// As Text, right-aligned in 15 characters (the form of the collection value report).
QString Padded(Amount amount);
// The shown text of an amount as the database or a stored text gives it ("12.5" gives "12,50"): empty for
// an empty text, and a text that is no amount as it stands, so that nothing stored is hidden.
QString Shown(const QString& stored);
// The same text made by the server from a numeric column (for grids that show a column as it comes):
// two decimals after a decimal comma, NULL for NULL.
QString ShownSql(const QString& column);

// Whether a kind of price, as the database gives it as text, is the old złoty: 0, a text without a
// leading whole number, or none.
bool IsOldCurrency(const QString& kind);
// The same rule as an SQL condition on a column of the kind of price (a whole number, or its text).
QString OldCurrencySql(const QString& column);

// A copy's value in złoty: price holds the stored price in hundredths of its currency.
Amount PriceValue(Amount price, bool oldCurrency);
// The same from the texts the database gives for the price and its kind; 0 for an empty price.
Amount PriceValue(const QString& price, const QString& kind);
// The same rule in SQL over a price column (numeric) and a column of its kind: a numeric with two
// decimals, NULL for a NULL price. Sums of it are exact.
QString PriceValueSql(const QString& price, const QString& kind);

} // namespace Money
