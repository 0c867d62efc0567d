// RemoveDuplicates (Action::kRemoveDuplicates): writes the source list again with every
// address once. The first line that carries an address stays, in source
// order and in normalised form; later lines with the same address and lines
// without a valid address are dropped (DUP detail lines for the duplicates).
// A list whose tables would exceed the job's memory budget goes the external
// path (external_path.h), with the same result and log. Returns true when
// the result was committed.
#ifndef PLK_ACTIONS_REMOVE_DUPLICATES_H_
#define PLK_ACTIONS_REMOVE_DUPLICATES_H_

#include "engine/job_context.h"

namespace plk {

bool RemoveDuplicates(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_REMOVE_DUPLICATES_H_
