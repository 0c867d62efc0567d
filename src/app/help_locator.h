// Where the help of the running language lives, and the address of a topic.
//
// The help for a language is the folder "help/<LANGID>/" among the program's
// data folders (data_files.h) holding the topic pages ("intro.htm",
// "wz01.htm", ...); when that folder is missing the help is the maker's online
// help. Start-up chooses once (ChooseHelp); pages then ask for topic
// addresses.
//
// Thread-safe after start-up.
#ifndef PLK_APP_HELP_LOCATOR_H_
#define PLK_APP_HELP_LOCATOR_H_

#include <string>
#include <string_view>

namespace plk {

// Chooses the help source for `language` (a LANGID) whose three-letter code
// is `code` ("ENG"). Called once at start-up.
void ChooseHelp(int language, std::u16string_view code);

// The address to open for a page's help topic ("Wz09.htm"): a file:// URL in
// the local help folder, or the online address; "" when there is no topic.
std::u16string HelpTopicAddress(std::u16string_view topic);

// True when the chosen help is the online help.
bool HelpIsOnline();

}  // namespace plk

#endif  // PLK_APP_HELP_LOCATOR_H_
