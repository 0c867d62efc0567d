#include "app/help_locator.h"

namespace plk {

// Placeholder until the help locator is built: no help.
void ChooseHelp(int, std::u16string_view) {}
std::u16string HelpTopicAddress(std::u16string_view) { return std::u16string(); }
bool HelpIsOnline() { return false; }

}  // namespace plk
