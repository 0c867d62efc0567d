// CMergePage: the append page of "concatenate two lists": the list to append
// (FileAdd) and which of its lines are taken (ConcatType: 0 all lines, 1 the
// non-empty ones, 2 those of 6 or more characters; page default 1). Both are
// written when the user leaves the page with Back or Next; Next goes to the
// finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_MERGE_PAGE_H_
#define PLK_WIZARD_MERGE_PAGE_H_

#include "wizard/file_selection_page.h"

class QButtonGroup;

namespace plk {

class CMergePage : public CFileSelectionPage {
  Q_OBJECT

 public:
  explicit CMergePage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void Save();

  QButtonGroup* modes_;
};

}  // namespace plk

#endif  // PLK_WIZARD_MERGE_PAGE_H_
