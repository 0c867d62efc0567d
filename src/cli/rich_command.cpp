// plk-cli rich (not built yet)
#include "cli/action_commands.h"

namespace plk {

void DeclareRichCommand(CLI::App&, std::vector<std::unique_ptr<ActionCommand>>&) {}

}  // namespace plk
