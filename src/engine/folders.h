// The program's data folder and the domain lists placed in it.
//
// The user's folders themselves (home, XDG base directories, temporary and
// documents folders) come from app/user_folders.h, included here, and
// MakeUniqueName (app/temp_file_name.h, included here) gives unique file
// names.
//
// Thread-safe.
#ifndef PLK_ENGINE_FOLDERS_H_
#define PLK_ENGINE_FOLDERS_H_

#include <string>

#include "app/file_system.h"
#include "app/temp_file_name.h"
#include "app/user_folders.h"

namespace plk {

// The folder of the program's data: DataHome() + "Quillfen/Postlark/"; empty
// when there is no such folder (no XDG_DATA_HOME and no home folder).
std::u16string ProgramDataFolder();

// The domain lists in ProgramDataFolder() that the address engine reads.
inline constexpr char16_t kFirstLevelDomainsFile[] = u"Zones.txt";
inline constexpr char16_t kKnownDomainsFile[] = u"domains.txt";
// The mail domains that the correction of mistyped domains knows.
inline constexpr char16_t kMailDomainsFile[] = u"maildomains.txt";

// The role and system mailboxes (info, admin, noreply, ...) the report counts.
inline constexpr char16_t kRoleMailboxesFile[] = u"roles.txt";

// Places the shipped default Zones.txt, domains.txt, maildomains.txt and
// roles.txt in ProgramDataFolder()
// when the user has no copy of them yet, the way an installer would have; a
// user's copy is never touched. The folder is created (mode 0700) when
// missing. Each list is copied under a hidden temporary name beside its place
// and linked there, so that a list is either complete or absent, and one that
// appears meanwhile is never replaced. Returns false when a missing list could
// not be placed (nothing of it is left behind then). The second form goes
// through `fs`.
bool InstallDefaultDomainLists();
bool InstallDefaultDomainLists(FileSystem& fs);

}  // namespace plk

#endif  // PLK_ENGINE_FOLDERS_H_
