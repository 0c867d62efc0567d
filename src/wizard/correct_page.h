// CCorrectPage: the options of "correct emails syntax": remove ?subject=,
// add a mailbox to bare domains, remove a custom substring, recover by the
// known domains list, remove known anti-spam substrings, verify first-level
// domains (FirstLevel, shared with the filter page) and delete unrecovered
// addresses (DelInvalid, shared with the filter page); opt-in: repair
// written-out at signs (Deobfuscate), correct mistyped mail domains
// (FixDomainTypos, with "Edit mail domains list" for maildomains.txt), and
// confirm those corrections by DNS (TypoMailCheck, enabled while the typo
// correction is ticked; its "DNS settings..." dialog edits the DNS values
// shared with the filter page).
//
// The mailbox and custom substring boxes are enabled only while their check
// boxes are ticked; they keep their text while disabled. The two "Edit
// domains list" buttons open domains.txt and Zones.txt in the editor. All
// settings are written when the user leaves the page with Back or Next;
// Next goes to the finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_CORRECT_PAGE_H_
#define PLK_WIZARD_CORRECT_PAGE_H_

#include "wizard/wizard_page.h"

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace plk {

class CCorrectPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CCorrectPage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void UpdateTextBoxes();
  void EditDnsSettings();
  void Save();

  QCheckBox* remove_subject_;
  QCheckBox* add_mailbox_;
  QLineEdit* mailbox_;
  QCheckBox* remove_custom_;
  QLineEdit* custom_;
  QCheckBox* known_domains_;
  QCheckBox* remove_it_;
  QCheckBox* first_level_;
  QCheckBox* del_invalid_;
  QCheckBox* deobfuscate_;
  QCheckBox* fix_typos_;
  QPushButton* edit_mail_domains_;
  QCheckBox* typo_mail_check_;
  QPushButton* dns_settings_;
  // The DNS values the dialog edits, kept until the page is left.
  std::u16string dns_server_;
  int dns_timeout_ = 0;
  int dns_tries_ = 0;
};

}  // namespace plk

#endif  // PLK_WIZARD_CORRECT_PAGE_H_
