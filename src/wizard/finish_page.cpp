/*
 * Shows what the stored job will do, then checks it once more before Finish is let through.
 * Activate rebuilds the summary from the store, while LoadSettings fills the two check boxes from
 * it. Save writes the boxes back on both ways out of the page. On Finish the order matters:
 * validatePage saves first, because CanWriteJobFiles reads the job from the store and not from the
 * widgets.
 */
#include "wizard/finish_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/file_system.h"
#include "app/string_table.h"
#include "desktop/run_summary.h"
#include "engine/job_file_check.h"
#include "wizard/desktop_calls.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 110;
// The page's title: nothing has run yet when it shows.
constexpr int kReadyText = 420;

}  // namespace

CFinishPage::CFinishPage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent)
    : WizardPage(store, kTemplate, 0, 0, u"Finish.htm", parent), actions_(actions) {
  setObjectName(QStringLiteral("CFinishPage"));
  title_ = MakeLabel(this, kTemplate, 572, LoadText(kReadyText));
  summary_ = new QPlainTextEdit(this);
  summary_->setObjectName(ControlName(562));
  summary_->setReadOnly(true);
  summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
  back_to_first_ =
      MakeCheckBox(this, kTemplate, 515, u"Return to the first page when an action is completed");
  enable_log_ = MakeCheckBox(this, kTemplate, 541, u"Enable logging (may slow processing)");

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addSpacing(12);
  layout->addWidget(MakeLabel(this, kTemplate, -1, u"Click Finish to run the action."));
  layout->addWidget(summary_, 1);
  layout->addWidget(back_to_first_);
  layout->addWidget(enable_log_);
}

void CFinishPage::LoadSettings() {
  if (auto* sheet = qobject_cast<CWizardSheet*>(wizard())) {
    // Outside a CWizardSheet the cast gives null and the title keeps its default font.
    title_->setFont(sheet->TitleFont());
  }
  const JobRequest job = StoredJob();
  back_to_first_->setChecked(job.back_to_first);
  enable_log_->setChecked(job.enable_log);
}

void CFinishPage::Activate() {
  // The other pages wrote their values when the user left them; the summary
  // shows what the run will read.
  QString text = ToQString(BuildRunSummary(settings(), actions_));
  // Turns each CR LF pair into a single line feed, so "a\r\nb" becomes "a\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  summary_->setPlainText(text);
}

bool CFinishPage::BackToFirst() const { return back_to_first_->isChecked(); }

void CFinishPage::Save() {
  JobRequest job;
  job.back_to_first = back_to_first_->isChecked();
  job.enable_log = enable_log_->isChecked();
  // The flags name just the two fields set above; the rest of `job` was not read from the store
  // and holds no user choice.
  StoreJob(job, kJobBackToFirst | kJobEnableLog);
}

bool CFinishPage::validatePage() {
  Save();
  return CanWriteJobFiles();
}

// Without a store there is no job to check, so Finish goes through. Otherwise an empty refusal
// means yes, and other text is shown to the user as the reason.
bool CFinishPage::CanWriteJobFiles() {
  // The job as the run will read it.
  if (settings().store() == nullptr) return true;
  const std::u16string refusal =
      CheckJobFiles(ReadJobRequest(*settings().store()), RealFileSystem());
  if (refusal.empty()) return true;
  ShowMessage(this, ToQString(refusal));
  return false;
}

void CFinishPage::cleanupPage() { Save(); }

}  // namespace plk
