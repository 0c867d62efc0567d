// SettingsStore: where the named job and application settings live. A value is
// a 32-bit signed integer or a UTF-16 string, named by a section ("" for the
// top level) and a name. Two implementations: FileSettingsStore (the user's
// settings file) and MemorySettingsStore (tests, the command line, and the
// snapshot a running job reads).
//
// Implementations are thread-safe: concurrent calls on one object are allowed.
// Read() returns nullopt when the value is absent or cannot be read as one of
// the two types; Write() and Remove() return false when the change could not
// be stored.
#ifndef PLK_APP_SETTINGS_STORE_H_
#define PLK_APP_SETTINGS_STORE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace plk {

using SettingValue = std::variant<std::int32_t, std::u16string>;
// (section, name); the top-level section is "".
using SettingKey = std::pair<std::string, std::string>;
using SettingMap = std::map<SettingKey, SettingValue>;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual std::optional<SettingValue> Read(std::string_view section,
                                           std::string_view name) const = 0;
  virtual bool Write(std::string_view section, std::string_view name,
                     const SettingValue& value) = 0;
  // Removing a value that does not exist succeeds.
  virtual bool Remove(std::string_view section, std::string_view name) = 0;
  // Every readable value.
  virtual SettingMap ReadAll() const = 0;
};

// A store held in memory; nothing persists.
class MemorySettingsStore : public SettingsStore {
 public:
  MemorySettingsStore() = default;
  explicit MemorySettingsStore(SettingMap values) : values_(std::move(values)) {}

  // A copy of every readable value of `other`, taken now.
  static MemorySettingsStore Snapshot(const SettingsStore& other) {
    return MemorySettingsStore(other.ReadAll());
  }

  // Replaces every value.
  void ReplaceAll(SettingMap values);

  std::optional<SettingValue> Read(std::string_view section, std::string_view name) const override;
  bool Write(std::string_view section, std::string_view name, const SettingValue& value) override;
  bool Remove(std::string_view section, std::string_view name) override;
  SettingMap ReadAll() const override;

 private:
  mutable std::mutex mutex_;
  SettingMap values_;
};

}  // namespace plk

#endif  // PLK_APP_SETTINGS_STORE_H_
