// Fuzzes RemoveKnownSubstrings. Whatever the line, the pass must stay inside
// it, never make it longer, and only delete units (trims, trap substrings,
// the dot of "@." and one token are all deletions). Lines longer than the
// analysed maximum are only trimmed.
//
// Input: UTF-8 (stray bytes become escape units), or, after a leading 0xFF
// byte, little-endian UTF-16 unit pairs, so that any unit can reach the pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "address/known_substrings.h"
#include "app/text.h"

namespace {

std::u16string Decode(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size == 0 || data[0] != 0xFF) return plk::Utf8ToUtf16(bytes);
  std::u16string text;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

bool IsSubsequence(std::u16string_view part, std::u16string_view whole) {
  std::size_t j = 0;
  for (char16_t c : whole) {
    if (j < part.size() && part[j] == c) ++j;
  }
  return j == part.size();
}

std::u16string Trimmed(std::u16string text) {
  auto lead = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\v'; };
  while (!text.empty() && (lead(text.back()) || text.back() == u'.' || text.back() == u';')) {
    text.pop_back();
  }
  std::size_t first = 0;
  while (first < text.size() && lead(text[first])) ++first;
  return text.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string input = Decode(data, size);
  std::u16string line = input;
  plk::RemoveKnownSubstrings(line);

  if (line.size() > input.size()) std::abort();
  if (!IsSubsequence(line, input)) std::abort();
  const std::u16string trimmed = Trimmed(input);
  if (!IsSubsequence(line, trimmed)) std::abort();
  if (trimmed.size() > plk::kKnownSubstringsMaxLine && line != trimmed) std::abort();

  // A second run works on the result like on any other line.
  std::u16string again = line;
  plk::RemoveKnownSubstrings(again);
  if (again.size() > line.size()) std::abort();
  return 0;
}
