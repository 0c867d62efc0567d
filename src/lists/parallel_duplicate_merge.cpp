#include "lists/parallel_duplicate_merge.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "address/address_line.h"

namespace plk {
namespace {

// A thread looks ahead this many of its records: the map slots, earlier
// records and earlier lines they will compare against are fetched from
// memory together instead of one after another.
constexpr std::size_t kBatch = 16;

// One thread's share: the records of part `part`, in line order.
class PartMerge {
 public:
  PartMerge(const RecordList& records, AddressMap& map, const MappedListFile& text,
            AddressSyntax syntax, unsigned part)
      : records_(records), map_(map), text_(text), syntax_(syntax), part_(part) {}

  // Appends to `duplicates` the indices of the records of this part that an
  // earlier record's address repeats, in line order.
  void Run(std::vector<std::uint32_t>& duplicates) {
    const std::size_t count = records_.size();
    std::uint32_t batch[kBatch];
    std::size_t next = 0;
    for (;;) {
      std::size_t have = 0;
      for (; next < count && have < kBatch; ++next) {
        const std::uint32_t key = records_[next].key();
        if (map_.PartOf(key) != part_) continue;
        map_.Prefetch(key);
        batch[have++] = static_cast<std::uint32_t>(next);
      }
      if (have == 0) return;
      for (std::size_t b = 0; b < have; ++b) {
        const PackedAddressLine& record = records_[batch[b]];
        const std::uint32_t earlier = map_.PeekFirst(record.key());
        if (earlier == AddressMap::kNotFound) continue;
        const PackedAddressLine& other = records_[earlier];
        text_.Prefetch(other.position() + other.address_offset());
        text_.Prefetch(record.position() + record.address_offset());
      }
      for (std::size_t b = 0; b < have; ++b) {
        const std::uint32_t index = batch[b];
        mine_read_ = false;
        const std::uint32_t earlier = map_.FindOrInsert(
            records_[index].key(), index, [&](std::uint32_t other) { return Same(index, other); });
        if (earlier != AddressMap::kNotFound) duplicates.push_back(index);
      }
    }
  }

 private:
  // Whether records `index` and `other` hold the same address. The line of
  // `index` is read once for all the candidates it is compared with.
  bool Same(std::uint32_t index, std::uint32_t other) {
    const AddressLine mine = records_[index];
    const AddressLine theirs = records_[other];
    // Two forms of one international address differ in length.
    if (syntax_ == AddressSyntax::kAscii && mine.address_length != theirs.address_length) {
      return false;
    }
    if (!mine_read_) {
      mine_read_ = true;
      mine_ok_ = text_.ReadLineAt(mine.position, mine_line_, bytes_);
    }
    if (!mine_ok_ || !text_.ReadLineAt(theirs.position, their_line_, bytes_)) return false;
    const std::u16string_view a = AddressText(mine, mine_line_);
    const std::u16string_view b = AddressText(theirs, their_line_);
    return !a.empty() && !b.empty() && SameAddressText(b, a, syntax_);
  }

  const RecordList& records_;
  AddressMap& map_;
  const MappedListFile& text_;
  AddressSyntax syntax_;
  unsigned part_;
  std::u16string mine_line_;
  std::u16string their_line_;
  std::string bytes_;
  bool mine_read_ = false;
  bool mine_ok_ = false;
};

}  // namespace

bool MarkDuplicatesInParallel(RecordList& records, AddressMap& map, const MappedListFile& text,
                              AddressSyntax syntax, unsigned threads) {
  threads = std::max(1u, threads);
  std::vector<std::vector<std::uint32_t>> duplicates;
  try {
    map.SetParts(threads);
    map.Reserve(records.size());
    duplicates.resize(threads);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::atomic<bool> out_of_memory{false};
  auto merge = [&](unsigned part) {
    try {
      PartMerge(records, map, text, syntax, part).Run(duplicates[part]);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  std::vector<std::thread> helpers;
  unsigned part = 1;
  try {
    helpers.reserve(threads - 1);
    for (; part < threads; ++part) helpers.emplace_back(merge, part);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  merge(0);
  // The parts no helper could be started for are merged here.
  for (unsigned rest = part; rest < threads; ++rest) merge(rest);
  for (std::thread& t : helpers) t.join();
  if (out_of_memory) return false;
  for (const std::vector<std::uint32_t>& marks : duplicates) {
    for (const std::uint32_t index : marks) records[index].MarkDuplicate();
  }
  return true;
}

}  // namespace plk
