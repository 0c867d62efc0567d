// plk-cli sort (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareSortCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
