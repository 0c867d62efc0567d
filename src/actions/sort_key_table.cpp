#include "actions/sort_key_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "app/text.h"
#include "engine/parallel_sort.h"

namespace plk {
namespace {

constexpr std::size_t kHeadWords = 2;

// Writes `unit` in the stored form; returns the byte after it. Units below
// 0x7F take one byte (unit + 1); the next 0x3800 units two bytes, lead
// 0x80-0xEF; the rest three bytes, lead 0xF0-0xF3. Later bytes are 0x80-0xFF.
// Within each length the bytes grow with the unit, and every lead is above
// every shorter form's lead, so byte order is unit order; no byte is zero.
unsigned char* EncodeUnit(char16_t unit, unsigned char* p) {
  std::uint32_t v = unit;
  if (v < 0x7F) {
    *p++ = static_cast<unsigned char>(v + 1);
    return p;
  }
  v -= 0x7F;
  if (v < 0x3800) {
    *p++ = static_cast<unsigned char>(0x80 + (v >> 7));
    *p++ = static_cast<unsigned char>(0x80 | (v & 0x7F));
    return p;
  }
  v -= 0x3800;
  *p++ = static_cast<unsigned char>(0xF0 + (v >> 14));
  *p++ = static_cast<unsigned char>(0x80 | ((v >> 7) & 0x7F));
  *p++ = static_cast<unsigned char>(0x80 | (v & 0x7F));
  return p;
}

// Writes the lower-cased `text` in the stored form into `out` (room for 3
// bytes a unit); returns the number of bytes written.
std::size_t Encode(std::u16string_view text, unsigned char* out) {
  unsigned char* p = out;
  for (const char16_t c : text) {
    if (c < 0x7F) {
      *p++ = static_cast<unsigned char>(ToLowerAscii(c) + 1);
    } else {
      p = EncodeUnit(ToLowerUnit(c), p);
    }
  }
  return static_cast<std::size_t>(p - out);
}

// The big-endian 64-bit word of the 8 bytes at `bytes`.
std::uint64_t WordAt(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

// Whether a word holds a zero byte: the end of its key.
bool HasEnd(std::uint64_t word) {
  return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0;
}

}  // namespace

void SortKeyTable::Reserve(std::size_t items, std::size_t units_per_key) {
  items_.reserve(items);
  // ASCII keys: one byte a unit, and the end.
  const std::size_t words = units_per_key / 8 + 1;
  if (words > kHeadWords) tail_words_.reserve(items * (words - kHeadWords));
}

bool SortKeyTable::Add(std::u16string_view text, std::uint32_t record) {
  // The key, its end and zero padding up to whole words.
  scratch_.resize(3 * text.size() + 8 * (kHeadWords + 1));
  auto* bytes = reinterpret_cast<unsigned char*>(scratch_.data());
  const std::size_t length = Encode(text, bytes);
  const std::size_t words = std::max(length / 8 + 1, kHeadWords);
  std::memset(bytes + length, 0, 8 * words - length);
  if (tail_words_.size() + words > std::numeric_limits<std::uint32_t>::max()) return false;
  items_.push_back(Item{
      {WordAt(bytes), WordAt(bytes + 8)}, static_cast<std::uint32_t>(tail_words_.size()), record});
  for (std::size_t w = kHeadWords; w < words; ++w) tail_words_.push_back(WordAt(bytes + 8 * w));
  return true;
}

bool SortKeyTable::AddFrom(const SortKeyTable& other, std::size_t i) {
  return AddFrom(other, i, other.items_[i].record);
}

bool SortKeyTable::AddFrom(const SortKeyTable& other, std::size_t i, std::uint32_t record) {
  const Item& item = other.items_[i];
  // Tail words follow exactly when the second word holds no end; the last
  // of them holds it.
  std::size_t tail = 0;
  if (!HasEnd(item.head[1])) {
    const std::uint64_t* words = other.tail_words_.data() + item.tail;
    do {
      ++tail;
    } while (!HasEnd(words[tail - 1]));
  }
  if (tail_words_.size() + kHeadWords + tail > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  items_.push_back(
      Item{{item.head[0], item.head[1]}, static_cast<std::uint32_t>(tail_words_.size()), record});
  const auto first = other.tail_words_.begin() + static_cast<std::ptrdiff_t>(item.tail);
  tail_words_.insert(tail_words_.end(), first, first + static_cast<std::ptrdiff_t>(tail));
  return true;
}

bool SortKeyTable::Sort(bool descending, unsigned workers) {
  const std::uint64_t* tails = tail_words_.data();
  // Word by word up to the first difference; equal words that hold the end
  // mean equal keys. A key has tail words exactly when its second word holds
  // no end. Returns <0, 0 or >0 as a's key is below, equal to or above b's.
  auto compare = [tails](const Item& a, const Item& b) -> int {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (HasEnd(a.head[0])) return 0;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    if (HasEnd(a.head[1])) return 0;
    for (std::size_t w = 0;; ++w) {
      const std::uint64_t x = tails[a.tail + w];
      const std::uint64_t y = tails[b.tail + w];
      if (x != y) return x < y ? -1 : 1;
      if (HasEnd(x)) return 0;
    }
  };
  // Equal keys: the record earlier in the list first, so that the order is
  // total and every way of sorting gives the same result.
  if (descending) {
    return ParallelSort(
        items_.begin(), items_.end(),
        [&compare](const Item& a, const Item& b) {
          const int c = compare(b, a);
          return c != 0 ? c < 0 : a.record < b.record;
        },
        workers);
  }
  return ParallelSort(
      items_.begin(), items_.end(),
      [&compare](const Item& a, const Item& b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.record < b.record;
      },
      workers);
}

void SortKeyTable::AppendKeyBytes(std::size_t i, std::string& out) const {
  const Item& item = items_[i];
  // Byte by byte up to the zero that ends the key: in the item's words, then
  // in its further words.
  auto append = [&out](std::uint64_t word) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      const auto byte = static_cast<char>((word >> shift) & 0xFF);
      if (byte == 0) return false;
      out.push_back(byte);
    }
    return true;
  };
  if (!append(item.head[0]) || !append(item.head[1])) return;
  for (const std::uint64_t* word = tail_words_.data() + item.tail; append(*word); ++word) {
  }
}

void SortKeyTable::Reset() {
  items_.clear();
  tail_words_.clear();
}

void SortKeyTable::Clear() {
  decltype(items_)().swap(items_);
  decltype(tail_words_)().swap(tail_words_);
  std::string().swap(scratch_);
}

}  // namespace plk
