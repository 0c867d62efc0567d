// The program's registry of actions: the nine actions with their plk-cli
// subcommands, titles and functions (see engine/action_registry.h).
#ifndef PLK_ACTIONS_ACTION_TABLE_H_
#define PLK_ACTIONS_ACTION_TABLE_H_

#include "engine/action_registry.h"
#include "engine/processing_thread.h"

namespace plk {

const ActionRegistry& StandardActions();

}  // namespace plk

#endif  // PLK_ACTIONS_ACTION_TABLE_H_
