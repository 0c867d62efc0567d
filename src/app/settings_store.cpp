/*
 * Keeps the settings in one map in memory, with each method here holding the same mutex for its
 * whole body. Read and ReadAll return copies made under that lock, so later writes do not change
 * what a caller already has.
 */
#include "app/settings_store.h"

namespace plk {

std::optional<SettingValue> MemorySettingsStore::Read(std::string_view section,
                                                      std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(SettingKey(section, name));
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool MemorySettingsStore::Write(std::string_view section, std::string_view name,
                                const SettingValue& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[SettingKey(section, name)] = value;
  return true;
}

bool MemorySettingsStore::Remove(std::string_view section, std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing an absent key does nothing, so the result is true either way.
  values_.erase(SettingKey(section, name));
  return true;
}

void MemorySettingsStore::ReplaceAll(SettingMap values) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = std::move(values);
}

SettingMap MemorySettingsStore::ReadAll() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

}  // namespace plk
