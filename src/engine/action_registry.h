// ActionRegistry: the one table of the program's actions. Each row names an
// action (its stored number), its command-line subcommand, the string number
// of its title, whether it writes one result list (split writes a folder of
// files instead), and the function that runs it.
//
// The engine runs a job's action through the registry it was given; the
// command line declares one subcommand per row; the wizard shows one radio
// button per row, and it and the run summary find an action's title and
// result kind here. Only the programs' main functions name the program's
// registry (actions/action_table.h) and hand it down. What else an action
// has - its plk-cli options, its option page, its summary lines - is chosen
// by its options struct (job_request.h), one overload per struct, so that none
// can be forgotten (see docs/architecture.md, "Adding an action").
//
// A registry is a plain value: copies are independent; const access is
// thread-safe.
#ifndef PLK_ENGINE_ACTION_REGISTRY_H_
#define PLK_ENGINE_ACTION_REGISTRY_H_

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/job_request.h"

namespace plk {

class JobContext;

// An action: runs on the job's context, returns true when its result was written
// completely and committed to its destination.
using ActionFunction = bool (*)(JobContext& job);

struct ActionRow {
  Action action = Action::kRemoveDuplicates;
  std::string_view cli_name;         // the plk-cli subcommand, "" for none
  std::string_view cli_description;  // its one-line help
  int title_id = 0;                  // string number of the action's title
  bool writes_one_result = true;     // false: writes a folder of files
  ActionFunction run = nullptr;
};

class ActionRegistry {
 public:
  ActionRegistry() = default;
  explicit ActionRegistry(std::vector<ActionRow> rows) : rows_(std::move(rows)) {}

  // Adds a row; a row for an action already present replaces it.
  void Add(const ActionRow& row);

  // The row of `action`, or null when the registry has none.
  const ActionRow* Find(Action action) const;
  const ActionRow* FindByCliName(std::string_view name) const;
  const std::vector<ActionRow>& rows() const { return rows_; }

 private:
  std::vector<ActionRow> rows_;
};

// Whether `action` writes one result list (Source or Destination) rather than
// a folder of files; an action the registry lacks counts as writing one.
bool WritesOneResult(const ActionRegistry& registry, Action action);

}  // namespace plk

#endif  // PLK_ENGINE_ACTION_REGISTRY_H_
