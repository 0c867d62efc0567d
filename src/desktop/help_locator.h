// Where the help of the running language lives, and the address of a topic.
//
// The help for a language is the folder "help/<LANGID>/" (help/1033/ for
// English) beside the program or in one of the program's data folders
// (data_files.h), holding the topic pages in lower case ("intro.htm",
// "wz01.htm", ...). When no such folder exists the help is the maker's online
// help, kOnlineHelpFormat with the language's three-letter code. Start-up
// chooses once (ChooseHelp); pages then ask for topic addresses.
//
// A local topic's address is the file:// URL of the page (topic lower-cased);
// an online topic's address is "<online address>?<topic>", all lower-cased.
// Before ChooseHelp there is no help: every address is "".
//
// Thread-safe after start-up.
#ifndef PLK_DESKTOP_HELP_LOCATOR_H_
#define PLK_DESKTOP_HELP_LOCATOR_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace plk {

inline constexpr char16_t kOnlineHelpFormat[] =
    u"https://www.quillfen.example/documentation/help/plk/%s/index.html";

// Chooses the help source for `language` (a LANGID) whose three-letter code
// is `code` ("ENG"). Called once at start-up.
void ChooseHelp(int language, std::u16string_view code);

// The same, looking for "help/<language>/" in `folders` (in order) instead
// of the program's folders.
void ChooseHelpIn(int language, std::u16string_view code,
                  const std::vector<std::filesystem::path>& folders);

// The address to open for a page's help topic ("Wz09.htm"): a file:// URL in
// the local help folder, or the online address; "" when there is no topic.
std::u16string HelpTopicAddress(std::u16string_view topic);

// True when the chosen help is the online help.
bool HelpIsOnline();

// A file:// URL for an absolute path, with every byte outside the unreserved
// characters and '/' percent-encoded.
std::u16string FileUrl(const std::filesystem::path& path);

}  // namespace plk

#endif  // PLK_DESKTOP_HELP_LOCATOR_H_
