// The user's folders, found the one way every module uses: the home folder,
// the XDG base directories the program keeps its files in, the temporary
// folder and the documents folder.
//
// - HomeFolder(): $HOME when it is an absolute path; otherwise (unset, empty
//   or relative) the home folder of the user in the password database, when
//   that is absolute; otherwise none.
// - ConfigHome(), DataHome(), CacheHome(): $XDG_CONFIG_HOME, $XDG_DATA_HOME,
//   $XDG_CACHE_HOME when absolute; an empty or relative value is ignored, as
//   the XDG base-directory rule says, and the default under HomeFolder() is
//   used (.config, .local/share, .cache); none without a home folder.
// - TempFolder(): $TMPDIR when set and not empty, else /tmp.
// - DocumentsFolder(): the XDG documents folder (xdg-user-dir DOCUMENTS)
//   when it names an absolute path, else HomeFolder(), else "/".
//
// Every folder is returned with exactly one trailing '/'; "none" is an empty
// string. Nothing is created or checked on disk. Thread-safe (the environment
// is only read).
#ifndef PLK_APP_USER_FOLDERS_H_
#define PLK_APP_USER_FOLDERS_H_

#include <string>
#include <string_view>

namespace plk {

std::u16string HomeFolder();
std::u16string ConfigHome();
std::u16string DataHome();
std::u16string CacheHome();
std::u16string TempFolder();
std::u16string DocumentsFolder();

// Appends '/' unless `path` is empty or already ends with one; collapses
// several trailing '/' into one.
std::u16string WithTrailingSeparator(std::u16string_view path);

}  // namespace plk

#endif  // PLK_APP_USER_FOLDERS_H_
