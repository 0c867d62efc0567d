// AddressMap: from address key to the first record (an index into the job
// record list) that holds each address.
//
// The key is only 32 bits wide, so two different addresses can share it. The
// map therefore never decides "same address" from the key alone: every entry
// with a matching key is offered to the caller's `same(index)` test, which
// compares the two addresses' text; different addresses with one key get an
// entry each. Open addressing with linear probing.
//
// The map can be split into parts (SetParts): each key belongs to one part
// by its hash, and each part is a table of its own that probes and grows
// alone, so that several threads can fill one map at once, each owning the
// keys of its own parts. A map of one part (the default) is at most half
// full; a map of several parts is sized for every line a parse may give it
// and may be fuller (at most 4/5), since it holds only the distinct
// addresses. What a lookup finds does not depend on the parts.
//
// Not thread-safe, except that FindOrInsert, Find, PeekFirst and Prefetch
// for keys of different parts may run at once on different threads (while no
// other member runs); belongs to the action that created it.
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

  AddressMap() : parts_(1) {}

  // Empties the map, frees its tables and makes it one part again.
  void Clear();
  // Empties the map and splits it into `parts` parts (at least 1).
  void SetParts(unsigned parts);
  unsigned part_count() const { return static_cast<unsigned>(parts_.size()); }
  // The part that holds `key`.
  unsigned PartOf(std::uint32_t key) const {
    return static_cast<unsigned>((static_cast<std::uint64_t>(Spread(key)) * parts_.size()) >> 32);
  }
  // Makes room for `entries` entries in all, spread evenly over the parts,
  // without growing again.
  void Reserve(std::size_t entries);
  // Number of entries: distinct addresses.
  std::size_t size() const;

  // The index of the entry with `key` for which same(index) holds, or
  // kNotFound.
  template <typename Same>
  std::uint32_t Find(std::uint32_t key, Same&& same) const {
    const Part& part = parts_[PartOf(key)];
    if (part.slots.empty()) return kNotFound;
    for (std::size_t s = Home(part, key);; s = Next(part, s)) {
      const Slot& slot = part.slots[s];
      if (slot.index == kNotFound) return kNotFound;
      if (slot.key == key && same(slot.index)) return slot.index;
    }
  }

  // Adds (key, index) unless an entry with `key` passes same(existing); then
  // returns that existing index and adds nothing. Returns kNotFound when the
  // entry was added.
  template <typename Same>
  std::uint32_t FindOrInsert(std::uint32_t key, std::uint32_t index, Same&& same) {
    Part& part = parts_[PartOf(key)];
    if (Full(part)) Grow(part);
    std::size_t s = Home(part, key);
    for (;; s = Next(part, s)) {
      const Slot& slot = part.slots[s];
      if (slot.index == kNotFound) break;
      if (slot.key == key && same(slot.index)) return slot.index;
    }
    part.slots[s] = Slot{key, index};
    ++part.size;
    return kNotFound;
  }

  // Hints for a loop that looks up many keys: bring the key's first slot
  // into the cache now, so that a later lookup does not wait for memory.
  void Prefetch(std::uint32_t key) const {
    const Part& part = parts_[PartOf(key)];
    if (!part.slots.empty()) __builtin_prefetch(&part.slots[Home(part, key)]);
  }
  // The index of the first entry with `key` in probe order, without any test
  // (a hint of which record a lookup will compare against), or kNotFound.
  std::uint32_t PeekFirst(std::uint32_t key) const {
    const Part& part = parts_[PartOf(key)];
    if (part.slots.empty()) return kNotFound;
    for (std::size_t s = Home(part, key);; s = Next(part, s)) {
      const Slot& slot = part.slots[s];
      if (slot.index == kNotFound || slot.key == key) return slot.index;
    }
  }

  // Adds an entry known to be a new address (no test).
  void InsertNew(std::uint32_t key, std::uint32_t index);

  // Calls f(key, index) for every entry.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Part& part : parts_) {
      for (const Slot& slot : part.slots) {
        if (slot.index != kNotFound) f(slot.key, slot.index);
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t key;
    std::uint32_t index;
  };
  struct Part {
    std::vector<Slot, HugePageAllocator<Slot>> slots;
    std::size_t size = 0;
  };

  static std::uint32_t Spread(std::uint32_t key) { return key * 0x9E3779B1u; }
  // The key's first slot in its part: the bits of the spread key below
  // those that chose the part, mapped onto the part without a division.
  std::size_t Home(const Part& part, std::uint32_t key) const {
    const auto within =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(Spread(key)) * parts_.size());
    return static_cast<std::size_t>((static_cast<std::uint64_t>(within) * part.slots.size()) >> 32);
  }
  static std::size_t Next(const Part& part, std::size_t s) {
    return s + 1 == part.slots.size() ? 0 : s + 1;
  }
  // Whether one more entry would make `part` fuller than its parts allow.
  bool Full(const Part& part) const {
    return parts_.size() == 1 ? (part.size + 1) * 2 > part.slots.size()
                              : (part.size + 1) * 5 > part.slots.size() * 4;
  }
  void Grow(Part& part);
  void Rehash(Part& part, std::size_t capacity);
  void InsertNew(Part& part, std::uint32_t key, std::uint32_t index);

  std::vector<Part> parts_;
};

}  // namespace plk

#endif  // PLK_LISTS_ADDRESS_MAP_H_
