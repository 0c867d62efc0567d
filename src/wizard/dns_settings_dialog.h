// CDnsSettingsDialog: the "DNS settings..." dialog of the filter page: the
// DNS servers the mail-domain check asks (DnsServer: empty for the system's
// resolvers, else addresses separated by commas, an IPv6 address with a
// port in brackets), the wait of each try (DnsTimeout, milliseconds) and the
// tries of each query (DnsTries).
//
// The values are checked as plk-cli checks them: OK with an invalid server
// list shows why and keeps the dialog open; the number boxes take only
// values in range. The dialog edits a copy: the caller reads the values after
// exec() returned QDialog::Accepted.
//
// GUI thread only.
#ifndef PLK_WIZARD_DNS_SETTINGS_DIALOG_H_
#define PLK_WIZARD_DNS_SETTINGS_DIALOG_H_

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace plk {

class CDnsSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  CDnsSettingsDialog(const std::u16string& server, int timeout_ms, int tries,
                     QWidget* parent = nullptr);

  std::u16string server() const;
  int timeout_ms() const;
  int tries() const;

  void accept() override;

 private:
  QLineEdit* server_;
  QSpinBox* timeout_;
  QSpinBox* tries_;
  QLabel* error_;
};

}  // namespace plk

#endif  // PLK_WIZARD_DNS_SETTINGS_DIALOG_H_
