/*
 * Settles how many bytes a job may hold in memory and tests whether tables of a given size stay
 * within that. A byte limit in the request wins over one in megabytes, and without either the
 * system's own figures decide. Table sizes saturate and oversized text is refused, because a
 * wrapped product would make a huge table look small.
 */
#include "engine/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace plk {

namespace {

constexpr std::uint64_t kLargestSize = std::uint64_t{1} << 50;

}  // namespace

std::uint64_t AutomaticMemoryBudget() {
  std::uint64_t budget = 0;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
  }
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    const auto limit = static_cast<std::uint64_t>(space.rlim_cur);
    // A budget of 0 means the physical size is unknown; the address-space limit is then taken
    // whole, not halved.
    budget = budget == 0 ? limit : std::min(budget, limit);
  }
  if (budget == 0) budget = std::numeric_limits<std::uint64_t>::max();
  return std::max(budget, kMebibyte);
}

std::uint64_t MemoryBudget(const JobRequest& job_request) {
  if (job_request.memory_limit_bytes > 0) return job_request.memory_limit_bytes;
  if (job_request.memory_limit > 0) {
    return static_cast<std::uint64_t>(job_request.memory_limit) * kMebibyte;
  }
  return AutomaticMemoryBudget();
}

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  std::uint64_t unit = kMebibyte;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        unit = std::uint64_t{1} << 10;
        text.remove_suffix(1);
        break;
      case 'M':
      case 'm':
        text.remove_suffix(1);
        break;
      case 'G':
      case 'g':
        unit = std::uint64_t{1} << 30;
        text.remove_suffix(1);
        break;
      default:
        break;
    }
  }
  // A unit alone, such as "K", is empty by now. Sixteen digits stay below 10^16, so the loop
  // cannot overflow.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Dividing first keeps the product from wrapping: with G the quotient is 1048576, so "1048576G"
  // passes and "1048577G" is refused.
  if (number > kLargestSize / unit) return std::nullopt;
  return number * unit;
}

std::uint64_t InMemoryTableBytes(std::uint64_t lines, std::uint64_t bytes_per_line) {
  if (bytes_per_line != 0 && lines > std::numeric_limits<std::uint64_t>::max() / bytes_per_line) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return lines * bytes_per_line;
}

bool ExceedsMemoryBudget(std::uint64_t lines, std::uint64_t bytes_per_line, std::uint64_t budget) {
  return InMemoryTableBytes(lines, bytes_per_line) > budget;
}

}  // namespace plk
