#include "actions/split_list.h"

namespace plk {

bool SplitList(CProcessingThread&) { return false; }

}  // namespace plk
