#include "actions/action_table.h"

#include "actions/concatenate_lists.h"
#include "actions/correct_list.h"
#include "actions/exclude_list.h"
#include "actions/filter_list.h"
#include "actions/make_poor.h"
#include "actions/make_rich.h"
#include "actions/remove_duplicates.h"
#include "actions/sort_list.h"
#include "actions/split_list.h"

namespace plk {

const ActionTable& StandardActions() {
  static const ActionTable table = {
      &RemoveDuplicates,  // 0
      &SplitList,         // 1
      &ConcatenateLists,  // 2
      &ExcludeList,       // 3
      &MakeRich,          // 4
      &MakePoor,          // 5
      &CorrectList,       // 6
      &FilterList,        // 7
      &SortList,          // 8
  };
  return table;
}

}  // namespace plk
