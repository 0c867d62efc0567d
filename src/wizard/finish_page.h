// CFinishPage: the last page. It shows the summary of the job about to run
// (BuildRunSummary, rebuilt from the store at every activation) and two
// options of every run: return to the action page after the run
// (BackToFirst, page default 1) and detailed logging (EnableLog, page
// default 0). Both are written when the user leaves with Back or Finish.
// Finish then asks CheckJobFiles (engine/job_file_check.h) whether the job
// can write its result; when it cannot, a message box says which file or
// folder and why, and the user stays on the page.
//
// GUI thread only.
#ifndef PLK_WIZARD_FINISH_PAGE_H_
#define PLK_WIZARD_FINISH_PAGE_H_

#include "engine/action_registry.h"
#include "wizard/wizard_page.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace plk {

class CFinishPage : public WizardPage {
  Q_OBJECT

 public:
  // `actions` (not owned) give the summary its action titles; they outlive
  // the page.
  CFinishPage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent = nullptr);

  // The state of "Return to the first page when an action is completed".
  bool BackToFirst() const;

  void Activate() override;
  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override { return -1; }

 protected:
  void LoadSettings() override;

 private:
  void Save();
  // CheckJobFiles on the stored job; false after telling the user why not.
  bool CanWriteJobFiles();

  const ActionRegistry& actions_;
  QLabel* title_;
  QPlainTextEdit* summary_;
  QCheckBox* back_to_first_;
  QCheckBox* enable_log_;
};

}  // namespace plk

#endif  // PLK_WIZARD_FINISH_PAGE_H_
