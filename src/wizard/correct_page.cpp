#include "wizard/correct_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "wizard/domain_list_editor.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 105;

}  // namespace

CCorrectPage::CCorrectPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, 262, 261, u"Wz06.htm", parent) {
  setObjectName(QStringLiteral("CCorrectPage"));

  remove_subject_ = MakeCheckBox(this, kTemplate, 553, u"Remove ?subject= from emails");
  add_mailbox_ = MakeCheckBox(this, kTemplate, 512, u"Add mailbox to domains with no mailbox");
  mailbox_ = MakeTextBox(this, 549);
  remove_custom_ = MakeCheckBox(this, kTemplate, 558, u"Remove custom substring (case sensitive)");
  custom_ = MakeTextBox(this, 525);
  known_domains_ = MakeCheckBox(this, kTemplate, 548, u"Recovery emails by known domains list");
  QPushButton* edit_known = MakeButton(this, kTemplate, 539, u"Edit domains list");
  remove_it_ = MakeCheckBox(this, kTemplate, 559,
                            u"Remove known 'REMOVEIT' substrings, may affect on valid emails");
  first_level_ = MakeCheckBox(this, kTemplate, 545, u"Verify emails by first-level domains list");
  QPushButton* edit_zones = MakeButton(this, kTemplate, 540, u"Edit domains list");
  del_invalid_ = MakeCheckBox(this, kTemplate, 533, u"Delete unrecovered emails");

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(remove_subject_, row++, 0, 1, 2);
  grid->addWidget(add_mailbox_, row, 0);
  grid->addWidget(mailbox_, row++, 1);
  grid->addWidget(remove_custom_, row, 0);
  grid->addWidget(custom_, row++, 1);
  grid->addWidget(known_domains_, row, 0);
  grid->addWidget(edit_known, row++, 1, Qt::AlignLeft);
  grid->addWidget(remove_it_, row++, 0, 1, 2);
  grid->addWidget(first_level_, row, 0);
  grid->addWidget(edit_zones, row++, 1, Qt::AlignLeft);
  grid->addWidget(del_invalid_, row++, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeLabel(this, kTemplate, -1,
                              u"Most of recovery actions work automatically, with no additional "
                              u"settings. Here you can choose additional recovery options."));
  layout->addSpacing(8);
  layout->addLayout(grid);
  layout->addStretch(1);

  connect(add_mailbox_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(remove_custom_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(edit_known, &QPushButton::clicked, this,
          [this] { EditDomainList(this, kKnownDomainsFile); });
  connect(edit_zones, &QPushButton::clicked, this,
          [this] { EditDomainList(this, kFirstLevelDomainsFile); });
}

void CCorrectPage::LoadSettings() {
  const CorrectOptions o = StoredOptions<CorrectOptions>();
  remove_subject_->setChecked(o.remove_subject);
  add_mailbox_->setChecked(o.add_mailbox);
  mailbox_->setText(ToQString(o.mailbox));
  remove_custom_->setChecked(o.remove_custom);
  custom_->setText(ToQString(o.custom));
  known_domains_->setChecked(o.known_domains);
  remove_it_->setChecked(o.remove_it);
  first_level_->setChecked(o.first_level);
  del_invalid_->setChecked(o.del_invalid);
  UpdateTextBoxes();
}

void CCorrectPage::UpdateTextBoxes() {
  mailbox_->setEnabled(add_mailbox_->isChecked());
  custom_->setEnabled(remove_custom_->isChecked());
}

void CCorrectPage::Save() {
  CorrectOptions o;
  o.remove_subject = remove_subject_->isChecked();
  o.add_mailbox = add_mailbox_->isChecked();
  o.mailbox = ToU16(mailbox_->text());
  o.remove_custom = remove_custom_->isChecked();
  o.custom = ToU16(custom_->text());
  o.known_domains = known_domains_->isChecked();
  o.remove_it = remove_it_->isChecked();
  o.first_level = first_level_->isChecked();
  o.del_invalid = del_invalid_->isChecked();
  StoreOptions(o);
}

bool CCorrectPage::validatePage() {
  Save();
  return true;
}

void CCorrectPage::cleanupPage() { Save(); }

int CCorrectPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
