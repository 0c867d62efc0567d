// FilterList (OpType 7): Filter emails by mask or by regular expression.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_FILTER_LIST_H_
#define PLK_ACTIONS_FILTER_LIST_H_

#include "engine/processing_thread.h"

namespace plk {

bool FilterList(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_FILTER_LIST_H_
