#include "actions/action_table.h"

#include "actions/remove_duplicates.h"

namespace plk {

const ActionTable& StandardActions() {
  static const ActionTable table = {
      &RemoveDuplicates,  // 0 remove duplicated emails
      nullptr,  // 1 split
      nullptr,  // 2 concatenate
      nullptr,  // 3 exclude
      nullptr,  // 4 make rich
      nullptr,  // 5 make poor
      nullptr,  // 6 correct
      nullptr,  // 7 filter
      nullptr,  // 8 sort
  };
  return table;
}

}  // namespace plk
