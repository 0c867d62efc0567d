// plk-cli filter (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareFilterCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
