// Percent escapes in list lines, as web forms and mail exports write them:
// "%%" for a percent sign, "%uXXXX" (or "%UXXXX") for one UTF-16 unit, and
// "%XX" for one byte. A run of consecutive byte escapes is one byte string in
// the program's code page, so a character written as several escaped bytes
// ("%E2%82%AC" in UTF-8) becomes that one character.
//
// The hexadecimal digits of an escape are read the way the C runtime's strtol
// reads base 16: leading white space, a sign and a "0x" prefix are accepted,
// reading stops at the first character that is not a hexadecimal digit, and
// the escape always takes its full two (four) characters. An escape whose
// characters begin with no digit at all is no escape; such a "%", or one with
// too few characters after it, stays as it is.
//
// Pure functions; thread-safe. Never fail: any input yields a line.
#ifndef PLK_ACTIONS_PERCENT_ESCAPES_H_
#define PLK_ACTIONS_PERCENT_ESCAPES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lists/code_page.h"

namespace plk {

// Reads `digits` as strtol(digits, nullptr, 16) would; nullopt when no digit
// is read at all. The value is whatever strtol returns for text this short
// (the callers keep only its low byte or unit).
std::optional<long> ReadHexLikeStrtol(std::u16string_view digits);

// Returns `line` with every escape replaced; byte runs are decoded with
// `codec`.
std::u16string DecodePercentEscapes(std::u16string_view line, const TextCodec& codec);

// Removes blanks, tabs and vertical tabs from both ends of `line`.
void TrimBlanks(std::u16string& line);

}  // namespace plk

#endif  // PLK_ACTIONS_PERCENT_ESCAPES_H_
