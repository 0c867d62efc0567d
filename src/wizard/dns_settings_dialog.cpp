/*
 * Builds the small form that edits the three DNS values and holds it open until the server list
 * can be parsed. The constructor copies the passed values into the widgets, and the getters read
 * them back from there, so nothing is written to the settings here. The number boxes keep their
 * own limits, which leaves the server text as the one thing accept() has to check.
 */
#include "wizard/dns_settings_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"
#include "maildomain/mail_domain_resolver.h"
#include "wizard/qt_text.h"

namespace plk {

CDnsSettingsDialog::CDnsSettingsDialog(const std::u16string& server, int timeout_ms, int tries,
                                       QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("CDnsSettingsDialog"));
  StringTable& table = StringTable::Instance();
  setWindowTitle(ToQString(table.Get(ids::kDnsSettingsTitle)));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  server_ = new QLineEdit(ToQString(server), this);
  server_->setObjectName(QStringLiteral("dnsServer"));
  server_->setPlaceholderText(ToQString(table.Get(ids::kDnsSystemResolvers)));
  timeout_ = new QSpinBox(this);
  timeout_->setObjectName(QStringLiteral("dnsTimeout"));
  // The range has to be set before the value: a new QSpinBox spans 0 to 99 and would cut a timeout
  // of 2000 down to 99.
  timeout_->setRange(kMinDnsTimeoutMs, kMaxDnsTimeoutMs);
  timeout_->setSingleStep(100);
  timeout_->setValue(std::clamp(timeout_ms, kMinDnsTimeoutMs, kMaxDnsTimeoutMs));
  tries_ = new QSpinBox(this);
  tries_->setObjectName(QStringLiteral("dnsTries"));
  tries_->setRange(kMinDnsTries, kMaxDnsTries);
  tries_->setValue(std::clamp(tries, kMinDnsTries, kMaxDnsTries));
  form->addRow(ToQString(table.Get(ids::kDnsServersLabel)), server_);
  form->addRow(ToQString(table.Get(ids::kDnsTimeoutLabel)), timeout_);
  form->addRow(ToQString(table.Get(ids::kDnsTriesLabel)), tries_);
  layout->addLayout(form);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("dnsError"));
  error_->setWordWrap(true);
  // A hidden label takes no room in the layout, so the dialog grows by this row when accept()
  // first shows an error.
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDnsSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDnsSettingsDialog::reject);
}

// Trimmed, so a box holding just blanks counts as empty and means the system's resolvers. accept()
// checks this same trimmed text, so what was checked is what the caller gets.
std::u16string CDnsSettingsDialog::server() const { return ToU16(server_->text().trimmed()); }
int CDnsSettingsDialog::timeout_ms() const { return timeout_->value(); }
int CDnsSettingsDialog::tries() const { return tries_->value(); }

// Overrides the slot the OK button is connected to, which lets it refuse to close. The parsed
// addresses are dropped at the end; the caller receives the text, not the list.
void CDnsSettingsDialog::accept() {
  const std::u16string text = server();
  std::vector<DnsServerAddress> servers;
  std::string bad;
  // An empty text skips the parser, as it is a valid choice. On failure the parser's `bad` goes
  // into the message.
  if (!text.empty() && !ParseDnsServerList(Utf16ToUtf8(text), servers, bad)) {
    error_->setText(ToQString(
        FormatMessage(StringTable::Instance().Get(ids::kInvalidDnsServer), Utf8ToUtf16(bad))));
    error_->show();
    server_->setFocus();
    server_->selectAll();
    // Returning without QDialog::accept() keeps exec() running, with the faulty text selected for
    // retyping.
    return;
  }
  QDialog::accept();
}

}  // namespace plk
