/*
 * Keeps action rows in a vector searched from the front; returned pointers point into it, so a
 * later Add may invalidate them.
 */
#include "engine/action_registry.h"

namespace plk {

void ActionRegistry::Add(const ActionRow& row) {
  for (ActionRow& existing : rows_) {
    if (existing.action == row.action) {
      existing = row;
      return;
    }
  }
  rows_.push_back(row);
}

const ActionRow* ActionRegistry::Find(Action action) const {
  for (const ActionRow& row : rows_) {
    if (row.action == action) return &row;
  }
  return nullptr;
}

const ActionRow* ActionRegistry::FindByCliName(std::string_view name) const {
  // Rows without a subcommand have an empty name, which an empty query would otherwise match.
  if (name.empty()) return nullptr;
  for (const ActionRow& row : rows_) {
    if (row.cli_name == name) return &row;
  }
  return nullptr;
}

bool WritesOneResult(const ActionRegistry& registry, Action action) {
  const ActionRow* row = registry.Find(action);
  return row == nullptr || row->writes_one_result;
}

}  // namespace plk
