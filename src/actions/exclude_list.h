// ExcludeList (OpType 3): Exclude emails from list.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_EXCLUDE_LIST_H_
#define PLK_ACTIONS_EXCLUDE_LIST_H_

#include "engine/processing_thread.h"

namespace plk {

bool ExcludeList(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_EXCLUDE_LIST_H_
