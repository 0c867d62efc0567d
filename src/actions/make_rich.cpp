#include "actions/make_rich.h"

namespace plk {

bool MakeRich(CProcessingThread&) { return false; }

}  // namespace plk
