// CCorrectPage: the options of "correct emails syntax": remove ?subject=,
// add a mailbox to bare domains, remove a custom substring, recover by the
// known domains list, remove known anti-spam substrings, verify first-level
// domains (FirstLevel, shared with the filter page) and delete unrecovered
// addresses (DelInvalid, shared with the filter page).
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

class QCheckBox;
class QLineEdit;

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
};

}  // namespace plk

#endif  // PLK_WIZARD_CORRECT_PAGE_H_
