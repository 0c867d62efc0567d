// SplitList (OpType 1): Split mailing list.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_SPLIT_LIST_H_
#define PLK_ACTIONS_SPLIT_LIST_H_

#include "engine/processing_thread.h"

namespace plk {

bool SplitList(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_SPLIT_LIST_H_
