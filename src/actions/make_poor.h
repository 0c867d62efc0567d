// MakePoor (OpType 5): Make the list poor (remove user names).
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_MAKE_POOR_H_
#define PLK_ACTIONS_MAKE_POOR_H_

#include "engine/processing_thread.h"

namespace plk {

bool MakePoor(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_MAKE_POOR_H_
