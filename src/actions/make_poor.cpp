#include "actions/make_poor.h"

namespace plk {

bool MakePoor(CProcessingThread&) { return false; }

}  // namespace plk
