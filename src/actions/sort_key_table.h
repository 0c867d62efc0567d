// SortKeyTable: the keys of the sort action for a whole list, held compactly,
// and their sort.
//
// Each key is stored once, lower-cased (ToLowerUnit), in a byte form that
// keeps the order: every UTF-16 unit becomes 1 to 3 bytes, never a zero byte,
// and comparing the byte strings orders the keys exactly as CompareSortKeys
// orders the lower-cased keys. A zero byte ends every key, so a key that is a
// prefix of another sorts first without a length. The bytes are kept as
// big-endian 64-bit words, zero-padded; two keys compare word by word up to
// the first difference or the end. The first two words sit in the key's item,
// the rest in one shared buffer of words; most comparisons are decided inside
// the items. An item is 24 bytes; no key has a heap block of its own.
//
// Not thread-safe; belongs to one action. Add fails only when the shared
// buffer would pass 2^32 words (32 GB of keys).
#ifndef PLK_ACTIONS_SORT_KEY_TABLE_H_
#define PLK_ACTIONS_SORT_KEY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lists/huge_page_allocator.h"

namespace plk {

class SortKeyTable {
 public:
  // Makes room for `items` keys of about `units_per_key` UTF-16 units each
  // (a guess: the table grows beyond it when needed).
  void Reserve(std::size_t items, std::size_t units_per_key);

  // Adds the key `text` (lower-cased here: the key MakeSortKey builds from
  // that text) for record `record`. False when the table is full.
  bool Add(std::u16string_view text, std::uint32_t record);

  // Adds key `i` of `other` with its record, exactly as the Add that built it
  // there would add it here (so tables built in parts and joined in order
  // equal the table built in one go). False when the table is full.
  bool AddFrom(const SortKeyTable& other, std::size_t i);
  // The same with `record` as the key's record here.
  bool AddFrom(const SortKeyTable& other, std::size_t i, std::uint32_t record);

  // Sorts the keys in ascending order, or descending with `descending` (the
  // comparison with its operands swapped), on `workers` threads. Equal keys
  // keep the order of their records (the list's order) in both directions,
  // so the result is the same for any number of workers. False when memory
  // ran out on one of the threads; the order is then of no use.
  bool Sort(bool descending, unsigned workers = 1);

  std::size_t size() const { return items_.size(); }
  // The record of the key at place `i` (in sorted order after Sort).
  std::uint32_t record(std::size_t i) const { return items_[i].record; }
  // Appends the stored bytes of the key at place `i` to `out`, without the
  // zero byte that ends it. Comparing two such byte strings as unsigned
  // bytes (a prefix first) orders them exactly as Sort orders their keys.
  void AppendKeyBytes(std::size_t i, std::string& out) const;
  // Bytes the keys take (items and further words, not the spare room).
  std::size_t bytes_used() const {
    return items_.size() * sizeof(Item) + tail_words_.size() * sizeof(std::uint64_t);
  }

  // Removes every key, keeping the memory for the next ones.
  void Reset();
  // Frees everything.
  void Clear();

 private:
  struct Item {
    std::uint64_t head[2];  // the first 16 bytes
    std::uint32_t tail;     // index of the further words in tail_words_
    std::uint32_t record;
  };

  // Large, sorted in place or read in random order: on huge pages.
  std::vector<Item, HugePageAllocator<Item>> items_;
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> tail_words_;
  std::string scratch_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_KEY_TABLE_H_
