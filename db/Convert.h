#pragma once
// Small stateless helpers shared by every form: numbers and money to text and back, date texts of the
// form "%Y-%m-%d", Roman month numbers, document-type names, the PESEL check, fields of delimited texts
// and the Polish letters of DOS code page 852.
//
// Numbers shown to users carry a decimal comma (Polish conventions); numbers written into SQL texts use a
// point (FormatFloatDot). Reading accepts either. The process's C numeric locale is never changed.
// Amounts and quotients are double precision throughout.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// ---- Numbers ----
QString IntToStr(int value);
// Leading blanks, an optional sign, then digits up to the first other character; 0 without digits.
// Values beyond the int range are clamped.
int StrToInt(const QString& text);
// "%.<decimals>f" with a decimal comma.
QString FormatFloat(double value, int decimals);
// As FormatFloat with a decimal point, for SQL texts.
QString FormatFloatDot(double value, int decimals);
// The leading number of a text written with a decimal comma or point; 0 when there is none.
double StrToFloat(const QString& text);
double ParseFloat(const QString& text);
// Leading blanks removed, the leading decimal number lies in 1..2147483647 (trailing characters ignored).
bool IsPositiveNumber(const QString& text);
// Every character is "0".."9" (true for the empty text).
bool IsAllDigits(const QString& text);
// The leading run of "0123456789".
QString DigitsPrefix(const QString& text);
// A scanned or typed code read as an inventory number the way the lending desk reads it: the leading
// number (1..2147483647) and the letter mark from the code's first letter on, which is matched against
// the books' marks without regard to case. False when the code does not begin with such a number.
bool ReadInventoryCode(const QString& code, int& number, QString& mark);
// The amount rounded to whole hundredths (halves up), "%15.2f" with a decimal comma: right-aligned in 15.
QString FormatMoney(double value);
// One price in old złoty (PLZ) in new złoty, by the rule of Money::PriceValue: 0.01 when
// 0 < amount < 100, else amount * 0.0001 rounded to whole grosze. Sums are never converted: a sum's
// value is the sum of its prices' values (Money).
double PriceStep(double amount);
// Nearest integer, exact halves away from zero (2.5 -> 3, -2.5 -> -3).
int RoundHalfAway(double x);
// A pie share in whole degrees: trunc(trunc(percent * 360) / 100).
int PercentToDegrees(double percent);
double Pi();

// ---- Text ----
QChar ToUpperChar(QChar c);
// Both lower-cased; true when every character of chars occurs in allowed (true for empty chars).
bool ContainsAllChars(const QString& chars, const QString& allowed);
// Trimmed, cut to begin at its first letter, trimmed on the left; "" without a letter.
QString TrimToFirstLetter(const QString& text);
int CountChar(const QString& text, QChar c);
// The text with each line break (CR LF, CR or LF) turned into one blank: values of a record text, which
// marks its subfields and fields with CR and LF, never carry one.
QString FoldLineBreaks(const QString& text);
// Leading punctuation (at most 10 characters, up to the first ASCII letter, digit or non-ASCII
// character) into prefix, everything else into rest, which is cut to 100 characters.
void SplitNumberPrefix(const QString& source, QString& rest, QString& prefix);
// Replaces the Polish letters of code page 852 by their Windows-1250 codes in the bytes themselves and
// returns a copy of the result; every other byte stays.
QByteArray DosToWin1250(QByteArray& text);
// The n-th field (from 1) of the text cut at the delimiter; "" when n <= 0 or beyond the last field.
QString GetToken(const QString& text, int n, QChar delimiter);
// Fields of the text: a delimiter at the very end opens no further field; "" has none.
int GetTokenCount(const QString& text, QChar delimiter);
// Empties out, then appends every piece of source between occurrences of separator (empty ones too).
void SplitString(const QString& separator, const QString& source, QStringList& out);
// "I" .. "XII" for 1 .. 12, "Error" otherwise.
QString ToRoman(int n);

// ---- Dates ----
// Dates travel as "%Y-%m-%d". The readers take the number before the first "-" as the year, the one
// between the first and the last "-" as the month and the one after the last "-" as the day.
//
// A time value of the program (the counterpart of a whole-second local time) is a QDateTime; the missing
// time is the invalid QDateTime. A calendar date without time is a QDate (invalid when it does not exist).

// Today (local clock) moved by days as "%Y-%m-%d"; -1 gives the open-ended date 2999-01-01.
QString DateFromToday(int days);
// The date text moved by that many calendar days (out-of-range days and months roll over).
QString AddDays(const QString& date, int days);
// "%Y-%m-%d" from its numbers (month and day with a leading zero below 10).
QString FormatYmd(int year, int month, int day);
// Days from b to a (a - b); -1 when either, without trailing blanks, is not 10 characters long; 0 when
// either is not a valid date.
int DaysBetween(const QString& a, const QString& b);
// 28 to 31; 0 for a month outside 1..12. Year 0 counts as a common year.
int DaysInMonth(int year, int month);
int YearOf(const QString& date);
int MonthOf(const QString& date);
int DayOf(const QString& date);
// Local midnight of the date; the missing time (invalid) when the year is outside 1980..2999, the month
// outside 1..12 or the day outside the month.
QDateTime ParseDateToCTime(const QString& date);
// The date with no range check of its own; invalid when it does not exist.
QDate ParseDateToOle(const QString& date);
// "%Y-%m-%d"; "" for a missing time or an invalid date.
QString FormatDate(const QDateTime& time);
QString FormatDate(const QDate& date);
QString FormatOleDate(const QDate& date);
QString FormatOleDate(const QDateTime& time);

// ---- Document types and identity numbers ----
// The kind and level of an OPIS_TYP number in words, e.g. 11 -> "Książka, Wielotomowa na jednym poziomie".
QString DocumentTypeName(int type);
// A valid PESEL number: 11 digits, the check digit and a real birth date.
bool CheckPesel(const QString& text);
