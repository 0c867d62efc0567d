#include "app/data_files.h"

#include <system_error>

namespace plk {

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::vector<std::filesystem::path> DataFolders() {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path program = ProgramDirectory();
  if (!program.empty()) {
    folders.push_back(program / "resources");
    folders.push_back(program.parent_path() / "share" / "postlark");
  }
  folders.emplace_back(PLK_INSTALL_DATADIR);
#ifdef PLK_SOURCE_RESOURCES
  folders.emplace_back(PLK_SOURCE_RESOURCES);
#endif
  return folders;
}

std::filesystem::path FindDataFile(std::string_view relative_path) {
  for (const std::filesystem::path& folder : DataFolders()) {
    std::error_code ec;
    const std::filesystem::path candidate = folder / relative_path;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::filesystem::path();
}

}  // namespace plk
