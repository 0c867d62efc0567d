/*
 * Converts between UTF-8 and UTF-16 and compares text without regard to case. The two Append
 * functions do the converting and the other conversions wrap them; they must stay exact inverses
 * for escaped bytes, since paths pass through both. The case-insensitive functions all rest on
 * ToLowerUnit, which maps one unit to one unit, so lengths and offsets never shift.
 */
#include "app/text.h"

#include <unicode/uchar.h>

namespace plk {

void AppendUtf8AsUtf16(std::string_view text, std::u16string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Enough for the worst case: each byte yields at most one unit, and a four-byte sequence yields
  // two.
  out.reserve(out.size() + n);
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Determine the sequence length and the smallest code point it may encode,
    // so that overlong forms and surrogates count as invalid bytes.
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 could only start overlong forms, and bytes above F4 only values past U+10FFFF, so
    // they leave len at 0 and count as invalid.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char c = p[i + k];
      if ((c & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (c & 0x3F);
      }
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only this one byte is escaped and decoding resumes at the next, so nothing after it is
      // lost: E2 82 41 becomes DCE2, DC82 and then a plain A. Here b is at least 0x80, which keeps
      // the result within DC80 to DCFF.
      out.push_back(static_cast<char16_t>(0xDC00 + b));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // For U+1F600 this leaves F600, which splits into D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  AppendUtf8AsUtf16(text, out);
  return out;
}

void AppendUtf16AsUtf8(std::u16string_view text, std::string& out) {
  out.reserve(out.size() + text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Pairs must be tested before escaped bytes: the low half of a real pair can also lie in DC80
    // to DCFF and would otherwise be written as a raw byte.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));  // an escaped raw byte
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf16AsUtf8(text, out);
  return out;
}

std::filesystem::path PathFromUtf16(std::u16string_view text) {
  return std::filesystem::path(Utf16ToUtf8(text));
}

std::u16string PathToUtf16(const std::filesystem::path& path) { return Utf8ToUtf16(path.native()); }

char16_t ToLowerNonAscii(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 lower = u_tolower(static_cast<UChar32>(c));
  // The simple mapping of a BMP character stays in the BMP.
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

void ToLowerInPlace(std::u16string& text) {
  for (char16_t& c : text) c = ToLowerUnit(c);
}

std::u16string ToLower(std::u16string_view text) {
  std::u16string out(text);
  ToLowerInPlace(out);
  return out;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Equal units skip the case mapping, which saves library calls for non-ASCII text.
    if (a[i] != b[i] && ToLowerUnit(a[i]) != ToLowerUnit(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::size_t FindNoCase(std::u16string_view haystack, std::u16string_view needle, std::size_t from) {
  if (from > haystack.size()) return std::u16string_view::npos;
  if (needle.empty()) return from;
  if (needle.size() > haystack.size()) return std::u16string_view::npos;
  const char16_t first = ToLowerUnit(needle[0]);
  // The size check above keeps this subtraction from wrapping around. It is the last index where
  // the needle still fits, 3 for sizes 5 and 2; when from lies beyond it the loop does not run and
  // the result is npos.
  const std::size_t last = haystack.size() - needle.size();
  for (std::size_t i = from; i <= last; ++i) {
    if (ToLowerUnit(haystack[i]) != first) continue;
    if (EqualsNoCase(haystack.substr(i + 1, needle.size() - 1), needle.substr(1))) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace plk
