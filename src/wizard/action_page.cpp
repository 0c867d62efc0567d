#include "wizard/action_page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "wizard/page_controls.h"
#include "wizard/page_flow.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 113;

}  // namespace

CActionPage::CActionPage(SettingsStore* store, const ActionRegistry& actions, QWidget* parent)
    : WizardPage(store, kTemplate, 252, 251, u"Wz01.htm", parent), rows_(WizardActions(actions)) {
  setObjectName(QStringLiteral("CActionPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      MakeLabel(this, kTemplate, -1,
                u"You can run one action at a time. Upon its completion, you can "
                u"return to the first page of the Wizard and choose another action."));
  layout->addSpacing(8);
  // One button per action, in the order of the registry; a button's group id
  // is its row.
  std::vector<std::pair<int, std::u16string_view>> buttons;
  for (const WizardAction& action : rows_) {
    buttons.emplace_back(action.control_id, action.label);
  }
  actions_ = MakeRadioGroup(this, layout, kTemplate, buttons);
  layout->addStretch(1);
  intl_addresses_ =
      MakeCheckBox(this, kTemplate, 590,
                   u"Accept international addresses (letters of every script, IDN domains)");
  layout->addWidget(intl_addresses_);
}

void CActionPage::LoadSettings() { ShowStoredAction(); }

void CActionPage::Activate() { ShowStoredAction(); }

void CActionPage::ShowStoredAction() {
  // A value outside the actions (a damaged store) shows the first one, so
  // that the page always leaves with a valid action.
  const JobRequest job = StoredJob();
  intl_addresses_->setChecked(job.intl_addresses);
  const Action stored = job.action;
  const auto& rows = rows_;
  int index = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].action == stored) index = static_cast<int>(i);
  }
  CheckIndex(actions_, index, 0);
}

void CActionPage::TakeFocus() {
  // On the checked action, so that the arrow keys move between the actions
  // at once (the wizard would put it on the first one).
  if (QAbstractButton* checked = actions_->checkedButton()) checked->setFocus(Qt::OtherFocusReason);
}

void CActionPage::Save() {
  JobRequest job;
  job.action = rows_.at(CheckedIndex(actions_, 0)).action;
  job.intl_addresses = intl_addresses_->isChecked();
  StoreJob(job, kJobAction | kJobIntlAddresses);
}

bool CActionPage::validatePage() {
  Save();
  return true;
}

void CActionPage::cleanupPage() { Save(); }

int CActionPage::nextId() const { return CWizardSheet::kSourcePage; }

}  // namespace plk
