// RememberingSettingsStore: a store of its own, taken from another store once,
// that passes every change on to that other store as well. Reads see only the
// own copy: the values of the other store when this one was made, and this
// store's own changes since. The other store thus remembers the choices for
// next time, while changes made there meanwhile (by another window or another
// program instance) never show here.
//
// The wizard sheet keeps its pages' values in one, so that two wizards open
// on one settings file each run the job their own pages show.
//
// Ownership: the backing store is not owned and must outlive this store.
// Thread-safety: as the backing store's; the own copy is a
// MemorySettingsStore. Write() and Remove() change the own copy always and
// return false when the backing store did not take the change.
#ifndef PLK_APP_REMEMBERING_SETTINGS_STORE_H_
#define PLK_APP_REMEMBERING_SETTINGS_STORE_H_

#include "app/settings_store.h"

namespace plk {

class RememberingSettingsStore : public SettingsStore {
 public:
  // Copies every value of `backing` now; null `backing` remembers nothing.
  explicit RememberingSettingsStore(SettingsStore* backing);

  std::optional<SettingValue> Read(std::string_view section, std::string_view name) const override;
  bool Write(std::string_view section, std::string_view name, const SettingValue& value) override;
  bool Remove(std::string_view section, std::string_view name) override;
  SettingMap ReadAll() const override;

  SettingsStore* backing() const { return backing_; }

 private:
  SettingsStore* backing_;
  MemorySettingsStore own_;
};

}  // namespace plk

#endif  // PLK_APP_REMEMBERING_SETTINGS_STORE_H_
