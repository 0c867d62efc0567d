// CExcludePage: the list of addresses to take out of the source list
// (Exclude). Next goes to the finish page. The file name is written when the
// user leaves the page with Back or Next.
//
// GUI thread only.
#ifndef PLK_WIZARD_EXCLUDE_PAGE_H_
#define PLK_WIZARD_EXCLUDE_PAGE_H_

#include "wizard/file_selection_page.h"

namespace plk {

class CExcludePage : public CFileSelectionPage {
  Q_OBJECT

 public:
  explicit CExcludePage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  // Writes the file name.
  void Save();
};

}  // namespace plk

#endif  // PLK_WIZARD_EXCLUDE_PAGE_H_
