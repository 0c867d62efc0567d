/*
 * Decodes a line in one pass from left to right and never scans its own output again, so "%%41"
 * yields "%41" and not "A". Neighbouring byte escapes gather in a buffer, which is flushed before
 * anything else is appended and once more at the end; this keeps the order and lets the codec see
 * a whole run. ReadHexLikeStrtol decides whether the characters after a "%" count as a number.
 * TrimBlanks works on its own.
 */
#include "actions/percent_escapes.h"

namespace plk {
namespace {

bool IsCSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

constexpr std::size_t kByteEscapeLength = 3;  // %XX
constexpr std::size_t kUnitEscapeLength = 6;  // %uXXXX

}  // namespace

// Examples: "4G" gives 4, " 4" gives 4, "-1" gives -1, and "G4" gives nullopt.
std::optional<long> ReadHexLikeStrtol(std::u16string_view digits) {
  std::size_t i = 0;
  while (i < digits.size() && IsCSpace(digits[i])) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == u'+' || digits[i] == u'-')) {
    negative = digits[i] == u'-';
    ++i;
  }
  // "0x" is a prefix only when a hexadecimal digit follows it; otherwise the
  // "0" alone is the number.
  if (i + 2 < digits.size() && digits[i] == u'0' &&
      (digits[i + 1] == u'x' || digits[i + 1] == u'X') && HexDigit(digits[i + 2]) >= 0) {
    i += 2;
  }
  long value = 0;
  bool any = false;
  for (; i < digits.size(); ++i) {
    const int d = HexDigit(digits[i]);
    if (d < 0) break;
    // The callers read at most four characters, so this cannot overflow.
    value = value * 16 + d;
    any = true;
  }
  if (!any) return std::nullopt;
  return negative ? -value : value;
}

std::u16string DecodePercentEscapes(std::u16string_view line, const TextCodec& codec) {
  std::u16string out;
  if (line.find(u'%') == std::u16string_view::npos) {
    out.assign(line);
    return out;
  }
  out.reserve(line.size());
  std::string bytes;  // the run of byte escapes not yet decoded
  auto flush_bytes = [&] {
    if (bytes.empty()) return;
    codec.Decode(bytes, out);
    bytes.clear();
  };

  std::size_t i = 0;
  while (i < line.size()) {
    const char16_t c = line[i];
    if (c != u'%') {
      flush_bytes();
      out.push_back(c);
      ++i;
      continue;
    }
    // Counts the "%" itself, as the escape lengths do.
    const std::size_t left = line.size() - i;
    if (left >= 2 && line[i + 1] == u'%') {
      flush_bytes();
      out.push_back(u'%');
      i += 2;
      continue;
    }
    // When the four characters hold no number, control falls through to the byte test; that fails
    // on the "u", so the "%" stays as text.
    if (left >= kUnitEscapeLength && (line[i + 1] == u'u' || line[i + 1] == u'U')) {
      if (auto value = ReadHexLikeStrtol(line.substr(i + 2, 4))) {
        flush_bytes();
        // Going through unsigned long makes a negative value wrap: "%u-001" reads as -1 and
        // becomes the unit 0xFFFF.
        out.push_back(static_cast<char16_t>(static_cast<unsigned long>(*value) & 0xFFFF));
        i += kUnitEscapeLength;
        continue;
      }
    }
    if (left >= kByteEscapeLength) {
      if (auto value = ReadHexLikeStrtol(line.substr(i + 1, 2))) {
        // Likewise "%-1" becomes the byte 0xFF. It waits in the buffer, as the next escape may
        // continue the same character.
        bytes.push_back(static_cast<char>(static_cast<unsigned long>(*value) & 0xFF));
        i += kByteEscapeLength;
        continue;
      }
    }
    // No escape: the "%" stays and the scan goes on after it.
    flush_bytes();
    out.push_back(u'%');
    ++i;
  }
  flush_bytes();
  return out;
}

void TrimBlanks(std::u16string& line) {
  // Narrower than IsCSpace: line feeds, form feeds and carriage returns stay.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; };
  std::size_t end = line.size();
  while (end > 0 && blank(line[end - 1])) --end;
  std::size_t begin = 0;
  while (begin < end && blank(line[begin])) ++begin;
  // The tail goes first, while the index still fits the line. For a line of blanks alone, both
  // indexes are 0 and the line becomes empty.
  line.erase(end);
  line.erase(0, begin);
}

}  // namespace plk
