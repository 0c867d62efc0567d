// Opening the domain lists of the address engine for editing: the user's
// copy in ProgramDataFolder() ("domains.txt", the known domains,
// "Zones.txt", the first-level domains, and "maildomains.txt", the common
// mail domains, under the names the engine reads) is
// opened with the desktop's default application for text files. A missing
// copy is first made from the shipped default, as an installer would have.
//
// The program does not wait for the editor and does not reload the lists;
// the next run loads them again. When the list cannot be opened (no data
// folder, no application for text files) a message box over `parent` names
// its path, so that the user can open it by hand. GUI thread only.
#ifndef PLK_WIZARD_DOMAIN_LIST_EDITOR_H_
#define PLK_WIZARD_DOMAIN_LIST_EDITOR_H_

#include <string_view>

#include "engine/folders.h"  // kKnownDomainsFile, kFirstLevelDomainsFile, kMailDomainsFile

class QWidget;

namespace plk {

// Opens `file_name` of the program's data folder in the editor; false (after
// the message) when there is no data folder or the editor could not be
// started.
bool EditDomainList(QWidget* parent, std::u16string_view file_name);

}  // namespace plk

#endif  // PLK_WIZARD_DOMAIN_LIST_EDITOR_H_
