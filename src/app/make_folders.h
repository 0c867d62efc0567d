// MakeFolders: creates a folder and any missing parents, each with mode 0700
// (the program's settings, data and report folders belong to the user
// alone). Used by the settings store, the data folder set-up, the
// mail-domain cache and the crash reporter.
//
// Thread-safe (plain system calls). Returns true when the folder exists
// afterwards (also when it existed already, or when `dir` is empty: nothing
// to create); false when a part of the path is not a folder or cannot be
// created.
#ifndef PLK_APP_MAKE_FOLDERS_H_
#define PLK_APP_MAKE_FOLDERS_H_

#include <filesystem>

namespace plk {

bool MakeFolders(const std::filesystem::path& dir);

}  // namespace plk

#endif  // PLK_APP_MAKE_FOLDERS_H_
