// ParallelSort: sorts a range on several threads. The range is cut into one
// part per worker, the parts are sorted at the same time (std::sort), and
// then merged pairwise, the merges of one round again at the same time
// (std::inplace_merge, which borrows a buffer of up to half the range when
// it can).
//
// `less` must be a strict weak ordering. When it is a total order (no two
// distinct elements compare equal), the result is the same whatever the
// number of workers; the callers make it total by a final tie-break. With
// one worker, for small ranges, or when no thread can be started, it is
// std::sort on the calling thread.
//
// Blocks until the range is sorted; the elements must not be touched by
// anyone else meanwhile.
#ifndef PLK_ENGINE_PARALLEL_SORT_H_
#define PLK_ENGINE_PARALLEL_SORT_H_

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace plk {

namespace parallel_sort_internal {

// Runs f(i) for i in [0, count), spread over threads; the calling thread
// takes its share, and whatever a thread could not be started for.
template <typename F>
void ForEachInParallel(std::size_t count, F&& f) {
  std::vector<std::thread> threads;
  std::vector<bool> started(count, false);
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&f, i] { f(i); });
      started[i] = true;
    } catch (const std::system_error&) {
      break;
    }
  }
  if (count > 0) f(0);
  for (std::size_t i = 1; i < count; ++i) {
    if (!started[i]) f(i);
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace parallel_sort_internal

// Parts smaller than this are not worth a thread.
inline constexpr std::size_t kMinParallelSortPart = 1 << 14;

template <typename It, typename Less>
void ParallelSort(It first, It last, Less less, unsigned workers) {
  const auto n = static_cast<std::size_t>(last - first);
  std::size_t parts = std::min<std::size_t>(workers, n / kMinParallelSortPart);
  if (parts <= 1) {
    std::sort(first, last, less);
    return;
  }
  std::vector<It> bounds(parts + 1);
  for (std::size_t i = 0; i <= parts; ++i) {
    bounds[i] = first + static_cast<std::ptrdiff_t>(n * i / parts);
  }
  parallel_sort_internal::ForEachInParallel(
      parts, [&](std::size_t i) { std::sort(bounds[i], bounds[i + 1], less); });
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t merges = (parts + 2 * width - 1) / (2 * width);
    parallel_sort_internal::ForEachInParallel(merges, [&](std::size_t m) {
      const std::size_t left = m * 2 * width;
      const std::size_t middle = std::min(parts, left + width);
      const std::size_t right = std::min(parts, left + 2 * width);
      if (middle < right) std::inplace_merge(bounds[left], bounds[middle], bounds[right], less);
    });
  }
}

}  // namespace plk

#endif  // PLK_ENGINE_PARALLEL_SORT_H_
