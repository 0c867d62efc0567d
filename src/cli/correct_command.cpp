// plk-cli correct (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareCorrectCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
