// CReportPage: the options of "report on the list": whether the domains are
// checked for mail (ReportCheckMail), with a "DNS settings..." button beside
// it that opens CDnsSettingsDialog for DnsServer, DnsTimeout and DnsTries
// (shared with the filter; enabled while the box is ticked). The report's dry
// runs take the correct and filter options as stored; this page shows and
// writes none of them. The settings are written when the user leaves the page
// with Back or Next; Next goes to the finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_REPORT_PAGE_H_
#define PLK_WIZARD_REPORT_PAGE_H_

#include <string>

#include "wizard/wizard_page.h"

class QCheckBox;
class QPushButton;

namespace plk {

class CReportPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CReportPage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;

 private:
  void Save();
  void EditDnsSettings();

  QCheckBox* check_mail_;
  QPushButton* dns_settings_;
  std::u16string dns_server_;
  int dns_timeout_ = 2000;
  int dns_tries_ = 2;
};

}  // namespace plk

#endif  // PLK_WIZARD_REPORT_PAGE_H_
