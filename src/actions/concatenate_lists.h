// ConcatenateLists (Action::kConcatenate): writes the lines of the source list, then the
// lines of the second list FileAdd, into one result, copied exactly as read
// (nothing is parsed or normalised). ConcatType chooses which lines are
// copied: 0 all, 1 the non-empty ones, 2 those of six characters or more,
// any other value none. A source line left out is reported in the log; a
// second-file line left out only as a detail line.
//
// The result goes through a temporary file that replaces the destination
// only after both files were read, so the destination may be the source or
// the second file. A second file that is missing, unreadable or empty leaves
// the source's lines alone in the result, which is still committed.
//
// Returns true when the result was committed; false when the source cannot
// be used, the temporary file cannot be created, a read or write failed, the
// move failed, or the job was stopped (the destination is then untouched and
// no temporary file is left).
//
// Runs on the job's worker thread.
#ifndef PLK_ACTIONS_CONCATENATE_LISTS_H_
#define PLK_ACTIONS_CONCATENATE_LISTS_H_

#include "engine/processing_thread.h"

namespace plk {

bool ConcatenateLists(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_CONCATENATE_LISTS_H_
