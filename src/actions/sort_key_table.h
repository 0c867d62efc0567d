// SortKeyTable: the keys of the sort action for a whole list, held compactly,
// and their sort.
//
// Each key is stored once, in an order-keeping byte form: every UTF-16 unit
// of the lower-cased key becomes 1 to 3 bytes the way UTF-8 writes a code
// point (units below 0x80 take one byte), so comparing two stored keys byte by
// byte, a shorter prefix first, orders them exactly as CompareSortKeys orders
// the keys themselves. The first 8 bytes of a key sit in its item as one
// number, the rest in one shared byte buffer; most comparisons are decided by
// the numbers alone. An item is 24 bytes; no key has a heap block of its own.
//
// Not thread-safe; belongs to one action. Nothing fails (a full memory ends
// the process as any allocation does).
#ifndef PLK_ACTIONS_SORT_KEY_TABLE_H_
#define PLK_ACTIONS_SORT_KEY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plk {

class SortKeyTable {
 public:
  // Makes room for `items` keys of about `bytes_per_key` stored bytes each.
  void Reserve(std::size_t items, std::size_t bytes_per_key);

  // Adds the key `text` lower-cased with ToLowerUnit (the same key
  // MakeSortKey builds from that text), for record `record`.
  void Add(std::u16string_view text, std::uint32_t record);

  // Sorts the keys in ascending order, or descending with `descending` (the
  // comparison with its operands swapped). Equal keys come out in no
  // particular order.
  void Sort(bool descending);

  std::size_t size() const { return items_.size(); }
  // The record of the key at place `i` (in sorted order after Sort).
  std::uint32_t record(std::size_t i) const { return items_[i].record; }
  // The stored form of the key at place `i` (for tests and checks).
  std::string StoredKey(std::size_t i) const;

  // Frees everything.
  void Clear();

 private:
  struct Item {
    std::uint64_t head;    // the first 8 bytes, big-endian, zero-padded
    std::uint64_t tail;    // offset of the bytes after the first 8 in tail_bytes_
    std::uint32_t length;  // stored length in bytes
    std::uint32_t record;
  };

  std::vector<Item> items_;
  std::vector<unsigned char> tail_bytes_;
  std::string scratch_;
};

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_KEY_TABLE_H_
