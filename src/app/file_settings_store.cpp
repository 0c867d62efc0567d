/*
 * Keeps settings in a TOML file and holds no values between calls. A read goes through LoadTrusted
 * to LoadValues, which reads the text, parses it and flattens it into a map keyed by section and
 * name. A write goes through Mutate, which locks the folder, loads the same map, applies one
 * change and replaces the whole file. LoadValues keeps three outcomes apart: an empty map for a
 * missing file, an empty map marked untrusted, and no map for a file that does not parse.
 */
#include "app/file_settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "app/folder_lock.h"
#include "app/make_folders.h"
#include "app/replacing_file.h"
#include "app/text.h"
#include "app/user_folders.h"

namespace plk {
namespace {

constexpr const char* kBadSuffix = ".bad";

enum class FileRead { kRead, kMissing, kUntrusted };

// Reads the whole file. kMissing when it does not exist or cannot be read;
// kUntrusted (nothing read) when another user could have written it: a link
// at the settings path that another user owns, or a file every user may
// write. Such a file is never taken for the user's own settings.
FileRead ReadFileText(const std::filesystem::path& path, std::string& out,
                      const char** why = nullptr) {
  out.clear();
  struct stat link;
  // lstat describes the link itself; stat would report the owner of its target, and the check
  // below could not see who made the link.
  if (::lstat(path.c_str(), &link) != 0) return FileRead::kMissing;
  if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) {
    if (why != nullptr) *why = "is a link that another user owns";
    return FileRead::kUntrusted;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileRead::kMissing;
  struct stat st;
  // The mode comes from the open descriptor, so it belongs to the very file that is read below.
  if (::fstat(fd, &st) == 0 && (st.st_mode & S_IWOTH) != 0) {
    ::close(fd);
    if (why != nullptr) *why = "can be changed by every user";
    return FileRead::kUntrusted;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return FileRead::kMissing;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return FileRead::kRead;
}

// Converts an integer or string node. 2147483647 is accepted and 2147483648 gives nullopt, as do
// booleans, floats, dates, arrays and nested tables.
std::optional<SettingValue> ToSettingValue(const toml::node& node) {
  if (const auto* i = node.as_integer()) {
    const std::int64_t v = i->get();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return SettingValue(static_cast<std::int32_t>(v));
  }
  if (const auto* s = node.as_string()) return SettingValue(Utf8ToUtf16(s->get()));
  return std::nullopt;
}

// Flattens one level of tables: a top-level x = 1 gets the key ("", "x"), and the same line under
// [Page] gets ("Page", "x"). A table inside a section is not converted. Mutate writes back only
// what is collected here.
void CollectValues(const toml::table& table, SettingMap& out) {
  for (const auto& [key, node] : table) {
    if (const auto* section = node.as_table()) {
      for (const auto& [sub_key, sub_node] : *section) {
        if (auto value = ToSettingValue(sub_node)) {
          out[SettingKey(std::string(key.str()), std::string(sub_key.str()))] = *value;
        }
      }
    } else if (auto value = ToSettingValue(node)) {
      out[SettingKey(std::string(), std::string(key.str()))] = *value;
    }
  }
}

// Parses the settings file into values. `read` tells whether there was a
// file and whether it could be trusted (an untrusted file gives no values);
// the result is nullopt when the file exists but cannot be parsed.
std::optional<SettingMap> LoadValues(const std::filesystem::path& path, FileRead* read,
                                     const char** why = nullptr) {
  std::string text;
  *read = ReadFileText(path, text, why);
  SettingMap values;
  // An empty map, not nullopt: nullopt would make Mutate treat a missing file as a damaged one and
  // try to rename it.
  if (*read != FileRead::kRead) return values;
  try {
    const toml::table table = toml::parse(text, path.native());
    CollectValues(table, values);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  return values;
}

toml::table ToTable(const SettingMap& values) {
  toml::table table;
  for (const auto& [key, value] : values) {
    toml::table* target = &table;
    if (!key.first.empty()) {
      toml::node* node = table.get(key.first);
      // The section's table is made when its first value arrives. The node has to be fetched again
      // after the insertion, because the earlier pointer is null or refers to the node that was
      // replaced.
      if (node == nullptr || !node->is_table()) {
        table.insert_or_assign(key.first, toml::table{});
        node = table.get(key.first);
      }
      target = node->as_table();
    }
    if (std::holds_alternative<std::int32_t>(value)) {
      // TOML integers are 64 bits wide; ToSettingValue narrows them again on loading.
      target->insert_or_assign(key.second,
                               static_cast<std::int64_t>(std::get<std::int32_t>(value)));
    } else {
      target->insert_or_assign(key.second, Utf16ToUtf8(std::get<std::u16string>(value)));
    }
  }
  return table;
}

}  // namespace

// Only the rename and the replacement in Mutate go through fs_. Reading and DeleteAll call the
// system directly.
FileSettingsStore::FileSettingsStore(std::filesystem::path path, FileSystem* fs)
    : path_(std::move(path)), fs_(fs != nullptr ? fs : &RealFileSystem()) {}

std::filesystem::path FileSettingsStore::DefaultPath() {
  const std::u16string base = ConfigHome();
  // Without this check the result would be a relative path, and the settings would land in the
  // current folder.
  if (base.empty()) return {};
  return PathFromUtf16(base) / "Quillfen" / "Postlark.toml";
}

std::optional<SettingMap> FileSettingsStore::LoadTrusted() const {
  FileRead read = FileRead::kMissing;
  const char* why = "";
  auto values = LoadValues(path_, &read, &why);
  // exchange returns the old value, so of several threads only the first prints. It runs only for
  // an untrusted file, as && stops before it otherwise.
  if (read == FileRead::kUntrusted && !warned_.exchange(true)) {
    std::fprintf(stderr,
                 "Postlark: the settings file '%s' %s; it is ignored and the defaults are "
                 "used.\n",
                 path_.c_str(), why);
  }
  return values;
}

std::optional<SettingValue> FileSettingsStore::Read(std::string_view section,
                                                    std::string_view name) const {
  const auto values = LoadTrusted();
  // A file that does not parse looks to the caller like a name that was never stored.
  if (!values) return std::nullopt;
  auto it = values->find(SettingKey(section, name));
  if (it == values->end()) return std::nullopt;
  return it->second;
}

SettingMap FileSettingsStore::ReadAll() const {
  auto values = LoadTrusted();
  return values ? std::move(*values) : SettingMap();
}

bool FileSettingsStore::Write(std::string_view section, std::string_view name,
                              const SettingValue& value) {
  return Mutate([&](SettingMap& values) { values[SettingKey(section, name)] = value; });
}

bool FileSettingsStore::Remove(std::string_view section, std::string_view name) {
  return Mutate([&](SettingMap& values) { values.erase(SettingKey(section, name)); });
}

// The one path for every change. The folder must exist before it can be locked, and the lock must
// be held from loading to replacing: if two writers both loaded the old map, the later replacement
// would drop the earlier change. FolderLock is a local, so it lasts until the return.
bool FileSettingsStore::Mutate(const std::function<void(SettingMap&)>& change) {
  const std::filesystem::path dir = path_.parent_path();
  if (!MakeFolders(dir)) return false;
  FolderLock lock(dir);
  if (!lock.ok()) return false;

  FileRead read = FileRead::kMissing;
  const char* why = "";
  std::optional<SettingMap> values = LoadValues(path_, &read, &why);
  if (!values || read == FileRead::kUntrusted) {
    // Keep the unreadable file for the user instead of overwriting it, and
    // an untrusted one instead of writing through it or keeping its mode
    // (renaming moves a link itself, never what it points to).
    const std::filesystem::path bad = path_.native() + kBadSuffix;
    // If the file cannot be moved aside, the write is given up and the file stays where it is.
    if (fs_->Rename(path_, bad) != 0) return false;
    std::fprintf(stderr,
                 "Postlark: the settings file '%s' %s; it was kept as '%s' and a new one was "
                 "started.\n",
                 path_.c_str(), values ? why : "could not be read", bad.c_str());
    // An unparsable file left no map at all, so an empty one is made here; change needs a map to
    // work on.
    values.emplace();
  }
  change(*values);
  std::ostringstream text;
  text << ToTable(*values) << '\n';
  ReplaceOptions options;
  options.new_mode = 0600;
  return WriteFileReplacing(*fs_, path_, text.str(), options) == 0;
}

bool FileSettingsStore::DeleteAll() {
  const std::filesystem::path dir = path_.parent_path();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;  // nothing was ever stored
  // Takes the same lock as Mutate, because a deletion between a writer's load and its replacement
  // would be undone by that write.
  FolderLock lock(dir);
  // ENOENT counts as success: the file is already gone.
  return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

}  // namespace plk
