#include "wizard/source_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/page_flow.h"

namespace plk {
namespace {

constexpr int kTemplate = 115;
constexpr int kSplit = 1;

}  // namespace

CSourcePage::CSourcePage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 254, 253, u"Wz02.htm", "Source", CFileBox::Mode::kFile,
                         parent) {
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
  LoadFileName();
  another_dest_->setChecked(settings().GetInt("AnotherDest", 1) != 0);
}

void CSourcePage::Activate() {
  op_type_ = settings().GetInt("OpType", 0);
  if (op_type_ == kSplit) {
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
  SaveFileName();
  settings().SetInt("AnotherDest", AnotherDest() ? 1 : 0);
  return true;
}

// Back writes nothing: the page keeps the choice and writes it on its next
// Next.
void CSourcePage::cleanupPage() {}

int CSourcePage::nextId() const {
  if (op_type_ == kSplit) return CWizardSheet::kSplitPage;
  if (another_dest_->isChecked()) return CWizardSheet::kDestinationPage;
  return OptionPageOf(op_type_);
}

}  // namespace plk
