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

#include "wizard/domain_list_editor.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 109;

constexpr std::u16string_view kSubstrings = u"Substrings, comma separated";
constexpr std::u16string_view kRegex = u"Regular expression";
constexpr std::u16string_view kWildcards = u"Wildcards, comma separated (* and ? are allowed)";
constexpr std::u16string_view kDefaultContain = u"SPAM, REMOVE";
constexpr std::u16string_view kDefaultNContain = u".*com$";

}  // namespace

CFilterPage::CFilterPage(SettingsStore* store, QWidget* parent)
    : CQFSPropertyPageHelp(store, kTemplate, 266, 265, u"Wz08.htm", parent) {
  setObjectName(QStringLiteral("CFilterPage"));
  auto* layout = new QVBoxLayout(this);

  del_contain_ = MakeCheckBox(this, kTemplate, 534, u"Delete emails which contain");
  contain_text_ = MakeTextBox(this, 535);
  layout->addWidget(del_contain_);
  layout->addWidget(contain_text_);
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
  del_invalid_ = MakeCheckBox(this, kTemplate, 543, u"Delete invalid email addresses");
  del_digits_ =
      MakeCheckBox(this, kTemplate, 532,
                   u"Remove addresses with more than 5 numeric characters in mailbox name");

  layout->addWidget(apply_email_);
  auto* first_level_row = new QHBoxLayout;
  first_level_row->addWidget(first_level_);
  first_level_row->addStretch(1);
  first_level_row->addWidget(edit_zones);
  layout->addLayout(first_level_row);
  layout->addWidget(del_invalid_);
  layout->addWidget(del_digits_);
  layout->addStretch(1);

  contain_text_->installEventFilter(this);
  ncontain_text_->installEventFilter(this);

  connect(del_contain_, &QCheckBox::toggled, this, &CFilterPage::UpdateTextBoxes);
  connect(del_ncontain_, &QCheckBox::toggled, this, &CFilterPage::UpdateTextBoxes);
  connect(edit_zones, &QPushButton::clicked, this,
          [this] { EditDomainList(this, kFirstLevelDomainsFile); });
}

void CFilterPage::LoadSettings() {
  JobSettings& s = settings();
  del_contain_->setChecked(s.GetInt("DelContain", 0) != 0);
  contain_text_->setText(ToQString(s.GetString("ContainS", kDefaultContain)));
  CheckIndex(contain_kind_, s.GetInt("Contain", 0), 0);
  del_ncontain_->setChecked(s.GetInt("DelNContain", 0) != 0);
  ncontain_text_->setText(ToQString(s.GetString("NContainS", kDefaultNContain)));
  CheckIndex(ncontain_kind_, s.GetInt("NContain", 1), 1);
  apply_email_->setChecked(s.GetInt("ApplyEmail", 0) != 0);
  first_level_->setChecked(s.GetInt("FirstLevel", 1) != 0);
  del_invalid_->setChecked(s.GetInt("DelInvalid", 1) != 0);
  del_digits_->setChecked(s.GetInt("DelDigits", 0) != 0);
  UpdateTextBoxes();
}

bool CFilterPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == contain_text_ || watched == ncontain_text_)) {
    auto* box = static_cast<QLineEdit*>(watched);
    const std::u16string_view default_text =
        box == contain_text_ ? kDefaultContain : kDefaultNContain;
    // The default is an example: typing replaces it instead of appending to
    // it. A mouse click places the cursor after the focus arrives, so the
    // selection is made once the click has been handled.
    if (box->text() == ToQString(default_text)) {
      QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
  }
  return CQFSPropertyPageHelp::eventFilter(watched, event);
}

void CFilterPage::UpdateTextBoxes() {
  contain_text_->setEnabled(del_contain_->isChecked());
  ncontain_text_->setEnabled(del_ncontain_->isChecked());
}

void CFilterPage::Save() {
  JobSettings& s = settings();
  s.SetInt("DelContain", del_contain_->isChecked() ? 1 : 0);
  s.SetString("ContainS", ToU16(contain_text_->text()));
  s.SetInt("Contain", CheckedIndex(contain_kind_, 0));
  s.SetInt("DelNContain", del_ncontain_->isChecked() ? 1 : 0);
  s.SetString("NContainS", ToU16(ncontain_text_->text()));
  s.SetInt("NContain", CheckedIndex(ncontain_kind_, 1));
  s.SetInt("ApplyEmail", apply_email_->isChecked() ? 1 : 0);
  s.SetInt("FirstLevel", first_level_->isChecked() ? 1 : 0);
  s.SetInt("DelInvalid", del_invalid_->isChecked() ? 1 : 0);
  s.SetInt("DelDigits", del_digits_->isChecked() ? 1 : 0);
}

bool CFilterPage::validatePage() {
  Save();
  return true;
}

void CFilterPage::cleanupPage() { Save(); }

int CFilterPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
