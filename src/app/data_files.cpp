/*
 * Builds the ordered list of folders that may hold shipped files and searches it for a file. The
 * list is computed anew on each call from the location of the running program, and folders that do
 * not exist stay in it until a lookup passes over them.
 */
#include "app/data_files.h"

#include <system_error>

namespace plk {

namespace {

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec_a, ec_b;
  // weakly_canonical also accepts paths whose last parts do not exist, as candidate folders may
  // not. If either call fails, the paths are compared as written.
  const auto ca = std::filesystem::weakly_canonical(a, ec_a);
  const auto cb = std::filesystem::weakly_canonical(b, ec_b);
  return (ec_a || ec_b) ? a == b : ca == cb;
}

}  // namespace

std::filesystem::path ProgramPath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::filesystem::path ProgramDirectory() { return ProgramPath().parent_path(); }

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path program = ProgramDirectory();
  if (!program.empty()) {
    folders.push_back(program / "resources");
    // A program in /opt/x/bin gives /opt/x/share/postlark.
    folders.push_back(program.parent_path() / "share" / "postlark");
  }
  folders.emplace_back(PLK_INSTALL_DATADIR);
#ifdef PLK_SOURCE_RESOURCES
  folders.emplace_back(PLK_SOURCE_RESOURCES);
#endif
  return folders;
}

std::vector<std::filesystem::path> ProgramAndDataFolders() {
  std::vector<std::filesystem::path> folders;
  auto add = [&folders](const std::filesystem::path& folder) {
    if (folder.empty()) return;
    for (const auto& known : folders) {
      if (SameFolder(known, folder)) return;
    }
    folders.push_back(folder);
  };
  add(ProgramDirectory());
  for (const auto& folder : DataFolders()) add(folder);
  return folders;
}

std::filesystem::path FindDataFile(std::string_view relative_path) {
  for (const std::filesystem::path& folder : DataFolders()) {
    std::error_code ec;
    const std::filesystem::path candidate = folder / relative_path;
    // With an error code, an unreachable folder does not throw; the search goes on to the next
    // one.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::filesystem::path();
}

}  // namespace plk
