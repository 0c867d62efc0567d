/*
 * Adds a choice of which lines to take below the file box of CFileSelectionPage, and moves the
 * file name and the mode between widgets and store as one ConcatOptions. The two ways out differ:
 * Next is refused while TypedFileExists says no, whereas Back saves whatever has been typed.
 */
#include "wizard/merge_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 112;
// The page defaults; an out-of-range stored mode shows the default one.
const ConcatOptions kDefaults = DefaultActionOptions<ConcatOptions>(JobDefaults::kPage);

}  // namespace

CMergePage::CMergePage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 264, 263, u"Wz06.htm", CFileBox::Mode::kFile, parent) {
  setObjectName(QStringLiteral("CMergePage"));
  pageLayout()->addSpacing(8);
  // The order of the buttons is the stored number: control 511 is third, gets group id 2 and is
  // saved as mode 2. Reordering them would change the meaning of stored settings.
  modes_ = MakeRadioGroup(this, pageLayout(), kTemplate,
                          {{509, u"Add all lines as is"},
                           {510, u"Add all non-empty lines"},
                           {511, u"Add all lines 6 or more characters long"}});
  pageLayout()->addSpacing(8);
  pageLayout()->addWidget(MakeLabel(
      this, kTemplate, -1,
      u"Choose a file you want to append to source file, and the mode of adding data from the "
      u"destination file."));
  pageLayout()->addStretch(1);
}

void CMergePage::LoadSettings() {
  const ConcatOptions o = StoredOptions<ConcatOptions>();
  ShowFileName(o.second);
  CheckChoice(modes_, o.mode, kDefaults.mode);
}

void CMergePage::Save() {
  ConcatOptions o;
  o.second = FileName();
  o.mode = CheckedChoice(modes_, kDefaults.mode);
  StoreOptions(o);
}

bool CMergePage::validatePage() {
  // Returns before Save, so a refused name does not replace the stored one.
  if (!TypedFileExists()) return false;
  Save();
  return true;
}

void CMergePage::cleanupPage() { Save(); }

int CMergePage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
