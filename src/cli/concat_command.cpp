// plk-cli concat (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareConcatCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
