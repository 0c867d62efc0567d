#include "engine/parallel_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <vector>

namespace plk {
namespace {

struct Item {
  std::uint32_t key;
  std::uint32_t place;
  bool operator==(const Item&) const = default;
};

// Many equal keys; the place breaks the ties, so the order is total and the
// result must be the same for every worker count.
TEST(ParallelSort, SameOrderAsOneThreadForAnyWorkerCount) {
  auto less = [](const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.place < b.place;
  };
  std::mt19937 random(7);
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, std::size_t{1000}, kMinParallelSortPart * 5 + 3}) {
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
      items[i] = {static_cast<std::uint32_t>(random() % 1000), static_cast<std::uint32_t>(i)};
    }
    std::vector<Item> expected = items;
    std::sort(expected.begin(), expected.end(), less);
    for (unsigned workers : {1u, 2u, 3u, 5u, 8u}) {
      SCOPED_TRACE(testing::Message() << n << " items, " << workers << " workers");
      std::vector<Item> sorted = items;
      EXPECT_TRUE(ParallelSort(sorted.begin(), sorted.end(), less, workers));
      EXPECT_TRUE(sorted == expected);
    }
  }
}

// An allocation failure inside the sort, on any of its threads (here: the
// comparison of one element, in whichever part or merge it lies), makes it
// return false instead of ending the program.
TEST(ParallelSort, OutOfMemoryOnAnyThreadReturnsFalse) {
  const std::size_t n = kMinParallelSortPart * 4 + 11;
  for (unsigned workers : {1u, 2u, 4u}) {
    for (const std::uint32_t failing : {std::uint32_t{5}, static_cast<std::uint32_t>(n - 3)}) {
      SCOPED_TRACE(testing::Message() << workers << " workers, failing at " << failing);
      std::vector<Item> items(n);
      for (std::size_t i = 0; i < n; ++i) {
        items[i] = {static_cast<std::uint32_t>((i * 7919) % n), static_cast<std::uint32_t>(i)};
      }
      auto less = [failing](const Item& a, const Item& b) {
        if (a.place == failing || b.place == failing) throw std::bad_alloc();
        return a.key < b.key;
      };
      EXPECT_FALSE(ParallelSort(items.begin(), items.end(), less, workers));
    }
  }
}

}  // namespace
}  // namespace plk
