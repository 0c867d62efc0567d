// MakePoor (Action::kMakePoor): Make the list poor (remove user names).
//
// Streams the source and writes, for each line with a valid address, that
// address alone, exactly as it stands in the line (letter case kept; no name,
// quotes, brackets or other text). A line without a valid address is written
// as it was read, with an INV detail line, so the result has as many lines as
// the source. Uses neither the list loader nor a cache.
//
// Runs on the job's worker thread. Returns true when the result was
// committed; false when the source could not be used, the job was stopped,
// or the result could not be written or committed (the destination is then
// untouched).
#ifndef PLK_ACTIONS_MAKE_POOR_H_
#define PLK_ACTIONS_MAKE_POOR_H_

#include "engine/processing_thread.h"

namespace plk {

bool MakePoor(CProcessingThread& job);

}  // namespace plk

#endif  // PLK_ACTIONS_MAKE_POOR_H_
