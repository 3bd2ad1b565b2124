#pragma once
// The number conversions of the print engine and the statistics grid: the program's own helpers.

#include "db/Convert.h"

namespace VeyNum {

using ::FormatFloat;
using ::IntToStr;
using ::RoundHalfAway;
using ::StrToFloat;
using ::StrToInt;

inline const double Pi = ::Pi();

} // namespace VeyNum
