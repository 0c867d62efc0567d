// CorrectList (OpType 6): Correct emails syntax.
// (Not built yet: the job ends "Operation aborted!".)
#ifndef PLK_ACTIONS_CORRECT_LIST_H_
#define PLK_ACTIONS_CORRECT_LIST_H_

#include "engine/processing_thread.h"

namespace plk {

bool CorrectList(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_CORRECT_LIST_H_
