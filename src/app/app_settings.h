// AppSettings: the accessor through which every part of the program reads and
// writes the job and application settings. It keeps no values of its own: each
// call goes to the store it was given, so copies are interchangeable.
//
// Callers never write a default back: a value that was never written is read
// with whatever default the caller passes. A value of the other type reads as
// the default; a stored empty string reads as the empty string.
//
// The store is not owned and must outlive the accessor. Thread-safe as far as
// the store is.
#ifndef PLK_APP_APP_SETTINGS_H_
#define PLK_APP_APP_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings_store.h"

namespace plk {

class AppSettings {
 public:
  explicit AppSettings(SettingsStore* store) : store_(store) {}

  std::int32_t GetInt(std::string_view name, std::int32_t default_value) const;
  std::u16string GetString(std::string_view name, std::u16string_view default_value = {}) const;
  // True when the value was stored.
  bool SetInt(std::string_view name, std::int32_t value);
  bool SetString(std::string_view name, std::u16string_view value);

  // The same for a named section (the profile sections of the program, such as
  // "ProgressPageDialog").
  std::u16string GetProfileString(std::string_view section, std::string_view name,
                                  std::u16string_view default_value = {}) const;
  bool WriteProfileString(std::string_view section, std::string_view name,
                          std::u16string_view value);

  SettingsStore* store() const { return store_; }

 private:
  SettingsStore* store_;
};

}  // namespace plk

#endif  // PLK_APP_APP_SETTINGS_H_
