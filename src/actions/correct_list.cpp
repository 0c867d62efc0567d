#include "actions/correct_list.h"

namespace plk {

bool CorrectList(CProcessingThread&) { return false; }

}  // namespace plk
