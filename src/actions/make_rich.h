// MakeRich (OpType 4): Make the list rich (add user names).
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_MAKE_RICH_H_
#define PLK_ACTIONS_MAKE_RICH_H_

#include "engine/processing_thread.h"

namespace plk {

bool MakeRich(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_MAKE_RICH_H_
