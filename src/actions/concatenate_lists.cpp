#include "actions/concatenate_lists.h"

namespace plk {

bool ConcatenateLists(CProcessingThread&) { return false; }

}  // namespace plk
