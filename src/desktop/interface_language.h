// The start-up choice of the interface language and of the help.
//
// Given the stored Language value and the language table, the program runs
// in that language when the table has it (its add-on's texts installed, and
// its help chosen); otherwise, or when the add-on cannot be installed after
// all, in the built-in English. The help follows the table's entry for the
// stored language when there is one - so a German add-on that fails to load
// still gives German help - and is the English help otherwise.
//
// Start-up only: changes the process-wide string table, widget texts and
// help choice, before other threads read them.
#ifndef PLK_DESKTOP_INTERFACE_LANGUAGE_H_
#define PLK_DESKTOP_INTERFACE_LANGUAGE_H_

#include <filesystem>
#include <vector>

#include "app/data_files.h"
#include "desktop/help_locator.h"
#include "desktop/language_table.h"

namespace plk {

// Returns the language whose texts are now in use: `stored_language` or
// kEnglishLanguage. The help folders are searched as ChooseHelpIn says.
int SetUpInterfaceLanguage(
    int stored_language, const LanguageTable& table,
    const std::vector<std::filesystem::path>& help_folders = ProgramAndDataFolders());

}  // namespace plk

#endif  // PLK_DESKTOP_INTERFACE_LANGUAGE_H_
