// FileSettingsStore: the user's settings file, a TOML document.
//
// Default location: Quillfen/Postlark.toml in ConfigHome() (app/user_folders.h:
// $XDG_CONFIG_HOME, else ~/.config). Top-level keys are the values of the
// top-level section; a TOML table is a named section. Integers are TOML
// integers in the 32-bit signed range (anything else reads as absent),
// strings TOML strings.
//
// Every Read/ReadAll parses the file afresh (the store keeps no cache, so two
// program instances see each other's writes). Every Write/Remove is one
// read-modify-write under an advisory lock (flock on the settings folder),
// written with WriteFileReplacing (app/replacing_file.h): concurrent writers
// never lose each other's values and a crash never leaves a half-written
// file. The folder is created 0700 and a new file 0600; an existing file
// keeps its mode.
//
// A file that cannot be parsed is never overwritten silently: reads give
// nothing (callers' defaults apply), and the next write first keeps the
// unreadable file as "Postlark.toml.bad" and says so on standard error.
// A file another user could have written - one that every user may write,
// or a link at the settings path that another user owns - is never trusted:
// reads warn on standard error (once per store) and give nothing, and the
// next write keeps it aside as "Postlark.toml.bad" the same way and starts a
// new 0600 file (never writing through such a link).
//
// Thread-safe; safe across processes.
#ifndef PLK_APP_FILE_SETTINGS_STORE_H_
#define PLK_APP_FILE_SETTINGS_STORE_H_

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/file_system.h"
#include "app/settings_store.h"

namespace plk {

class FileSettingsStore : public SettingsStore {
 public:
  // `fs` (not owned; null: RealFileSystem()) writes the file, so that tests
  // can make a write fail; it must outlive the store.
  explicit FileSettingsStore(std::filesystem::path path = DefaultPath(), FileSystem* fs = nullptr);

  // Quillfen/Postlark.toml in ConfigHome(); empty when there is no such
  // folder (no absolute XDG_CONFIG_HOME and no home folder): nothing can be
  // stored then.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& path() const { return path_; }

  std::optional<SettingValue> Read(std::string_view section, std::string_view name) const override;
  bool Write(std::string_view section, std::string_view name, const SettingValue& value) override;
  bool Remove(std::string_view section, std::string_view name) override;
  SettingMap ReadAll() const override;

  // Deletes the settings file with all its sections. True when no settings
  // file is left (also when there was none).
  bool DeleteAll();

 private:
  bool Mutate(const std::function<void(SettingMap&)>& change);
  // The file's values; none (and a warning, once) for an untrusted file.
  std::optional<SettingMap> LoadTrusted() const;

  std::filesystem::path path_;
  FileSystem* fs_;
  mutable std::atomic<bool> warned_{false};
};

}  // namespace plk

#endif  // PLK_APP_FILE_SETTINGS_STORE_H_
