// CSortPage: the options of "sort emails": the sort key (SortType: whole
// line, address, domain, first-level domain, second-level domain; page
// default 2), reverse order (SortReverse) and removal of duplicates
// (SortRemoveDupes, page default 1). Written when the user leaves the page
// with Back or Next; Next goes to the finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_SORT_PAGE_H_
#define PLK_WIZARD_SORT_PAGE_H_

#include "wizard/wizard_page.h"

class QButtonGroup;
class QCheckBox;

namespace plk {

class CSortPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CSortPage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void Save();

  QButtonGroup* sort_type_;
  QCheckBox* reverse_;
  QCheckBox* remove_dupes_;
};

}  // namespace plk

#endif  // PLK_WIZARD_SORT_PAGE_H_
