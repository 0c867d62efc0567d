// HugePageAllocator: a standard allocator for the large arrays of a job (the
// job record list, the address map's table). Blocks of 2 MB and more are
// aligned to 2 MB and marked for transparent huge pages, so that the random
// accesses into them do not pay a page-table walk each; under virtualisation
// such walks cost more than the memory access itself. Small blocks come from
// the ordinary heap.
//
// Stateless; thread-safe.
#ifndef PLK_LISTS_HUGE_PAGE_ALLOCATOR_H_
#define PLK_LISTS_HUGE_PAGE_ALLOCATOR_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace plk {

inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageSize) {
      void* p = std::malloc(bytes == 0 ? 1 : bytes);
      if (p == nullptr) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    const std::size_t rounded = (bytes + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    void* p = std::aligned_alloc(kHugePageSize, rounded);
    if (p == nullptr) throw std::bad_alloc();
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint; failure changes nothing
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t) noexcept { std::free(p); }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace plk

#endif  // PLK_LISTS_HUGE_PAGE_ALLOCATOR_H_
