/*
 * Creates missing folders by recursion, outermost first.
 */
#include "app/make_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace plk {

bool MakeFolders(const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::filesystem::path parent = dir.parent_path();
  // For "a/b" this recurses to "a", then to the empty path, which ends it with true.
  if (parent != dir && !MakeFolders(parent)) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace plk
