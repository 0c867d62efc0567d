// CDestinationPage: the list the result goes to (Destination) when the source
// page's box "Save action results in another file" is ticked. Next goes to
// the option page of the action. The file name is written when the user
// leaves the page with Back or Next. Its browse button opens the save-file
// dialog: the destination may be a new file (the result creates it), and an
// existing one is replaced only after the dialog's question.
//
// GUI thread only.
#ifndef PLK_WIZARD_DESTINATION_PAGE_H_
#define PLK_WIZARD_DESTINATION_PAGE_H_

#include "wizard/file_selection_page.h"

namespace plk {

class CDestinationPage : public CFileSelectionPage {
  Q_OBJECT

 public:
  explicit CDestinationPage(SettingsStore* store, QWidget* parent = nullptr);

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

#endif  // PLK_WIZARD_DESTINATION_PAGE_H_
