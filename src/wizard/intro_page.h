// CIntroPage: the welcome page. It greets the user, shows the program's
// version and copyright, links to the maker's support and home pages, lets
// the user pick the interface language (stored at once as Language, taking
// effect at the next start), and starts the updater: silently the first time
// the page is shown in a wizard, and with "/checknow" from its button. The
// button says so when no updater is installed or it cannot be started; a
// link the desktop cannot open is named in a message box.
//
// The language list shows the table the shell passes with SetLanguages();
// with one language or none it is hidden.
//
// GUI thread only.
#ifndef PLK_WIZARD_INTRO_PAGE_H_
#define PLK_WIZARD_INTRO_PAGE_H_

#include <string>
#include <utility>
#include <vector>

#include "wizard/wizard_page.h"

class QComboBox;
class QLabel;

namespace plk {

// The addresses behind the welcome page's links.
inline constexpr char kSupportAddress[] = "https://www.quillfen.example/support";
inline constexpr char kHomeAddress[] = "https://www.quillfen.example/postlark";

class CIntroPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CIntroPage(SettingsStore* store, QWidget* parent = nullptr);

  // The interface languages as (LANGID, display name) and the LANGID the
  // program runs with.
  void SetLanguages(std::vector<std::pair<int, std::u16string>> languages, int current);

  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void ChooseLanguage(int index);
  // `tell_user`: show a message when the updater is missing or fails.
  void RunUpdater(const QString& verb, bool tell_user);

  QLabel* title_;
  QLabel* version_;
  QLabel* copyright_;
  QComboBox* languages_;
};

}  // namespace plk

#endif  // PLK_WIZARD_INTRO_PAGE_H_
