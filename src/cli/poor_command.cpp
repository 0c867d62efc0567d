// plk-cli poor SOURCE (-o DEST | --in-place)
#include "cli/action_commands.h"

namespace plk {

void DeclarePoorCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  DeclareActionCommand(app, all, "poor",
                       "Make the list poor: strip every line to its bare address; lines "
                       "without an address stay as they are",
                       5);
}

}  // namespace plk
