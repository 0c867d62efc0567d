// System folders and unique file names.
//
// GetFolderPath(id) maps the folder roles the program uses onto Linux:
//   kFolderTemp (0x800)      $TMPDIR, else /tmp
//   kFolderLocalAppData (28) $XDG_DATA_HOME, else ~/.local/share
//   kFolderDocuments (5)     the XDG documents folder (xdg-user-dir
//                            DOCUMENTS), else the home folder
//   anything else            "" (no such folder on Linux)
// A non-empty result ends in exactly one '/'.
//
// MakeUniqueName (app/temp_file_name.h, included here) gives unique file
// names.
//
// Thread-safe.
#ifndef PLK_ENGINE_FOLDERS_H_
#define PLK_ENGINE_FOLDERS_H_

#include <string>
#include <string_view>

#include "app/temp_file_name.h"

namespace plk {

inline constexpr int kFolderDocuments = 5;
inline constexpr int kFolderLocalAppData = 28;
inline constexpr int kFolderWindows = 36;
inline constexpr int kFolderTemp = 0x800;

std::u16string GetFolderPath(int id);

// The folder of the program's data in the local application-data folder:
// GetFolderPath(kFolderLocalAppData) + "Quillfen/Postlark/"; empty when
// there is no such folder (neither XDG_DATA_HOME nor HOME is set).
std::u16string ProgramDataFolder();

// The domain lists in ProgramDataFolder() that the address engine reads.
inline constexpr char16_t kFirstLevelDomainsFile[] = u"Zones.txt";
inline constexpr char16_t kKnownDomainsFile[] = u"domains.txt";

// Places the shipped default Zones.txt and domains.txt in ProgramDataFolder()
// when the user has no copy of them yet, the way an installer would have; a
// user's copy is never touched. The folder is created (mode 0700) when
// missing. Returns false when a missing list could not be placed.
bool InstallDefaultDomainLists();

// Appends '/' unless `path` is empty or already ends with one; collapses
// several trailing '/' into one.
std::u16string WithTrailingSeparator(std::u16string_view path);

}  // namespace plk

#endif  // PLK_ENGINE_FOLDERS_H_
