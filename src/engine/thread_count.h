// The number of worker threads a job uses for its parallel passes.
//
// The job's JobRequest::threads (`--threads N` of plk-cli) chooses it: 0, a
// missing value or a negative one means every core of the machine; 1 runs
// every pass on the job's own thread, exactly as a single-threaded program
// would; larger values are capped at kMaxThreads.
//
// Pure functions; thread-safe.
#ifndef PLK_ENGINE_THREAD_COUNT_H_
#define PLK_ENGINE_THREAD_COUNT_H_

#include <cstdint>

namespace plk {

inline constexpr unsigned kMaxThreads = 64;

// The number of cores the process may run on (at least 1).
unsigned AvailableCores();

// The worker count for the setting value `setting` (see above); at least 1.
unsigned ThreadCount(std::int32_t setting);

}  // namespace plk

#endif  // PLK_ENGINE_THREAD_COUNT_H_
