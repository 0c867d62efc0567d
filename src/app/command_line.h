// Command-line flags that both programs share.
//
// IsCleanUpFlag: true for the flag "CleanUp" written after "/", "-" or "--", in
// any letter case ("/CleanUp", "-cleanup", "--CLEANUP"). Such a start deletes
// the settings file with all its sections and ends without doing anything else.
#ifndef PLK_APP_COMMAND_LINE_H_
#define PLK_APP_COMMAND_LINE_H_

#include <string_view>

namespace plk {

bool IsCleanUpFlag(std::string_view argument);

// True when any of argv[1..argc) is the CleanUp flag.
bool HasCleanUpFlag(int argc, const char* const* argv);

}  // namespace plk

#endif  // PLK_APP_COMMAND_LINE_H_
