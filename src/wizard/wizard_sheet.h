// CWizardSheet: the wizard - a QWizard in modern style with the twelve pages
// of the program. (Interface agreed with the application shell; the sheet
// and its pages are built in src/wizard.)
#ifndef PLK_WIZARD_WIZARD_SHEET_H_
#define PLK_WIZARD_WIZARD_SHEET_H_

#include <QWizard>

#include "app/settings_store.h"

namespace plk {

class CWizardSheet : public QWizard {
  Q_OBJECT

 public:
  // Page indexes (the order of the page list).
  enum PageIndex {
    kIntroPage = 0,
    kActionPage = 1,
    kSourcePage = 2,
    kDestinationPage = 3,
    kExcludePage = 4,
    kDonorPage = 5,
    kCorrectPage = 6,
    kMergePage = 7,
    kFilterPage = 8,
    kSortPage = 9,
    kSplitPage = 10,
    kFinishPage = 11,
  };

  // `store` (not owned) holds the job settings the pages read and write.
  explicit CWizardSheet(SettingsStore* store, int caption_id = 250, QWidget* parent = nullptr);
  ~CWizardSheet() override;

  // The page shown first when the sheet opens (kIntroPage or kActionPage).
  void SetStartPage(int index);

  // The state of the finish page's box "Return to the first page when an
  // action is completed" as the user left it with Finish.
  bool BackToFirst() const;
};

}  // namespace plk

#endif  // PLK_WIZARD_WIZARD_SHEET_H_
