// The table of the nine actions by OpType, handed to every job.
//
// 0 RemoveDuplicates, 1 SplitList, 2 ConcatenateLists, 3 ExcludeList,
// 4 MakeRich, 5 MakePoor, 6 CorrectList, 7 FilterList, 8 SortList.
// An entry that is null behaves like an unknown OpType: the job ends aborted.
#ifndef PLK_ACTIONS_ACTION_TABLE_H_
#define PLK_ACTIONS_ACTION_TABLE_H_

#include "engine/processing_thread.h"

namespace plk {

const ActionTable& StandardActions();

}  // namespace plk

#endif  // PLK_ACTIONS_ACTION_TABLE_H_
