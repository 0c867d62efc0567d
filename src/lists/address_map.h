// AddressMap: from address key to the first record (an index into the job
// record list) that holds each address.
//
// The key is only 32 bits wide, so two different addresses can share it. The
// map therefore never decides "same address" from the key alone: every entry
// with a matching key is offered to the caller's `same(index)` test, which
// compares the two addresses' text; different addresses with one key get an
// entry each. Open addressing with linear probing, at most half full.
//
// Not thread-safe; belongs to the action that created it.
#ifndef PLK_LISTS_ADDRESS_MAP_H_
#define PLK_LISTS_ADDRESS_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lists/huge_page_allocator.h"

namespace plk {

class AddressMap {
 public:
  static constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

  // Empties the map and frees its table.
  void Clear();
  // Makes room for `entries` entries without growing again.
  void Reserve(std::size_t entries);
  // Number of entries: distinct addresses.
  std::size_t size() const { return size_; }

  // The index of the entry with `key` for which same(index) holds, or
  // kNotFound.
  template <typename Same>
  std::uint32_t Find(std::uint32_t key, Same&& same) const {
    if (slots_.empty()) return kNotFound;
    for (std::size_t s = Home(key);; s = Next(s)) {
      const Slot& slot = slots_[s];
      if (slot.index == kNotFound) return kNotFound;
      if (slot.key == key && same(slot.index)) return slot.index;
    }
  }

  // Adds (key, index) unless an entry with `key` passes same(existing); then
  // returns that existing index and adds nothing. Returns kNotFound when the
  // entry was added.
  template <typename Same>
  std::uint32_t FindOrInsert(std::uint32_t key, std::uint32_t index, Same&& same) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::size_t s = Home(key);
    for (;; s = Next(s)) {
      const Slot& slot = slots_[s];
      if (slot.index == kNotFound) break;
      if (slot.key == key && same(slot.index)) return slot.index;
    }
    slots_[s] = Slot{key, index};
    ++size_;
    return kNotFound;
  }

  // Hints for a loop that looks up many keys: bring the key's first slot
  // into the cache now, so that a later lookup does not wait for memory.
  void Prefetch(std::uint32_t key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(key)]);
  }
  // The index of the first entry with `key` in probe order, without any test
  // (a hint of which record a lookup will compare against), or kNotFound.
  std::uint32_t PeekFirst(std::uint32_t key) const {
    if (slots_.empty()) return kNotFound;
    for (std::size_t s = Home(key);; s = Next(s)) {
      const Slot& slot = slots_[s];
      if (slot.index == kNotFound || slot.key == key) return slot.index;
    }
  }

  // Adds an entry known to be a new address (no test).
  void InsertNew(std::uint32_t key, std::uint32_t index);

  // Calls f(key, index) for every entry.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (slot.index != kNotFound) f(slot.key, slot.index);
    }
  }

 private:
  struct Slot {
    std::uint32_t key;
    std::uint32_t index;
  };

  std::size_t Home(std::uint32_t key) const {
    // Spread the key, then map it onto the table without a division.
    const std::uint32_t h = key * 0x9E3779B1u;
    return static_cast<std::size_t>((static_cast<std::uint64_t>(h) * slots_.size()) >> 32);
  }
  std::size_t Next(std::size_t s) const { return s + 1 == slots_.size() ? 0 : s + 1; }
  void Grow();
  void Rehash(std::size_t capacity);

  std::vector<Slot, HugePageAllocator<Slot>> slots_;
  std::size_t size_ = 0;
};

}  // namespace plk

#endif  // PLK_LISTS_ADDRESS_MAP_H_
