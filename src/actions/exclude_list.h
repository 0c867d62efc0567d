// ExcludeList (Action::kExclude): Exclude emails from list.
//
// Loads the exclude file (setting `Exclude`) through the list loader and its
// cache, then streams the source: a line whose address is in the exclude
// list is dropped with an EXC detail line, a line without a valid address is
// dropped with an INV detail line, every other line is written normalised, in
// source order. A key match counts only when the two addresses' text is the
// same (letter case aside), so two addresses that merely share a key never
// exclude each other.
//
// An exclude file whose tables would exceed the job's memory budget goes the
// external path (external_path.h), with the same result and log.
//
// Runs on the job's worker thread. Returns true when the result was
// committed; false when the exclude file or the source could not be used,
// the job was stopped, or the result could not be written or committed (the
// destination is then untouched).
#ifndef PLK_ACTIONS_EXCLUDE_LIST_H_
#define PLK_ACTIONS_EXCLUDE_LIST_H_

#include "engine/job_context.h"

namespace plk {

bool ExcludeList(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_EXCLUDE_LIST_H_
