#include "wizard/merge_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 112;
constexpr int kDefaultMode = 1;

}  // namespace

CMergePage::CMergePage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 264, 263, u"Wz06.htm", "FileAdd", CFileBox::Mode::kFile,
                         parent) {
  setObjectName(QStringLiteral("CMergePage"));
  pageLayout()->addSpacing(8);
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
  LoadFileName();
  CheckIndex(modes_, settings().GetInt("ConcatType", kDefaultMode), kDefaultMode);
}

void CMergePage::Save() {
  SaveFileName();
  settings().SetInt("ConcatType", CheckedIndex(modes_, kDefaultMode));
}

bool CMergePage::validatePage() {
  Save();
  return true;
}

void CMergePage::cleanupPage() { Save(); }

int CMergePage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
