// Searches for UTF-16 units and short texts in a line, for the line recovery
// rules that look for the same few marks ("@", "<", ";", "http") again and
// again. They return what std::u16string_view::find returns; they only go
// faster, comparing eight units at a time without a branch so that the
// compiler can use vector compares (the standard search compares one unit
// and branches on each).
//
// Pure inline functions; thread-safe; any input is safe.
#ifndef PLK_ADDRESS_UNIT_SEARCH_H_
#define PLK_ADDRESS_UNIT_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plk {

// Index of the first `unit` at or after `from`, or npos.
inline std::size_t FindUnit(std::u16string_view text, char16_t unit, std::size_t from = 0) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  for (; i + 8 <= n; i += 8) {
    bool any = false;
    for (std::size_t k = 0; k < 8; ++k) any |= p[i + k] == unit;
    if (any) break;
  }
  for (; i < n; ++i) {
    if (p[i] == unit) return i;
  }
  return std::u16string_view::npos;
}

// Index of the first occurrence of `pattern` at or after `from`, or npos.
// An empty pattern is found at `from` when from <= size, as by find.
inline std::size_t FindText(std::u16string_view text, std::u16string_view pattern,
                            std::size_t from = 0) {
  if (pattern.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  if (pattern.size() > text.size()) return std::u16string_view::npos;
  const std::size_t last = text.size() - pattern.size();
  for (std::size_t i = FindUnit(text, pattern[0], from);
       i != std::u16string_view::npos && i <= last; i = FindUnit(text, pattern[0], i + 1)) {
    if (text.substr(i, pattern.size()) == pattern) return i;
  }
  return std::u16string_view::npos;
}

// How many times `unit` occurs.
inline std::size_t CountUnit(std::u16string_view text, char16_t unit) {
  std::size_t count = 0;
  for (const char16_t c : text) count += c == unit ? 1 : 0;
  return count;
}

// The ASCII units a text holds, one bit each, from one scan: a quick test
// whether a search for a pattern holding some unit can succeed at all.
class AsciiUnitSet {
 public:
  explicit AsciiUnitSet(std::u16string_view text) {
    // Two words in registers, no branch: units 0-63 go to low_, 64-127 to
    // high_, others nowhere.
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    for (const char16_t c : text) {
      const std::uint64_t bit = std::uint64_t{1} << (c & 63);
      low |= c < 64 ? bit : 0;
      high |= (c >= 64 && c < 128) ? bit : 0;
    }
    low_ = low;
    high_ = high;
  }
  bool Has(char16_t c) const { return c < 128 && ((c < 64 ? low_ : high_) >> (c & 63) & 1) != 0; }

 private:
  std::uint64_t low_ = 0;
  std::uint64_t high_ = 0;
};

}  // namespace plk

#endif  // PLK_ADDRESS_UNIT_SEARCH_H_
