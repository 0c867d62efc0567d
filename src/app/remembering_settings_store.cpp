/*
 * Answers reads from a snapshot taken in the constructor; a change goes to that snapshot first,
 * then to the backing store when there is one.
 */
#include "app/remembering_settings_store.h"

namespace plk {

RememberingSettingsStore::RememberingSettingsStore(SettingsStore* backing)
    : backing_(backing), own_(backing != nullptr ? backing->ReadAll() : SettingMap()) {}

std::optional<SettingValue> RememberingSettingsStore::Read(std::string_view section,
                                                           std::string_view name) const {
  return own_.Read(section, name);
}

bool RememberingSettingsStore::Write(std::string_view section, std::string_view name,
                                     const SettingValue& value) {
  own_.Write(section, name, value);
  return backing_ == nullptr || backing_->Write(section, name, value);
}

bool RememberingSettingsStore::Remove(std::string_view section, std::string_view name) {
  // What own_ returns is ignored: the caller gets true when there is no backing store, else that
  // store's answer.
  own_.Remove(section, name);
  return backing_ == nullptr || backing_->Remove(section, name);
}

SettingMap RememberingSettingsStore::ReadAll() const { return own_.ReadAll(); }

}  // namespace plk
