// plk-cli exclude (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareExcludeCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
