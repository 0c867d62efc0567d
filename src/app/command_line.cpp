/*
 * Recognises the clean-up flag by removing one prefix and comparing the rest without regard to
 * letter case.
 */
#include "app/command_line.h"

#include <cctype>

namespace plk {

bool IsCleanUpFlag(std::string_view argument) {
  // Tested before the single "-": otherwise "--cleanup" would become "-cleanup", eight units
  // against seven, and be refused.
  if (argument.substr(0, 2) == "--") {
    argument.remove_prefix(2);
  } else if (!argument.empty() && (argument[0] == '-' || argument[0] == '/')) {
    argument.remove_prefix(1);
  } else {
    return false;
  }
  constexpr std::string_view kFlag = "cleanup";
  if (argument.size() != kFlag.size()) return false;
  for (std::size_t i = 0; i < kFlag.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(argument[i])) != kFlag[i]) return false;
  }
  return true;
}

bool HasCleanUpFlag(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && IsCleanUpFlag(argv[i])) return true;
  }
  return false;
}

}  // namespace plk
