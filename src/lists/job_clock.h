// Millisecond ticks, durations and rates as the job reports them.
//
// TickCount() is a monotonic millisecond counter that wraps at 32 bits; a
// duration is the difference of two ticks taken as an unsigned 32-bit number,
// converted to single precision and divided by 1000 (shown with "%.2f"). A
// rate is lines x 1000 / elapsed milliseconds rounded to the nearest integer,
// or -1 when no millisecond has passed.
//
// Pure functions; thread-safe.
#ifndef PLK_LISTS_JOB_CLOCK_H_
#define PLK_LISTS_JOB_CLOCK_H_

#include <cstdint>

namespace plk {

std::uint32_t TickCount();
double SecondsBetween(std::uint32_t start, std::uint32_t end);
inline double SecondsSince(std::uint32_t start) { return SecondsBetween(start, TickCount()); }
int LinesPerSecond(std::uint64_t lines, std::uint32_t elapsed_ms);
// The percentage position x 100 / total (unsigned 64-bit, truncated); 100
// when total is 0.
int Percentage(std::uint64_t position, std::uint64_t total);

}  // namespace plk

#endif  // PLK_LISTS_JOB_CLOCK_H_
