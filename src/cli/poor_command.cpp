// plk-cli poor (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclarePoorCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
