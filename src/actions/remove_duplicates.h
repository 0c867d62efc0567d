// RemoveDuplicates (Action::kRemoveDuplicates): writes the source list again with every
// address once. The first line that carries an address stays, in source
// order and in normalised form; later lines with the same address and lines
// without a valid address are dropped (DUP detail lines for the duplicates).
// Returns true when the result was committed.
#ifndef PLK_ACTIONS_REMOVE_DUPLICATES_H_
#define PLK_ACTIONS_REMOVE_DUPLICATES_H_

#include "engine/processing_thread.h"

namespace plk {

bool RemoveDuplicates(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_REMOVE_DUPLICATES_H_
