#include "actions/sort_list.h"

namespace plk {

bool SortList(CProcessingThread&) { return false; }

}  // namespace plk
