/*
 * Lays out the filter options and carries them between the widgets and the stored FilterOptions.
 * LoadSettings fills the widgets, and Save collects them again on Back and on Next. The three DNS
 * values have no widget on the page: they wait in members, which the DNS dialog reads and updates,
 * until Save writes them with the rest. UpdateTextBoxes ties both pattern boxes and the DNS button
 * to their check boxes, and an event filter handles the example text in the pattern boxes.
 */
#include "wizard/filter_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/string_table.h"
#include "wizard/dns_settings_dialog.h"
#include "wizard/domain_list_editor.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 109;
// The page defaults; an out-of-range stored kind shows the default one.
const FilterOptions kDefaults = DefaultActionOptions<FilterOptions>(JobDefaults::kPage);

// Captions shared by the two radio groups, which differ just in their control numbers: 522 to 524
// and 550 to 552.
constexpr std::u16string_view kSubstrings = u"Substrings, comma separated";
constexpr std::u16string_view kRegex = u"Regular expression";
constexpr std::u16string_view kWildcards = u"Wildcards, comma separated (* and ? are allowed)";

}  // namespace

CFilterPage::CFilterPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, 266, 265, u"Wz08.htm", parent) {
  setObjectName(QStringLiteral("CFilterPage"));
  auto* layout = new QVBoxLayout(this);

  del_contain_ = MakeCheckBox(this, kTemplate, 534, u"Delete emails which contain");
  contain_text_ = MakeTextBox(this, 535);
  layout->addWidget(del_contain_);
  layout->addWidget(contain_text_);
  // A layout of its own, so that the left margin of 16 sets the radio buttons in below the check
  // box they belong to.
  auto* contain_kinds = new QVBoxLayout;
  contain_kinds->setContentsMargins(16, 0, 0, 0);
  contain_kind_ = MakeRadioGroup(this, contain_kinds, kTemplate,
                                 {{522, kSubstrings}, {523, kRegex}, {524, kWildcards}});
  layout->addLayout(contain_kinds);

  del_ncontain_ = MakeCheckBox(this, kTemplate, 536, u"Delete which NOT contain");
  ncontain_text_ = MakeTextBox(this, 537);
  layout->addWidget(del_ncontain_);
  layout->addWidget(ncontain_text_);
  auto* ncontain_kinds = new QVBoxLayout;
  ncontain_kinds->setContentsMargins(16, 0, 0, 0);
  ncontain_kind_ = MakeRadioGroup(this, ncontain_kinds, kTemplate,
                                  {{550, kSubstrings}, {551, kRegex}, {552, kWildcards}});
  layout->addLayout(ncontain_kinds);

  apply_email_ = MakeCheckBox(this, kTemplate, 514,
                              u"Apply filters to entire address lines including user names");
  first_level_ = MakeCheckBox(this, kTemplate, 545, u"Verify emails by first-level domains list");
  QPushButton* edit_zones = MakeButton(this, kTemplate, 540, u"Edit first-level domains list");
  del_no_mail_ =
      MakeCheckBox(this, kTemplate, 571, u"Delete emails whose domain cannot receive mail");
  dns_settings_ =
      MakeButton(this, kTemplate, 572, StringTable::Instance().BuiltIn(ids::kDnsSettingsButton));
  del_invalid_ = MakeCheckBox(this, kTemplate, 543, u"Delete invalid email addresses");
  del_digits_ =
      MakeCheckBox(this, kTemplate, 532,
                   u"Remove addresses with more than 5 numeric characters in mailbox name");

  layout->addWidget(apply_email_);
  // The stretch between the two widgets pushes the button to the right edge; the DNS row below is
  // built the same way.
  auto* first_level_row = new QHBoxLayout;
  first_level_row->addWidget(first_level_);
  first_level_row->addStretch(1);
  first_level_row->addWidget(edit_zones);
  layout->addLayout(first_level_row);
  auto* no_mail_row = new QHBoxLayout;
  no_mail_row->addWidget(del_no_mail_);
  no_mail_row->addStretch(1);
  no_mail_row->addWidget(dns_settings_);
  layout->addLayout(no_mail_row);
  layout->addWidget(del_invalid_);
  layout->addWidget(del_digits_);
  layout->addStretch(1);

  // QLineEdit has no signal for gaining the focus, so the page watches the boxes' events itself.
  contain_text_->installEventFilter(this);
  ncontain_text_->installEventFilter(this);

  // One slot serves all three check boxes because it recomputes every dependent state, whichever
  // box was toggled.
  connect(del_contain_, &QCheckBox::toggled, this, &CFilterPage::UpdateTextBoxes);
  connect(del_ncontain_, &QCheckBox::toggled, this, &CFilterPage::UpdateTextBoxes);
  connect(del_no_mail_, &QCheckBox::toggled, this, &CFilterPage::UpdateTextBoxes);
  connect(dns_settings_, &QPushButton::clicked, this, &CFilterPage::EditDnsSettings);
  connect(edit_zones, &QPushButton::clicked, this,
          [this] { EditDomainList(this, kFirstLevelDomainsFile); });
}

// Shows the stored options. Patterns are loaded even when their check box is off, so ticking it
// later brings the earlier text back.
void CFilterPage::LoadSettings() {
  const FilterOptions o = StoredOptions<FilterOptions>();
  del_contain_->setChecked(o.del_contain);
  contain_text_->setText(ToQString(o.contain));
  // CheckChoice gets the page default along with the stored kind, for a stored number that matches
  // none of the three buttons.
  CheckChoice(contain_kind_, o.contain_kind, kDefaults.contain_kind);
  del_ncontain_->setChecked(o.del_not_contain);
  ncontain_text_->setText(ToQString(o.not_contain));
  CheckChoice(ncontain_kind_, o.not_contain_kind, kDefaults.not_contain_kind);
  apply_email_->setChecked(o.whole_line);
  first_level_->setChecked(o.first_level);
  del_no_mail_->setChecked(o.del_no_mail);
  del_invalid_->setChecked(o.del_invalid);
  del_digits_->setChecked(o.del_digits);
  dns_server_ = o.dns_server;
  dns_timeout_ = o.dns_timeout;
  dns_tries_ = o.dns_tries;
  // Needed although toggled is connected: setChecked() emits it just on a change. A new check box
  // is off, so a stored false emits nothing and its pattern box would stay enabled.
  UpdateTextBoxes();
}

// Runs the dialog on the members and not on the stored options, so reopening it before leaving the
// page shows the values accepted last. Accepted values reach the settings at the next Save.
void CFilterPage::EditDnsSettings() {
  CDnsSettingsDialog dialog(dns_server_, dns_timeout_, dns_tries_, this);
  // After Cancel the three members stay as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  dns_server_ = dialog.server();
  dns_timeout_ = dialog.timeout_ms();
  dns_tries_ = dialog.tries();
}

// Selects the example text when a pattern box gains the focus. The comparison is with the whole
// default, so once the user has altered a single letter the text is theirs and is left unselected.
bool CFilterPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == contain_text_ || watched == ncontain_text_)) {
    // The test above admits just the two pattern boxes, both QLineEdit, which the cast relies on.
    // Watching another kind of widget here would need a different branch.
    auto* box = static_cast<QLineEdit*>(watched);
    const std::u16string& default_text =
        box == contain_text_ ? kDefaults.contain : kDefaults.not_contain;
    // The default is an example: typing replaces it instead of appending to
    // it. A mouse click places the cursor after the focus arrives, so the
    // selection is made once the click has been handled.
    if (box->text() == ToQString(default_text)) {
      // A delay of 0 runs the selection when control returns to the event loop. Passing box as the
      // context drops the call if the box is destroyed first.
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
  }
  // The event is passed on rather than consumed, so the box still handles its own focus change.
  return WizardPage::eventFilter(watched, event);
}

// Derives the enabled state from the check boxes alone and touches no text, so it can be called at
// any time and repeatedly.
void CFilterPage::UpdateTextBoxes() {
  contain_text_->setEnabled(del_contain_->isChecked());
  ncontain_text_->setEnabled(del_ncontain_->isChecked());
  dns_settings_->setEnabled(del_no_mail_->isChecked());
}

void CFilterPage::Save() {
  // Starts from the stored options: the DNS values without a control here
  // (parallel queries, cache days) must stay as they are.
  FilterOptions o = StoredOptions<FilterOptions>();
  o.del_contain = del_contain_->isChecked();
  // Saved whether or not the box is enabled; del_contain tells if the pattern applies, so
  // unticking the filter does not lose its text.
  o.contain = ToU16(contain_text_->text());
  o.contain_kind = CheckedChoice(contain_kind_, kDefaults.contain_kind);
  o.del_not_contain = del_ncontain_->isChecked();
  o.not_contain = ToU16(ncontain_text_->text());
  o.not_contain_kind = CheckedChoice(ncontain_kind_, kDefaults.not_contain_kind);
  o.whole_line = apply_email_->isChecked();
  o.first_level = first_level_->isChecked();
  o.del_no_mail = del_no_mail_->isChecked();
  o.del_invalid = del_invalid_->isChecked();
  o.del_digits = del_digits_->isChecked();
  // Copied back from the members, which hold either the loaded values or those accepted in the
  // dialog. A DNS value added to the dialog needs a line in LoadSettings, EditDnsSettings and
  // here.
  o.dns_server = dns_server_;
  o.dns_timeout = dns_timeout_;
  o.dns_tries = dns_tries_;
  StoreOptions(o);
}

// Lets Next through whatever the patterns hold; a faulty expression is still saved.
bool CFilterPage::validatePage() {
  Save();
  return true;
}

// Runs on Back. Without this override the base version would run instead and changes made on the
// page would not be written.
void CFilterPage::cleanupPage() { Save(); }

int CFilterPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
