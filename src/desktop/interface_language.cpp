/*
 * Looks up the stored language, chooses the help for it and then installs its texts, falling back
 * to English texts on failure.
 */
#include "desktop/interface_language.h"

namespace plk {

int SetUpInterfaceLanguage(int stored_language, const LanguageTable& table,
                           const std::vector<std::filesystem::path>& help_folders) {
  const LanguageRecord* record = table.Find(stored_language);
  if (record == nullptr) {
    // A language whose add-on is gone: English texts and English help.
    const LanguageRecord* english = table.Find(kEnglishLanguage);
    ChooseHelpIn(kEnglishLanguage, english != nullptr ? english->code : u"ENG", help_folders);
    return kEnglishLanguage;
  }
  ChooseHelpIn(stored_language, record->code, help_folders);
  // The English record names no add-on file, so InstallLanguage would refuse it; its texts are
  // built in.
  if (stored_language == kEnglishLanguage) return kEnglishLanguage;
  return InstallLanguage(stored_language, *record) ? stored_language : kEnglishLanguage;
}

}  // namespace plk
