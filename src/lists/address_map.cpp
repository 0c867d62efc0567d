/*
 * Manages the tables behind the map's lookups: splitting, sizing and growing them. A slot whose
 * index is kNotFound is free, so that value cannot be stored as an entry's index.
 */
#include "lists/address_map.h"

#include <algorithm>

namespace plk {

void AddressMap::Clear() { SetParts(1); }

void AddressMap::SetParts(unsigned parts) {
  // Swapping with a temporary frees the memory, which clear() would keep.
  std::vector<Part>().swap(parts_);
  parts_.resize(std::max(1u, parts));
}

std::size_t AddressMap::size() const {
  std::size_t size = 0;
  for (const Part& part : parts_) size += part.size;
  return size;
}

void AddressMap::Reserve(std::size_t entries) {
  const std::size_t count = parts_.size();
  if (count == 1) {
    // 10 entries give 21 slots; the tenth insert then passes the half-full test, since 20 > 21 is
    // false.
    const std::size_t capacity = std::max<std::size_t>(16, entries * 2 + 1);
    if (capacity > parts_[0].slots.size()) Rehash(parts_[0], capacity);
    return;
  }
  // Each part gets its share and a little more, since the keys do not spread
  // exactly evenly; a part that still fills up grows alone.
  const std::size_t share = entries / count + entries / count / 64 + 64;
  const std::size_t capacity = std::max<std::size_t>(16, share * 5 / 4 + 1);
  for (Part& part : parts_) {
    if (capacity > part.slots.size()) Rehash(part, capacity);
  }
}

void AddressMap::Grow(Part& part) {
  Rehash(part, std::max<std::size_t>(16, part.slots.size() * 2));
}

void AddressMap::Rehash(Part& part, std::size_t capacity) {
  std::vector<Slot, HugePageAllocator<Slot>> old;
  old.swap(part.slots);
  part.slots.assign(capacity, Slot{0, kNotFound});
  // Slot positions depend on the capacity, so entries are placed anew, and InsertNew counts them
  // again from 0.
  part.size = 0;
  for (const Slot& slot : old) {
    if (slot.index != kNotFound) InsertNew(part, slot.key, slot.index);
  }
}

void AddressMap::InsertNew(std::uint32_t key, std::uint32_t index) {
  InsertNew(parts_[PartOf(key)], key, index);
}

void AddressMap::InsertNew(Part& part, std::uint32_t key, std::uint32_t index) {
  // Growing moves the slots, so it must come before the probe.
  if (Full(part)) Grow(part);
  std::size_t s = Home(part, key);
  while (part.slots[s].index != kNotFound) s = Next(part, s);
  part.slots[s] = Slot{key, index};
  ++part.size;
}

}  // namespace plk
