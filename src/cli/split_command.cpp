// plk-cli split (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareSplitCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
