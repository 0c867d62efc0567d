/*
 * Passes typed reads and writes on to the settings store given at construction; top-level values
 * use the empty section name. A null store is allowed: reads then give the caller's default and
 * writes return false. The top-level string calls go through the profile calls, so the null and
 * type checks for strings sit in one place.
 */
#include "app/app_settings.h"

namespace plk {

std::int32_t AppSettings::GetInt(std::string_view name, std::int32_t default_value) const {
  if (store_ == nullptr) return default_value;
  const auto value = store_->Read("", name);
  // The type test comes first because std::get throws on the other alternative; a string stored
  // under this name therefore gives the default.
  if (value && std::holds_alternative<std::int32_t>(*value)) return std::get<std::int32_t>(*value);
  return default_value;
}

std::u16string AppSettings::GetString(std::string_view name,
                                      std::u16string_view default_value) const {
  return GetProfileString("", name, default_value);
}

bool AppSettings::SetInt(std::string_view name, std::int32_t value) {
  return store_ != nullptr && store_->Write("", name, SettingValue(value));
}

bool AppSettings::SetString(std::string_view name, std::u16string_view value) {
  return WriteProfileString("", name, value);
}

std::u16string AppSettings::GetProfileString(std::string_view section, std::string_view name,
                                             std::u16string_view default_value) const {
  if (store_ == nullptr) return std::u16string(default_value);
  const auto value = store_->Read(section, name);
  if (value && std::holds_alternative<std::u16string>(*value)) {
    return std::get<std::u16string>(*value);
  }
  return std::u16string(default_value);
}

bool AppSettings::WriteProfileString(std::string_view section, std::string_view name,
                                     std::u16string_view value) {
  return store_ != nullptr && store_->Write(section, name, SettingValue(std::u16string(value)));
}

}  // namespace plk
