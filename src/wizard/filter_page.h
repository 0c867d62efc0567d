// CFilterPage: the options of "filter emails": delete addresses that match
// (DelContain, ContainS, Contain) or do not match (DelNContain, NContainS,
// NContain) substrings, a regular expression or wildcards; apply the filters
// to the whole line (ApplyEmail); verify first-level domains (FirstLevel,
// shared with the correction page); delete addresses whose domain cannot
// receive mail (DelNoMail), with a "DNS settings..." button beside it that
// opens CDnsSettingsDialog for DnsServer, DnsTimeout and DnsTries (enabled
// while the box is ticked); delete invalid addresses (DelInvalid,
// shared with the correction page); delete addresses with many digits
// (DelDigits).
//
// A pattern box is enabled only while its check box is ticked and keeps its
// text while disabled; the radio groups stay enabled. The patterns are not
// checked here (the filter action reports a bad expression). A pattern box
// that still holds its default text selects it all when it takes the focus,
// so that typing replaces the example instead of appending to it. All settings
// are written when the user leaves the page with Back or Next; Next goes to
// the finish page.
//
// GUI thread only.
#ifndef PLK_WIZARD_FILTER_PAGE_H_
#define PLK_WIZARD_FILTER_PAGE_H_

#include <string>

#include "wizard/wizard_page.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace plk {

class CFilterPage : public WizardPage {
  Q_OBJECT

 public:
  explicit CFilterPage(SettingsStore* store, QWidget* parent = nullptr);

  bool validatePage() override;
  void cleanupPage() override;
  int nextId() const override;

 protected:
  void LoadSettings() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateTextBoxes();
  void EditDnsSettings();
  void Save();

  QCheckBox* del_contain_;
  QLineEdit* contain_text_;
  QButtonGroup* contain_kind_;
  QCheckBox* del_ncontain_;
  QLineEdit* ncontain_text_;
  QButtonGroup* ncontain_kind_;
  QCheckBox* apply_email_;
  QCheckBox* first_level_;
  QCheckBox* del_no_mail_;
  QPushButton* dns_settings_;
  QCheckBox* del_invalid_;
  QCheckBox* del_digits_;
  // The DNS values the dialog edits, written with the page's other settings.
  std::u16string dns_server_;
  int dns_timeout_ = 2000;
  int dns_tries_ = 2;
};

}  // namespace plk

#endif  // PLK_WIZARD_FILTER_PAGE_H_
