/*
 * Classifies single UTF-16 units, by ASCII ranges or ICU's general categories, and squeezes blanks
 * in place.
 */
#include "address/address_chars.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "address/unit_search.h"

namespace plk {

bool IsLetterOrDigit(char16_t c) {
  if (c < 0x80) return IsAsciiAlnum(c);
  // Surrogates have a category of their own, which the mask below would reject.
  if (c >= 0xD800 && c <= 0xDFFF) return true;
  constexpr std::uint32_t kLetterDigitOrMark = U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK;
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kLetterDigitOrMark) != 0;
}

bool IsCutFromWord(std::u16string_view text, std::size_t begin, std::size_t end) {
  const auto other_script = [](char16_t c) { return c >= 0x80 && IsLetterOrDigit(c); };
  // The bounds tests come first, so a span touching either end of the text reads nothing outside
  // it.
  return (begin > 0 && begin <= text.size() && other_script(text[begin - 1])) ||
         (end < text.size() && other_script(text[end]));
}

void CollapseBlanks(std::u16string& text) {
  if (FindText(text, u"  ") == std::u16string_view::npos) return;
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size(); ++in) {
    // Compares with the last unit kept; out never passes in, so no unread unit is overwritten.
    if (text[in] == u' ' && out > 0 && text[out - 1] == u' ') continue;
    text[out++] = text[in];
  }
  text.resize(out);
}

}  // namespace plk
