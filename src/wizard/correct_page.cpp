/*
 * Moves the stored CorrectOptions into a page of controls and back again. LoadSettings fills the
 * controls, and Save writes them to the store when the page is left in either direction. Three DNS
 * values have no control here, so they wait in members between those two calls, where
 * EditDnsSettings may change them. UpdateTextBoxes derives from the ticks which dependent controls
 * are enabled, and runs after each load and on each toggle that matters.
 */
#include "wizard/correct_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/string_table.h"
#include "wizard/dns_settings_dialog.h"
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

  // Qt's default tab order follows the order in which widgets are created, so the controls are
  // made in the order the grid below shows them; a new one belongs at its visual place.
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
  const StringTable& texts = StringTable::Instance();
  deobfuscate_ = MakeCheckBox(this, kTemplate, 580, texts.BuiltIn(ids::kDeobfuscateCheckBox));
  fix_typos_ = MakeCheckBox(this, kTemplate, 581, texts.BuiltIn(ids::kFixTyposCheckBox));
  edit_mail_domains_ = MakeButton(this, kTemplate, 582, texts.BuiltIn(ids::kEditMailDomainsButton));
  typo_mail_check_ = MakeCheckBox(this, kTemplate, 583, texts.BuiltIn(ids::kTypoMailCheckBox));
  dns_settings_ = MakeButton(this, kTemplate, 584, texts.BuiltIn(ids::kDnsSettingsButton));

  auto* grid = new QGridLayout;
  // `row` advances only with the last widget of a line: remove_subject_ takes row 0, then
  // add_mailbox_ and mailbox_ share row 1, and remove_custom_ starts row 2.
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
  grid->addWidget(deobfuscate_, row++, 0, 1, 2);
  grid->addWidget(fix_typos_, row, 0);
  grid->addWidget(edit_mail_domains_, row++, 1, Qt::AlignLeft);
  grid->addWidget(typo_mail_check_, row, 0);
  grid->addWidget(dns_settings_, row++, 1, Qt::AlignLeft);
  // Spare width goes to column 1, so the text boxes grow while the left-aligned buttons keep their
  // size.
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeLabel(this, kTemplate, -1,
                              u"Most of recovery actions work automatically, with no additional "
                              u"settings. Here you can choose additional recovery options."));
  layout->addSpacing(8);
  layout->addLayout(grid);
  layout->addStretch(1);

  // The slot takes no argument and reads the boxes itself, so one function serves all four
  // signals.
  connect(add_mailbox_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(remove_custom_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(fix_typos_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(typo_mail_check_, &QCheckBox::toggled, this, &CCorrectPage::UpdateTextBoxes);
  connect(dns_settings_, &QPushButton::clicked, this, &CCorrectPage::EditDnsSettings);
  // `this` as the context object ends the connection with the page, so the captured pointer cannot
  // outlive it.
  connect(edit_mail_domains_, &QPushButton::clicked, this,
          [this] { EditDomainList(this, kMailDomainsFile); });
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
  deobfuscate_->setChecked(o.deobfuscate);
  fix_typos_->setChecked(o.fix_typos);
  typo_mail_check_->setChecked(o.typo_mail_check);
  dns_server_ = o.dns_server;
  dns_timeout_ = o.dns_timeout;
  dns_tries_ = o.dns_tries;
  // Needed although the toggles are connected: setChecked emits toggled only on a change, so
  // storing false into an unticked add_mailbox_ would leave mailbox_ enabled.
  UpdateTextBoxes();
}

void CCorrectPage::UpdateTextBoxes() {
  mailbox_->setEnabled(add_mailbox_->isChecked());
  custom_->setEnabled(remove_custom_->isChecked());
  typo_mail_check_->setEnabled(fix_typos_->isChecked());
  // Both ticks are tested because disabling typo_mail_check_ does not untick it; with fix_typos_
  // off it may still be checked.
  dns_settings_->setEnabled(fix_typos_->isChecked() && typo_mail_check_->isChecked());
}

// An accepted dialog changes only the members, which reach the store with the next Save; a
// cancelled one leaves them as they were.
void CCorrectPage::EditDnsSettings() {
  CDnsSettingsDialog dialog(dns_server_, dns_timeout_, dns_tries_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  dns_server_ = dialog.server();
  dns_timeout_ = dialog.timeout_ms();
  dns_tries_ = dialog.tries();
}

void CCorrectPage::Save() {
  // Starts from the stored options: the DNS values without a control here
  // (parallel queries, cache days) must stay as they are.
  CorrectOptions o = StoredOptions<CorrectOptions>();
  o.remove_subject = remove_subject_->isChecked();
  o.add_mailbox = add_mailbox_->isChecked();
  // Text is saved even while its box is unticked, so it is there again when the option is turned
  // back on.
  o.mailbox = ToU16(mailbox_->text());
  o.remove_custom = remove_custom_->isChecked();
  o.custom = ToU16(custom_->text());
  o.known_domains = known_domains_->isChecked();
  o.remove_it = remove_it_->isChecked();
  o.first_level = first_level_->isChecked();
  o.del_invalid = del_invalid_->isChecked();
  o.deobfuscate = deobfuscate_->isChecked();
  o.fix_typos = fix_typos_->isChecked();
  o.typo_mail_check = typo_mail_check_->isChecked();
  // Relies on LoadSettings having run: before that the members hold an empty server and zeros,
  // which would replace the stored values.
  o.dns_server = dns_server_;
  o.dns_timeout = dns_timeout_;
  o.dns_tries = dns_tries_;
  StoreOptions(o);
}

// Accepts every input, so Next is never held back, even with an empty mailbox text.
bool CCorrectPage::validatePage() {
  Save();
  return true;
}

// QWizard calls this on Back, so edits are kept in that direction too.
void CCorrectPage::cleanupPage() { Save(); }

int CCorrectPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
