#include "lists/address_map.h"

#include <algorithm>

namespace plk {

void AddressMap::Clear() {
  std::vector<Slot, HugePageAllocator<Slot>>().swap(slots_);
  size_ = 0;
}

void AddressMap::Reserve(std::size_t entries) {
  const std::size_t capacity = std::max<std::size_t>(16, entries * 2 + 1);
  if (capacity > slots_.size()) Rehash(capacity);
}

void AddressMap::Grow() { Rehash(std::max<std::size_t>(16, slots_.size() * 2)); }

void AddressMap::Rehash(std::size_t capacity) {
  std::vector<Slot, HugePageAllocator<Slot>> old;
  old.swap(slots_);
  slots_.assign(capacity, Slot{0, kNotFound});
  size_ = 0;
  for (const Slot& slot : old) {
    if (slot.index != kNotFound) InsertNew(slot.key, slot.index);
  }
}

void AddressMap::InsertNew(std::uint32_t key, std::uint32_t index) {
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  std::size_t s = Home(key);
  while (slots_[s].index != kNotFound) s = Next(s);
  slots_[s] = Slot{key, index};
  ++size_;
}

}  // namespace plk
