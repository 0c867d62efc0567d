// The memory budget of a job: how many bytes its in-memory tables (records,
// address tables, sort keys) may take before an action switches to a path
// that spills to the temporary folder.
//
// The job's JobRequest chooses it: memory_limit_bytes when not 0 (plk-cli's
// `--memory SIZE`), else memory_limit megabytes (the MemoryLimit setting)
// when positive, else the automatic budget: half of the physical memory,
// capped by the process's address-space limit (RLIMIT_AS) when one is set.
// The budget is never 0.
//
// ParseMemorySize reads a size as `--memory` takes it: a whole number with
// an optional unit K, M or G (either case; powers of 1024); a plain number
// is megabytes; 0 means automatic. Anything else - empty, a sign, a
// fraction, another unit, a size beyond 2^50 bytes - is refused.
//
// Pure functions over the request and the system's figures; thread-safe.
#ifndef PLK_ENGINE_MEMORY_BUDGET_H_
#define PLK_ENGINE_MEMORY_BUDGET_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/job_request.h"

namespace plk {

inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// Half of the physical memory, capped by RLIMIT_AS; at least 1 MB.
std::uint64_t AutomaticMemoryBudget();

// The budget in bytes `job_request` chooses (see above).
std::uint64_t MemoryBudget(const JobRequest& job_request);

// The size `text` gives, in bytes (0: automatic); nullopt when it is not a
// size (see above).
std::optional<std::uint64_t> ParseMemorySize(std::string_view text);

// The bytes the in-memory path's tables take for `lines` lines at
// `bytes_per_line` each, saturated at the largest value.
std::uint64_t InMemoryTableBytes(std::uint64_t lines, std::uint64_t bytes_per_line);

// True when those tables would not fit in `budget` bytes.
bool ExceedsMemoryBudget(std::uint64_t lines, std::uint64_t bytes_per_line, std::uint64_t budget);

}  // namespace plk

#endif  // PLK_ENGINE_MEMORY_BUDGET_H_
