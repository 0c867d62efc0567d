#include "engine/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/data_files.h"
#include "app/make_folders.h"
#include "app/temp_file_lock.h"
#include "app/temp_file_name.h"
#include "app/text.h"

namespace plk {
namespace {

std::u16string EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::u16string();
  return Utf8ToUtf16(value);
}

std::u16string HomeFolder() {
  std::u16string home = EnvFolder("HOME");
  return home.empty() ? std::u16string(u"/") : home;
}

// Asks xdg-user-dir for the documents folder; empty when it is not installed
// or answers nothing useful.
std::u16string XdgDocumentsFolder() {
  FILE* pipe = ::popen("xdg-user-dir DOCUMENTS 2>/dev/null", "r");
  if (pipe == nullptr) return std::u16string();
  std::string out;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out[0] != '/') return std::u16string();
  return Utf8ToUtf16(out);
}

}  // namespace

std::u16string WithTrailingSeparator(std::u16string_view path) {
  if (path.empty()) return std::u16string();
  std::u16string out(path);
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  if (out.back() != u'/') out.push_back(u'/');
  return out;
}

std::u16string GetFolderPath(int id) {
  std::u16string folder;
  switch (id) {
    case kFolderTemp: {
      const char* tmp = std::getenv("TMPDIR");
      folder = (tmp != nullptr && tmp[0] != '\0') ? Utf8ToUtf16(tmp) : std::u16string(u"/tmp");
      break;
    }
    case kFolderLocalAppData:
      folder = EnvFolder("XDG_DATA_HOME");
      if (folder.empty()) folder = WithTrailingSeparator(HomeFolder()) + u".local/share";
      break;
    case kFolderDocuments:
      folder = XdgDocumentsFolder();
      if (folder.empty()) folder = HomeFolder();
      break;
    default:
      break;
  }
  return WithTrailingSeparator(folder);
}

std::u16string ProgramDataFolder() {
  const std::u16string base = GetFolderPath(kFolderLocalAppData);
  return base.empty() ? std::u16string() : base + u"Quillfen/Postlark/";
}

namespace {

// Copies `from` to `to` unless `to` exists; never replaces a file that
// appears meanwhile (the copy is linked into place).
bool CopyIfMissing(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path temp =
      to.parent_path() / PathFromUtf16(MakeTempFileName(TempFileVisibility::kHidden));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  TempFileLock lock;  // no clean-up takes the copy while it is made
  if (lock.Take(temp) != 0) {
    ::close(fd);
    ::unlink(temp.c_str());
    return false;
  }
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::link(temp.c_str(), to.c_str()) == 0 || errno == EEXIST;
  ::unlink(temp.c_str());
  return ok;
}

}  // namespace

bool InstallDefaultDomainLists() {
  const std::filesystem::path folder = PathFromUtf16(ProgramDataFolder());
  if (folder.empty()) return false;
  bool ok = true;
  for (const std::u16string_view list : {kFirstLevelDomainsFile, kKnownDomainsFile}) {
    const std::string name = Utf16ToUtf8(list);
    const std::filesystem::path target = folder / name;
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) continue;
    const std::filesystem::path shipped = FindDataFile(name);
    ok = !shipped.empty() && MakeFolders(folder) && CopyIfMissing(shipped, target) && ok;
  }
  return ok;
}

}  // namespace plk
