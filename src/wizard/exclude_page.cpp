/*
 * Binds the inherited file box to the file name in the stored ExcludeOptions. Next requires a
 * typed path to name an existing file before Save runs, while Back saves whatever the box holds.
 * The wizard then moves straight to the finish page.
 */
#include "wizard/exclude_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 108;

}  // namespace

CExcludePage::CExcludePage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 258, 257, u"Wz04.htm", CFileBox::Mode::kFile, parent) {
  setObjectName(QStringLiteral("CExcludePage"));
  pageLayout()->addSpacing(8);
  pageLayout()->addWidget(MakeLabel(
      this, kTemplate, -1,
      u"Choose a file that contains addresses to be excluded from the source list. All "
      u"duplicated and incorrect addresses will be removed from the file when running the "
      u"action."));
  pageLayout()->addStretch(1);
}

void CExcludePage::LoadSettings() { ShowFileName(StoredOptions<ExcludeOptions>().exclude); }

void CExcludePage::Save() {
  ExcludeOptions o;
  o.exclude = FileName();
  StoreOptions(o);
}

bool CExcludePage::validatePage() {
  if (!TypedFileExists()) return false;
  Save();
  return true;
}

// Replaces QWizardPage::cleanupPage, which would reset registered fields; here going back writes
// the name instead.
void CExcludePage::cleanupPage() { Save(); }

int CExcludePage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
