// plk-cli dedupe SOURCE (-o DEST | --in-place)
#include "cli/action_commands.h"

namespace plk {

void DeclareDedupeCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all) {
  DeclareActionCommand(app, all, "dedupe",
                       "Remove duplicated emails: keep the first line of every address, "
                       "normalised",
                       0);
}

}  // namespace plk
