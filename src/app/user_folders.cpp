#include "app/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

// The variable's value when it is an absolute path; empty otherwise.
std::u16string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::u16string();
  return Utf8ToUtf16(value);
}

// The home folder of the effective user in the password database; empty when
// there is no entry or it names no absolute path.
std::u16string PasswordHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (std::size_t{1} << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::u16string();
  }
  return Utf8ToUtf16(found->pw_dir);
}

// $name when absolute, else `fallback` under the home folder; empty without
// a home folder.
std::u16string XdgHome(const char* name, std::u16string_view fallback) {
  std::u16string folder = AbsoluteEnv(name);
  if (folder.empty()) {
    const std::u16string home = HomeFolder();
    if (home.empty()) return std::u16string();
    folder = home + std::u16string(fallback);
  }
  return WithTrailingSeparator(folder);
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

std::u16string HomeFolder() {
  std::u16string home = AbsoluteEnv("HOME");
  if (home.empty()) home = PasswordHome();
  return WithTrailingSeparator(home);
}

std::u16string ConfigHome() { return XdgHome("XDG_CONFIG_HOME", u".config"); }

std::u16string DataHome() { return XdgHome("XDG_DATA_HOME", u".local/share"); }

std::u16string CacheHome() { return XdgHome("XDG_CACHE_HOME", u".cache"); }

std::u16string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return WithTrailingSeparator(tmp != nullptr && tmp[0] != '\0' ? Utf8ToUtf16(tmp)
                                                                : std::u16string(u"/tmp"));
}

std::u16string DocumentsFolder() {
  std::u16string folder = XdgDocumentsFolder();
  if (folder.empty()) folder = HomeFolder();
  if (folder.empty()) folder = u"/";
  return WithTrailingSeparator(folder);
}

}  // namespace plk
