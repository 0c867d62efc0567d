// SortList (OpType 8): Sort emails in mailing list.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_SORT_LIST_H_
#define PLK_ACTIONS_SORT_LIST_H_

#include "engine/processing_thread.h"

namespace plk {

bool SortList(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_LIST_H_
