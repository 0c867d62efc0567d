#include "actions/exclude_list.h"

namespace plk {

bool ExcludeList(CProcessingThread&) { return false; }

}  // namespace plk
