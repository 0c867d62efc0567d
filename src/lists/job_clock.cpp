/*
 * Turns tick differences into seconds, rates and percentages, answering a zero divisor before
 * dividing.
 */
#include "lists/job_clock.h"

#include <chrono>

namespace plk {

std::uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

double SecondsBetween(std::uint32_t start, std::uint32_t end) {
  // Unsigned subtraction survives one wrap: 4294967290 to 4 gives 10.
  const std::uint32_t elapsed = end - start;
  return static_cast<float>(elapsed) / 1000.0;
}

int LinesPerSecond(std::uint64_t lines, std::uint32_t elapsed_ms) {
  if (elapsed_ms == 0) return -1;
  // Half the divisor rounds to nearest: 2 lines in 3 ms give 2001 / 3 = 667.
  return static_cast<int>((lines * 1000 + elapsed_ms / 2) / elapsed_ms);
}

int Percentage(std::uint64_t position, std::uint64_t total) {
  if (total == 0) return 100;
  return static_cast<int>(position * 100 / total);
}

}  // namespace plk
