/*
 * Binds the inherited file box to the destination of the stored job. LoadSettings shows the stored
 * name, and both ways off the page go through Save. The route onward is worked out from the stored
 * action at each call of nextId, so a different action chosen earlier leads to a different option
 * page.
 */
#include "wizard/destination_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/page_flow.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 106;

}  // namespace

CDestinationPage::CDestinationPage(SettingsStore* store, QWidget* parent)
    : CFileSelectionPage(store, kTemplate, 256, 255, u"Wz03.htm", CFileBox::Mode::kSaveFile,
                         parent) {
  setObjectName(QStringLiteral("CDestinationPage"));
  pageLayout()->addSpacing(8);
  pageLayout()->addWidget(MakeLabel(this, kTemplate, -1,
                                    u"Destination file may be the same as any other file involved "
                                    u"in the action, because the results are stored in a "
                                    u"temporary file first."));
  pageLayout()->addStretch(1);
}

void CDestinationPage::LoadSettings() { ShowFileName(StoredJob().destination); }

// Fills one member of a fresh JobRequest; kJobDestination tells StoreJob which one, since the rest
// hold just their defaults.
void CDestinationPage::Save() {
  JobRequest job;
  job.destination = FileName();
  StoreJob(job, kJobDestination);
}

// Accepts a path that names no file yet, because the job creates it.
bool CDestinationPage::validatePage() {
  Save();
  return true;
}

void CDestinationPage::cleanupPage() { Save(); }

int CDestinationPage::nextId() const { return OptionPageOf(StoredJob().action); }

}  // namespace plk
