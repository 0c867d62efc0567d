#include "wizard/donor_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 107;
constexpr int kDefaultMode = 0;

}  // namespace

CDonorPage::CDonorPage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 260, 259, u"Wz05.htm", "Donor", CFileBox::Mode::kFile,
                         parent) {
  setObjectName(QStringLiteral("CDonorPage"));
  pageLayout()->addSpacing(8);
  modes_ = MakeRadioGroup(this, pageLayout(), kTemplate,
                          {{516, u"Add names only to the address with no name at all"},
                           {517, u"Choose the longer name of the two names available"},
                           {518, u"Replace all names where possible"}});
  pageLayout()->addSpacing(8);
  pageLayout()->addWidget(MakeLabel(
      this, kTemplate, -1, u"The source file will be enriched with names from the file chosen."));
  pageLayout()->addStretch(1);
}

void CDonorPage::LoadSettings() {
  LoadFileName();
  CheckIndex(modes_, settings().GetInt("ChangeType", kDefaultMode), kDefaultMode);
}

void CDonorPage::Save() {
  SaveFileName();
  settings().SetInt("ChangeType", CheckedIndex(modes_, kDefaultMode));
}

bool CDonorPage::validatePage() {
  Save();
  return true;
}

void CDonorPage::cleanupPage() { Save(); }

int CDonorPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
