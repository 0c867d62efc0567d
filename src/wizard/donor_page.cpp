/*
 * Binds the file box and a group of three radio buttons to the options of the enrich action.
 * LoadSettings reads both values together and Save writes both together. Next checks a typed path
 * first and then saves; Back saves without the check, so a half-typed name is kept too.
 */
#include "wizard/donor_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 107;
// The page defaults; an out-of-range stored mode shows the default one.
const RichOptions kDefaults = DefaultActionOptions<RichOptions>(JobDefaults::kPage);

}  // namespace

CDonorPage::CDonorPage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 260, 259, u"Wz05.htm", CFileBox::Mode::kFile, parent) {
  setObjectName(QStringLiteral("CDonorPage"));
  pageLayout()->addSpacing(8);
  // The choices stand in the order of the ChangeType values: the second, the longer name, is 1.
  // Keep the order when changing a caption.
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
  const RichOptions o = StoredOptions<RichOptions>();
  ShowFileName(o.donor);
  CheckChoice(modes_, o.change_type, kDefaults.change_type);
}

void CDonorPage::Save() {
  RichOptions o;
  o.donor = FileName();
  // The default is passed here as in LoadSettings, so both directions fall back to the same
  // choice.
  o.change_type = CheckedChoice(modes_, kDefaults.change_type);
  StoreOptions(o);
}

bool CDonorPage::validatePage() {
  // Comes before Save, so a path refused at Next is not written by that attempt.
  if (!TypedFileExists()) return false;
  Save();
  return true;
}

void CDonorPage::cleanupPage() { Save(); }

int CDonorPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
