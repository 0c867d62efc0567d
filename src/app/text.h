// Text helpers shared by every module: conversions between the UTF-8 of the
// outside world (settings file, command line, file names) and the UTF-16 the
// program works in, and the one case mapping used for every case-insensitive
// comparison.
//
// Text in memory is UTF-16 (std::u16string); offsets and lengths are in UTF-16
// code units. Conversions are lossless for any byte string: a byte that is not
// part of a valid UTF-8 sequence becomes the lone surrogate U+DC80 + (byte -
// 0x80) and turns back into that byte on the way out, so a file name or line
// with stray bytes survives a round trip unchanged.
//
// All functions are pure and thread-safe.
#ifndef PLK_APP_TEXT_H_
#define PLK_APP_TEXT_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace plk {

// Decodes UTF-8; invalid bytes become U+DC80..U+DCFF (see above).
std::u16string Utf8ToUtf16(std::string_view text);
// Appends the decoded text to `out` (no clearing).
void AppendUtf8AsUtf16(std::string_view text, std::u16string& out);

// Encodes UTF-16 as UTF-8; a lone surrogate U+DC80..U+DCFF becomes its byte
// again, any other lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);

// File-system paths are byte strings on Linux; these keep them byte-exact.
std::filesystem::path PathFromUtf16(std::u16string_view text);
std::u16string PathToUtf16(const std::filesystem::path& path);

// Whether every byte is below 0x80 (plain ASCII).
inline bool IsPlainAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (const char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

inline char16_t ToLowerAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
}
// The mapping below for units of 0x80 and above.
char16_t ToLowerNonAscii(char16_t c);
// The Unicode simple lower-case mapping of one UTF-16 unit (ICU's u_tolower);
// surrogates map to themselves. ASCII is handled without a library call.
inline char16_t ToLowerUnit(char16_t c) { return c < 0x80 ? ToLowerAscii(c) : ToLowerNonAscii(c); }

void ToLowerInPlace(std::u16string& text);
std::u16string ToLower(std::u16string_view text);

// Case-insensitive comparison and search by ToLowerUnit, unit by unit.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix);
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix);
// Index of the first occurrence of `needle` at or after `from`, or npos.
// An empty needle is found at `from` (when from <= size).
std::size_t FindNoCase(std::u16string_view haystack, std::u16string_view needle,
                       std::size_t from = 0);

// Convenience for tests and messages: ASCII/UTF-8 literal to UTF-16.
inline std::u16string U16(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace plk

#endif  // PLK_APP_TEXT_H_
