// English texts of the PC/SC result codes.
#pragma once

#include <cstddef>

namespace veysc {

constexpr int kErrorTextSlots = 59;
constexpr std::size_t kErrorTextMaxLength = 96;   // characters of the longest text, without the zero

// The slot of a code: 0 for success, 1..47 for 0x80100001..0x8010002F, 48..57 for
// 0x80100065..0x8010006E, 58 ("Unknown error.") for every other code.
int ScardErrorSlot(long code);

// The text of a code (never null).
const char* ScardErrorText(long code);

}  // namespace veysc
