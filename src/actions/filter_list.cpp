#include "actions/filter_list.h"

namespace plk {

bool FilterList(CProcessingThread&) { return false; }

}  // namespace plk
