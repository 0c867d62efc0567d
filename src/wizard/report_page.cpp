/*
 * Edits the mail check of the report and the DNS settings that go with it. The three DNS values
 * have no widgets here: LoadSettings copies them from the store into members, EditDnsSettings lets
 * the dialog change those, and Save writes them back together with the check box when the page is
 * left.
 */
#include "wizard/report_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/string_table.h"
#include "wizard/dns_settings_dialog.h"
#include "wizard/page_controls.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 117;

// Fetches the built-in text because MakeLabel, MakeCheckBox and MakeButton look for the add-on's
// wording themselves.
std::u16string_view Text(int id) { return StringTable::Instance().BuiltIn(id); }

}  // namespace

CReportPage::CReportPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, ids::kReportPageTitle, ids::kReportPageSubtitle, u"Wz11.htm",
                 parent) {
  setObjectName(QStringLiteral("CReportPage"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeLabel(this, kTemplate, -1, Text(ids::kReportPageNote)));
  layout->addSpacing(8);
  check_mail_ = MakeCheckBox(this, kTemplate, 600, Text(ids::kReportCheckMailDomains));
  dns_settings_ = MakeButton(this, kTemplate, 601, Text(ids::kDnsSettingsButton));
  auto* mail_row = new QHBoxLayout();
  mail_row->addWidget(check_mail_, 1);
  mail_row->addWidget(dns_settings_);
  layout->addLayout(mail_row);
  layout->addStretch(1);
  connect(check_mail_, &QCheckBox::toggled, dns_settings_, &QWidget::setEnabled);
  connect(dns_settings_, &QPushButton::clicked, this, &CReportPage::EditDnsSettings);
  // A new check box is unticked and has emitted no toggled signal, so the button's matching state
  // is set by hand.
  dns_settings_->setEnabled(false);
}

void CReportPage::LoadSettings() {
  const ReportOptions o = StoredOptions<ReportOptions>();
  check_mail_->setChecked(o.check_mail_domains);
  // toggled fires on a change of state, so it stays silent when the box already has the stored
  // value; this line covers that case.
  dns_settings_->setEnabled(o.check_mail_domains);
  dns_server_ = o.dns_server;
  dns_timeout_ = o.dns_timeout;
  dns_tries_ = o.dns_tries;
}

void CReportPage::EditDnsSettings() {
  CDnsSettingsDialog dialog(dns_server_, dns_timeout_, dns_tries_, this);
  // Any other way of closing the dialog leaves the members as they were. Even accepted values
  // reach the store no earlier than Save.
  if (dialog.exec() != QDialog::Accepted) return;
  dns_server_ = dialog.server();
  dns_timeout_ = dialog.timeout_ms();
  dns_tries_ = dialog.tries();
}

void CReportPage::Save() {
  // Starts from the stored options, so a field this page does not set is written back with its
  // stored value.
  ReportOptions o = StoredOptions<ReportOptions>();
  o.check_mail_domains = check_mail_->isChecked();
  // Written even while the box is unticked, so the DNS values are kept for when it is ticked
  // again.
  o.dns_server = dns_server_;
  o.dns_timeout = dns_timeout_;
  o.dns_tries = dns_tries_;
  StoreOptions(o);
}

bool CReportPage::validatePage() {
  Save();
  return true;
}

void CReportPage::cleanupPage() { Save(); }

int CReportPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
