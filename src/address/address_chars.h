// Character classes and one blank rule shared by the repair and the
// recovery of damaged lines. The address classes are ASCII only: no unit at
// or above U+0080 belongs to them. IsLetterOrDigit knows every script: the
// repair asks it whether a unit it would delete belongs to the address.
//
// Pure functions; thread-safe; any input is safe.
#ifndef PLK_ADDRESS_ADDRESS_CHARS_H_
#define PLK_ADDRESS_ADDRESS_CHARS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace plk {

constexpr bool IsAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Units of a domain, bracketed address literals included.
constexpr bool IsDomainChar(char16_t c) {
  return IsAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'[' || c == u']';
}

// Units of a local part as the repair and the recovery scan them.
constexpr bool IsLocalPartChar(char16_t c) {
  return IsAsciiAlnum(c) || c == u'&' || c == u'\'' || c == u'+' || c == u'-' || c == u'.' ||
         c == u'_' || c == u'~';
}

// Whether `c` is a letter or digit of any script: an ASCII letter or digit,
// or a unit from U+0080 up that Unicode counts as a letter, a number or a
// combining mark (the vowel signs of Devanagari or Thai are marks; without
// them a mailbox is another one). Surrogates count as letters: they are the
// halves of characters beyond the first plane, most of them ideographs, or
// bytes of a list that were not valid UTF-8 and may well be letters in the
// list's own encoding.
bool IsLetterOrDigit(char16_t c);

// Whether the span [begin, end) of `text` is cut out of a longer word: the
// unit before it or the unit at `end` is a letter or digit from U+0080 up, at
// which the ASCII address classes stop. The parser takes "hn@example.org" out
// of "jöhn@example.org"; this tells that it is no address of its own.
bool IsCutFromWord(std::u16string_view text, std::size_t begin, std::size_t end);

// Every run of blanks (U+0020) becomes one blank.
void CollapseBlanks(std::u16string& text);

}  // namespace plk

#endif  // PLK_ADDRESS_ADDRESS_CHARS_H_
