#include "actions/sort_key_table.h"

#include <algorithm>
#include <cstring>

#include "app/text.h"

namespace plk {
namespace {

constexpr std::size_t kHeadBytes = 8;

// Writes the lower-cased `text` in the stored form into `out` (which has room
// for 3 bytes a unit); returns the number of bytes written.
std::size_t Encode(std::u16string_view text, unsigned char* out) {
  unsigned char* p = out;
  for (const char16_t c : text) {
    if (c < 0x80) {
      *p++ = static_cast<unsigned char>(ToLowerAscii(c));
      continue;
    }
    const char16_t u = ToLowerNonAscii(c);
    if (u < 0x80) {
      *p++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      *p++ = static_cast<unsigned char>(0xC0 | (u >> 6));
      *p++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      *p++ = static_cast<unsigned char>(0xE0 | (u >> 12));
      *p++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *p++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace

void SortKeyTable::Reserve(std::size_t items, std::size_t bytes_per_key) {
  items_.reserve(items);
  if (bytes_per_key > kHeadBytes) tail_bytes_.reserve(items * (bytes_per_key - kHeadBytes));
}

void SortKeyTable::Add(std::u16string_view text, std::uint32_t record) {
  scratch_.resize(std::max(kHeadBytes, 3 * text.size()));
  auto* bytes = reinterpret_cast<unsigned char*>(scratch_.data());
  const std::size_t length = Encode(text, bytes);
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < kHeadBytes; ++i) head = (head << 8) | (i < length ? bytes[i] : 0);
  Item item{head, tail_bytes_.size(), static_cast<std::uint32_t>(length), record};
  if (length > kHeadBytes)
    tail_bytes_.insert(tail_bytes_.end(), bytes + kHeadBytes, bytes + length);
  items_.push_back(item);
}

void SortKeyTable::Sort(bool descending) {
  const unsigned char* tails = tail_bytes_.data();
  // Equal heads: when either key ends inside its head, the two agree up to
  // the shorter one's end (the padding is zero on both sides), so the shorter
  // sorts first; otherwise the tails decide.
  auto less = [tails](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.length <= kHeadBytes || b.length <= kHeadBytes) return a.length < b.length;
    const std::size_t la = a.length - kHeadBytes;
    const std::size_t lb = b.length - kHeadBytes;
    const int c = std::memcmp(tails + a.tail, tails + b.tail, std::min(la, lb));
    return c != 0 ? c < 0 : la < lb;
  };
  if (descending) {
    std::sort(items_.begin(), items_.end(),
              [&less](const Item& a, const Item& b) { return less(b, a); });
  } else {
    std::sort(items_.begin(), items_.end(), less);
  }
}

std::string SortKeyTable::StoredKey(std::size_t i) const {
  const Item& item = items_[i];
  std::string key;
  for (std::size_t b = 0; b < std::min<std::size_t>(kHeadBytes, item.length); ++b) {
    key.push_back(static_cast<char>(item.head >> (8 * (kHeadBytes - 1 - b))));
  }
  if (item.length > kHeadBytes) {
    key.append(reinterpret_cast<const char*>(tail_bytes_.data() + item.tail),
               item.length - kHeadBytes);
  }
  return key;
}

void SortKeyTable::Clear() {
  std::vector<Item>().swap(items_);
  std::vector<unsigned char>().swap(tail_bytes_);
  std::string().swap(scratch_);
}

}  // namespace plk
