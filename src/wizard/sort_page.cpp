/*
 * Lets the user choose a sort key, the direction and whether duplicates are dropped. LoadSettings
 * and Save carry the three values between the widgets and the store as one SortOptions, and Save
 * runs on both Back and Next. The key travels as the position of its radio button.
 */
#include "wizard/sort_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 114;
// The page defaults; an out-of-range stored key shows the default one.
const SortOptions kDefaults = DefaultActionOptions<SortOptions>(JobDefaults::kPage);

}  // namespace

CSortPage::CSortPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, 268, 267, u"Wz09.htm", parent) {
  setObjectName(QStringLiteral("CSortPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeLabel(this, kTemplate, -1,
                              u"Choose the sorting method and direction, it is possible to sort "
                              u"and organize your list alphabetically or by email/domain."));
  layout->addSpacing(8);
  // CheckedChoice casts a button's position to the type of `sort_type`, so the order here must
  // match the numbers of that enum. Domain sorting, control 565, is third and is stored as 2; the
  // last button, 567, is stored as 4.
  sort_type_ = MakeRadioGroup(
      this, layout, kTemplate,
      {{563, u"Sort emails by whole line, including the email owner name (alphabetically)"},
       {564, u"Sort emails by email only"},
       {565, u"Sort emails by domain"},
       {566, u"Sort emails by first-level domain"},
       {567, u"Sort emails by second-level domain"}});
  layout->addSpacing(8);
  reverse_ = MakeCheckBox(this, kTemplate, 560, u"Reverse mailing list sorting");
  remove_dupes_ = MakeCheckBox(this, kTemplate, 557, u"Remove duplicates");
  layout->addWidget(reverse_);
  layout->addWidget(remove_dupes_);
  layout->addStretch(1);
}

void CSortPage::LoadSettings() {
  const SortOptions o = StoredOptions<SortOptions>();
  // Five buttons have the ids 0 to 4, so a stored 9 finds none and the page default is checked
  // instead.
  CheckChoice(sort_type_, o.sort_type, kDefaults.sort_type);
  reverse_->setChecked(o.reverse);
  remove_dupes_->setChecked(o.remove_dupes);
}

void CSortPage::Save() {
  SortOptions o;
  o.sort_type = CheckedChoice(sort_type_, kDefaults.sort_type);
  o.reverse = reverse_->isChecked();
  o.remove_dupes = remove_dupes_->isChecked();
  StoreOptions(o);
}

bool CSortPage::validatePage() {
  // Next is not refused here: the page has no typed input that could be invalid.
  Save();
  return true;
}

// Replaces QWizardPage's own cleanup, which would reset registered fields on Back; here the user's
// choices are kept instead.
void CSortPage::cleanupPage() { Save(); }

int CSortPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
