// ConcatenateLists (OpType 2): Concatenate two lists.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_CONCATENATE_LISTS_H_
#define PLK_ACTIONS_CONCATENATE_LISTS_H_

#include "engine/processing_thread.h"

namespace plk {

bool ConcatenateLists(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_CONCATENATE_LISTS_H_
