/*
 * Builds file names that end in eight random hex digits and reads the process id back out of the
 * temporary ones. MakeTempFileName and TempFileOwnerPid are two halves of one format: a change to
 * the prefix, the dash or the digit count in one must be matched in the other, or clean-up no
 * longer recognises the files.
 */
#include "app/temp_file_name.h"

#include <unistd.h>

#include <charconv>
#include <ctime>
#include <limits>
#include <mutex>
#include <random>

#include <fmt/format.h>

#include "app/text.h"

namespace plk {
namespace {

constexpr std::string_view kPrefix = "plk-tmp-";
constexpr std::size_t kRandomDigits = 8;

}  // namespace

std::u16string MakeUniqueName(std::u16string_view prefix) {
  static std::mutex mutex;
  static std::mt19937 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
  }();
  std::uint32_t n;
  {
    // The generator is shared by all threads and each draw changes its state, so the draw needs
    // the lock; formatting does not.
    std::lock_guard<std::mutex> lock(mutex);
    n = generator();
  }
  // Zero padding keeps the length fixed, as TempFileOwnerPid demands: 255 becomes 000000ff.
  return std::u16string(prefix) + Utf8ToUtf16(fmt::format("{:08x}", n));
}

std::u16string MakeTempFileName(TempFileVisibility visibility) {
  std::string prefix = visibility == TempFileVisibility::kHidden ? "." : "";
  prefix += kPrefix;
  prefix += std::to_string(::getpid());
  prefix += '-';
  return MakeUniqueName(Utf8ToUtf16(prefix));
}

std::u16string MakeKeptResultName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  // When strftime returns 0 the buffer's contents are unspecified, so the stamp is emptied and the
  // name goes without it.
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S-", &local) == 0) stamp[0] = '\0';
  return MakeUniqueName(Utf8ToUtf16(std::string("postlark-result-") + stamp)) + u".txt";
}

std::optional<pid_t> TempFileOwnerPid(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  // Ten digits are enough for the largest 32-bit id, 2147483647. For .plk-tmp-4321-0a1b2c3d the
  // dash is at 4 and the result is 4321.
  if (dash == std::string_view::npos || dash == 0 || dash > 10) return std::nullopt;
  const std::string_view digits = name.substr(0, dash);
  const std::string_view random = name.substr(dash + 1);
  if (random.size() != kRandomDigits ||
      random.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  long long pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // Ten digits can still exceed pid_t, as 9999999999 does, so the range is checked before the
  // cast.
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

}  // namespace plk
