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
// Blocks until the range is sorted (or the sort failed: see ParallelSort);
// the elements must not be touched by anyone else meanwhile. Nothing throws
// out of it: no exception may escape a thread.
#ifndef PLK_ENGINE_PARALLEL_SORT_H_
#define PLK_ENGINE_PARALLEL_SORT_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace plk {

namespace parallel_sort_internal {

// Runs f(i) for i in [0, count), spread over threads; the calling thread
// takes its share, and whatever a thread could not be started for. An
// allocation failure (std::bad_alloc) inside f ends that call; the others
// still run. Returns false when any call failed so, or when the threads'
// own bookkeeping could not be allocated (nothing ran then).
template <typename F>
bool ForEachInParallel(std::size_t count, F&& f) {
  std::atomic<bool> failed{false};
  auto guarded = [&f, &failed](std::size_t i) {
    try {
      f(i);
    } catch (const std::bad_alloc&) {
      failed.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> threads;
  std::vector<bool> started;
  try {
    threads.reserve(count);
    started.assign(count, false);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&guarded, i] { guarded(i); });
      started[i] = true;
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (count > 0) guarded(0);
  for (std::size_t i = 1; i < count; ++i) {
    if (!started[i]) guarded(i);
  }
  for (std::thread& t : threads) t.join();
  return !failed.load(std::memory_order_relaxed);
}

}  // namespace parallel_sort_internal

// Parts smaller than this are not worth a thread.
inline constexpr std::size_t kMinParallelSortPart = 1 << 14;

// False when memory ran out on any of the threads (std::bad_alloc from
// `less`, or the threads' bookkeeping): the range then holds its elements in
// no particular order, and the caller must give up its result.
template <typename It, typename Less>
[[nodiscard]] bool ParallelSort(It first, It last, Less less, unsigned workers) {
  const auto n = static_cast<std::size_t>(last - first);
  std::size_t parts = std::min<std::size_t>(workers, n / kMinParallelSortPart);
  if (parts <= 1) {
    try {
      std::sort(first, last, less);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<It> bounds;
  try {
    bounds.resize(parts + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t i = 0; i <= parts; ++i) {
    bounds[i] = first + static_cast<std::ptrdiff_t>(n * i / parts);
  }
  if (!parallel_sort_internal::ForEachInParallel(
          parts, [&](std::size_t i) { std::sort(bounds[i], bounds[i + 1], less); })) {
    return false;
  }
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t merges = (parts + 2 * width - 1) / (2 * width);
    if (!parallel_sort_internal::ForEachInParallel(merges, [&](std::size_t m) {
          const std::size_t left = m * 2 * width;
          const std::size_t middle = std::min(parts, left + width);
          const std::size_t right = std::min(parts, left + 2 * width);
          if (middle < right) std::inplace_merge(bounds[left], bounds[middle], bounds[right], less);
        })) {
      return false;
    }
  }
  return true;
}

}  // namespace plk

#endif  // PLK_ENGINE_PARALLEL_SORT_H_
