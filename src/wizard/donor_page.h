// CDonorPage: the list with user names for "make rich" (Donor) and how its
// names are taken (ChangeType: 0 only where the address has no name, 1 the
// longer name, 2 replace all; page default 0). Both are written when the
// user leaves the page with Back or Next; Next goes to the finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_DONOR_PAGE_H_
#define PLK_WIZARD_DONOR_PAGE_H_

#include "wizard/file_selection_page.h"

class QButtonGroup;

namespace plk {

class CDonorPage : public CFileSelectionPage {
  Q_OBJECT

 public:
  explicit CDonorPage(SettingsStore* store, QWidget* parent = nullptr);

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

#endif  // PLK_WIZARD_DONOR_PAGE_H_
