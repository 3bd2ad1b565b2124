#pragma once
// The few number conversions that the print engine and the statistics grid show and read: decimal
// texts, the leading number of a text, and numbers with a decimal comma for the user.

#include <QString>

namespace VeyNum {

// Decimal text, "-" before a negative value.
QString IntToStr(int value);
// Leading blanks skipped, optional sign, digits up to the first other character; 0 without a digit.
int StrToInt(const QString& text);
// The leading number of the text; a comma and a point both serve as the decimal separator; 0 without one.
double StrToFloat(const QString& text);
// The value with the given number of decimals and a decimal comma ("33,3").
QString FormatFloat(double value, int decimals);
// For x >= 0: the nearest whole number, an exact half rounded up.
int RoundHalfAway(double x);

constexpr double Pi = 3.1415926535;

} // namespace VeyNum
