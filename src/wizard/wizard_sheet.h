// CWizardSheet: the wizard - a QWizard in modern style with the twelve pages
// of the program. (Interface agreed with the application shell; the sheet
// and its pages are built in src/wizard.)
//
// The interior pages show a header band with their title, subtitle and the
// header picture; the welcome and finish pages have no header and show the
// watermark (the alternative one when the setting Masacra is non-zero).
// Which page follows which is decided by the pages (nextId) from the job
// settings; Back returns along the path taken, and from the action page to
// the welcome page also when the sheet started at the action page.
//
// Pages write their settings when the user leaves them with Next, Back or
// Finish; Cancel (the button, Escape or closing the window) writes nothing.
// The pages read and write the sheet's own job store, a copy of the settings
// store taken when the sheet is made: every write is passed on to the
// settings store (the choices are remembered for next time), but what another
// window or program writes there meanwhile never reaches this sheet. The job
// of a Finish is FinishedJob(), built from this sheet's own store.
//
// Size: when the sheet is first shown it takes one size that fits its
// largest page, at the pages' preferred width, and keeps it from page to
// page; that size is also its minimum, so every text fits on every page.
//
// The pages take the actions (the action page's buttons, whether an action
// writes one result, the titles of the summary) from the registry the sheet
// is given, which it copies.
//
// The settings store is not owned and must outlive the sheet. GUI thread
// only.
#ifndef PLK_WIZARD_WIZARD_SHEET_H_
#define PLK_WIZARD_WIZARD_SHEET_H_

#include <QFont>
#include <QWizard>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/remembering_settings_store.h"
#include "app/settings_store.h"
#include "engine/action_registry.h"
#include "engine/job_request.h"

namespace plk {

class CFinishPage;
class CIntroPage;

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
    kReportPage = 11,
    kFinishPage = 12,
  };

  // `store` (not owned) holds the settings the pages start from and remember
  // their values in; `actions` are the actions the sheet offers.
  CWizardSheet(SettingsStore* store, const ActionRegistry& actions, int caption_id = 250,
               QWidget* parent = nullptr);
  ~CWizardSheet() override;

  // The page shown first when the sheet opens (kIntroPage or kActionPage).
  void SetStartPage(int index);

  // The state of the finish page's box "Return to the first page when an
  // action is completed" as the user left it with Finish.
  bool BackToFirst() const;

  // The job the pages describe, as they wrote it when the user left them:
  // what a Finish runs.
  JobRequest FinishedJob() const;
  // The store the pages read and write.
  SettingsStore& job_store() { return *job_store_; }

  // The interface languages for the welcome page's list, as (LANGID, display
  // name), and the LANGID the program runs with. Without a call, or with one
  // language, the list is hidden.
  void SetLanguages(std::vector<std::pair<int, std::u16string>> languages, int current);

  // The font of the big titles of the welcome and finish pages: the
  // application font, bold, 12 points.
  const QFont& TitleFont() const { return title_font_; }

  void done(int result) override;
  void cleanupPage(int id) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Gives every page the room of the largest one (exterior and interior
  // pages apart, since the watermark takes part of the exterior pages'
  // width) and the sheet the size that holds them all.
  void FitToLargestPage();
  void OnCurrentIdChanged(int id);
  void OnBack();
  void ShowHelp();

  std::unique_ptr<RememberingSettingsStore> job_store_;
  // The pages hold references to it: declared before them, kept until the
  // sheet is gone.
  const ActionRegistry actions_;
  QFont title_font_;
  CIntroPage* intro_page_;
  CFinishPage* finish_page_;
  // True while a cancelled sheet resets its pages, which must not write.
  bool cancelling_ = false;
  bool fitted_ = false;
  // The length of the path taken at the last page change; a shorter path
  // means the user went back.
  qsizetype path_length_ = 0;
};

}  // namespace plk

#endif  // PLK_WIZARD_WIZARD_SHEET_H_
