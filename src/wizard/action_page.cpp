#include "wizard/action_page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 113;

}  // namespace

CActionPage::CActionPage(SettingsStore* store, QWidget* parent)
    : CQFSPropertyPageHelp(store, kTemplate, 252, 251, u"Wz01.htm", parent) {
  setObjectName(QStringLiteral("CActionPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      MakeLabel(this, kTemplate, -1,
                u"You can run one action at a time. Upon its completion, you can "
                u"return to the first page of the Wizard and choose another action."));
  layout->addSpacing(8);
  actions_ = MakeRadioGroup(this, layout, kTemplate,
                            {{500, u"Remove duplicated emails"},
                             {501, u"Split mailing list"},
                             {502, u"Concatenate two lists"},
                             {503, u"Exclude emails from list"},
                             {504, u"Make the list rich (add user names)"},
                             {505, u"Make the list poor (remove user names)"},
                             {506, u"Correct emails syntax"},
                             {507, u"Filter emails by mask or by regular expression"},
                             {508, u"Sort emails in mailing list"}});
  layout->addStretch(1);
}

void CActionPage::LoadSettings() { ShowStoredAction(); }

void CActionPage::Activate() { ShowStoredAction(); }

void CActionPage::ShowStoredAction() {
  // A value outside the nine actions (a damaged store) shows the first one,
  // so that the page always leaves with a valid action.
  CheckIndex(actions_, settings().GetInt("OpType", 0), 0);
}

void CActionPage::TakeFocus() {
  // On the checked action, so that the arrow keys move between the actions
  // at once (the wizard would put it on the first one).
  if (QAbstractButton* checked = actions_->checkedButton()) checked->setFocus(Qt::OtherFocusReason);
}

void CActionPage::Save() { settings().SetInt("OpType", CheckedIndex(actions_, 0)); }

bool CActionPage::validatePage() {
  Save();
  return true;
}

void CActionPage::cleanupPage() { Save(); }

int CActionPage::nextId() const { return CWizardSheet::kSourcePage; }

}  // namespace plk
