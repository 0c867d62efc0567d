#include "engine/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace plk {

unsigned AvailableCores() {
  // The affinity mask tells what this process may use (a container or
  // taskset may allow fewer cores than the machine has).
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ThreadCount(std::int32_t setting) {
  if (setting <= 0) return std::min(AvailableCores(), kMaxThreads);
  return std::min(static_cast<unsigned>(setting), kMaxThreads);
}

}  // namespace plk
