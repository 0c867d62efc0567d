// ActionTable: the functions of the actions alone, by number, for the
// tests that run functions of their own instead of the program's actions. A
// null entry is no action. It converts to a registry of the non-null entries,
// with no names or titles, wherever an ActionRegistry is asked for.
#ifndef PLK_TESTS_TEST_SUPPORT_ACTION_TABLE_H_
#define PLK_TESTS_TEST_SUPPORT_ACTION_TABLE_H_

#include <array>
#include <cstddef>

#include "engine/action_registry.h"
#include "engine/job_request.h"

namespace plk::testing {

struct ActionTable : std::array<ActionFunction, kActionCount> {
  operator ActionRegistry() const {  // NOLINT: implicit on purpose
    ActionRegistry registry;
    for (std::size_t i = 0; i < size(); ++i) {
      if ((*this)[i] == nullptr) continue;
      ActionRow row;
      row.action = static_cast<Action>(i);
      row.run = (*this)[i];
      registry.Add(row);
    }
    return registry;
  }
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_ACTION_TABLE_H_
