#include "wizard/source_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/page_flow.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 115;

}  // namespace

CSourcePage::CSourcePage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 254, 253, u"Wz02.htm", CFileBox::Mode::kFile, parent),
      actions_(actions) {
  setObjectName(QStringLiteral("CSourcePage"));
  another_dest_ = MakeCheckBox(this, kTemplate, 513, u"Save action results in another file");
  pageLayout()->addWidget(another_dest_);
  pageLayout()->addSpacing(8);
  pageLayout()->addWidget(
      MakeLabel(this, kTemplate, -1,
                u"When an action is being performed, the results are stored in a temporary file. "
                u"Therefore source file and destination file may be the same."));
  pageLayout()->addStretch(1);
}

void CSourcePage::LoadSettings() {
  const JobRequest job = StoredJob();
  ShowFileName(job.source);
  another_dest_->setChecked(job.another_dest);
}

void CSourcePage::Activate() {
  action_ = StoredJob().action;
  if (!WritesOneResult(actions_, action_)) {
    // Split writes into a folder of its own: the box shows that it plays no
    // part, but the user's choice is kept for the other actions.
    if (another_dest_->isEnabled()) user_another_dest_ = another_dest_->isChecked();
    another_dest_->setChecked(false);
    another_dest_->setEnabled(false);
  } else if (!another_dest_->isEnabled()) {
    another_dest_->setChecked(user_another_dest_);
    another_dest_->setEnabled(true);
  }
}

bool CSourcePage::AnotherDest() const {
  return another_dest_->isEnabled() ? another_dest_->isChecked() : user_another_dest_;
}

bool CSourcePage::validatePage() {
  if (!TypedFileExists()) return false;
  JobRequest job;
  job.source = FileName();
  job.another_dest = AnotherDest();
  StoreJob(job, kJobSource | kJobAnotherDest);
  return true;
}

// Back writes nothing: the page keeps the choice and writes it on its next
// Next.
void CSourcePage::cleanupPage() {}

int CSourcePage::nextId() const {
  if (!WritesOneResult(actions_, action_)) return OptionPageOf(action_);
  if (another_dest_->isChecked()) return CWizardSheet::kDestinationPage;
  return OptionPageOf(action_);
}

}  // namespace plk
