// Character classes and one blank rule shared by the repair and the
// recovery of damaged lines. ASCII only: no unit at or above U+0080 belongs
// to these classes.
//
// Pure functions; thread-safe; any input is safe.
#ifndef PLK_ADDRESS_ADDRESS_CHARS_H_
#define PLK_ADDRESS_ADDRESS_CHARS_H_

#include <string>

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

// Every run of blanks (U+0020) becomes one blank.
void CollapseBlanks(std::u16string& text);

}  // namespace plk

#endif  // PLK_ADDRESS_ADDRESS_CHARS_H_
