// Where the programs find the data files they ship with (default domain lists,
// help pages, pictures, language add-ons).
//
// Candidates, in order: the folder "resources" beside the program (the build
// tree), "../share/postlark" beside the program (an installed tree), the
// configured installation data folder, and the source tree's "resources"
// (development builds). FindDataFile returns the first candidate that holds
// the file, or an empty path.
//
// Thread-safe.
#ifndef PLK_APP_DATA_FILES_H_
#define PLK_APP_DATA_FILES_H_

#include <filesystem>
#include <string_view>
#include <vector>

namespace plk {

// The running program's file (from /proc/self/exe); empty if unknown.
std::filesystem::path ProgramPath();
// The folder of the running program; empty if unknown.
std::filesystem::path ProgramDirectory();

std::vector<std::filesystem::path> DataFolders();

// Where help pages and language add-ons are looked for: the program's folder,
// then the data folders, each once.
std::vector<std::filesystem::path> ProgramAndDataFolders();

std::filesystem::path FindDataFile(std::string_view relative_path);

}  // namespace plk

#endif  // PLK_APP_DATA_FILES_H_
