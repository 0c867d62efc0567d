#include "wizard/intro_page.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

#include "app/message_format.h"
#include "app/string_table.h"
#include "wizard/desktop_calls.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 111;
// These four numbers are texts for LoadText. The last three are formats: FormatMessage puts the
// year into the first of them and the updater's path into the other two.
constexpr int kRestartMessage = 210;
constexpr int kCopyrightFormat = 307;
constexpr int kNoUpdaterText = 361;
constexpr int kCannotStartUpdaterText = 362;

QLabel* MakeLink(QWidget* parent, int control_id, const QString& address) {
  auto* link = new QLabel(parent);
  link->setObjectName(ControlName(control_id));
  link->setTextFormat(Qt::RichText);
  // Escaping keeps a character such as & or a quote in the address from breaking the markup. The
  // one arg() call fills both %1 markers, the target and the visible text.
  link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()));
  link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // With true, QLabel would open the link itself and not emit linkActivated, so the handler below
  // would not run.
  link->setOpenExternalLinks(false);
  // The label is both the sender and the captured pointer, so the connection ends with it and the
  // pointer cannot outlive the label.
  QObject::connect(link, &QLabel::linkActivated,
                   [link](const QString& target) { OpenUrlOrTell(link, QUrl(target)); });
  return link;
}

}  // namespace

CIntroPage::CIntroPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, 0, 0, u"Intro.htm", parent) {
  setObjectName(QStringLiteral("CIntroPage"));

  title_ = MakeLabel(this, kTemplate, 572, u"Welcome to Wizard");
  QLabel* about = MakeLabel(
      this, kTemplate, 547,
      u"This wizard will help you with processing of your mailing lists. It is able of removing "
      u"duplicated emails, correcting misspelled emails using unique algorithms, filtering lists "
      u"by varied criteria, merging lists, and making exclusions from lists.");

  languages_ = new QComboBox(this);
  languages_->setObjectName(ControlName(520));
  languages_->hide();
  QPushButton* update = MakeButton(this, kTemplate, 577, u"Check for Updates");

  // A placeholder until LoadSettings writes the real version.
  version_ = MakeLabel(this, kTemplate, 573, u"???");
  copyright_ = MakeLabel(this, kTemplate, 579, u"");
  copyright_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* facts = new QGridLayout;
  facts->addWidget(MakeLabel(this, kTemplate, -1, u"Support:"), 0, 0);
  facts->addWidget(MakeLink(this, 570, QString::fromLatin1(kSupportAddress)), 0, 1);
  facts->addWidget(MakeLabel(this, kTemplate, -2, u"Homepage:"), 1, 0);
  facts->addWidget(MakeLink(this, 546, QString::fromLatin1(kHomeAddress)), 1, 1);
  facts->addWidget(MakeLabel(this, kTemplate, -3, u"Version:"), 2, 0);
  facts->addWidget(version_, 2, 1);
  facts->setColumnStretch(1, 1);

  auto* choices = new QHBoxLayout;
  choices->addWidget(languages_);
  choices->addStretch(1);
  choices->addWidget(update);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(title_);
  layout->addSpacing(12);
  layout->addWidget(about);
  layout->addStretch(1);
  layout->addLayout(facts);
  layout->addSpacing(8);
  layout->addLayout(choices);
  layout->addSpacing(8);
  layout->addWidget(copyright_);

  // QComboBox emits activated for the user's picks but not for setCurrentIndex, so filling the
  // list in SetLanguages neither stores a language nor shows the restart message.
  connect(languages_, &QComboBox::activated, this, &CIntroPage::ChooseLanguage);
  connect(update, &QPushButton::clicked, this,
          [this] { RunUpdater(QStringLiteral("/checknow"), /*tell_user=*/true); });
}

// Replaces the whole list, so it can be called again. Each entry carries its LANGID as item data,
// because sorting by name breaks any link between an entry's position and the order passed in.
void CIntroPage::SetLanguages(std::vector<std::pair<int, std::u16string>> languages, int current) {
  languages_->clear();
  if (languages.size() < 2) {
    languages_->hide();
    return;
  }
  std::vector<std::pair<QString, int>> entries;
  for (const auto& [id, name] : languages) entries.emplace_back(ToQString(name), id);
  // Sorts by the rules of the user's locale; names that compare equal keep the order they were
  // passed in.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return QString::localeAwareCompare(a.first, b.first) < 0;
  });
  int selected = 0;
  for (const auto& [name, id] : entries) {
    // count() before addItem is the index the new entry is about to get. With Deutsch (1031) and
    // English (1033) and `current` 1033, one entry is in the list when English comes up, so
    // `selected` becomes 1. A `current` that matches no entry leaves the first one selected.
    if (id == current) selected = languages_->count();
    languages_->addItem(name, id);
  }
  languages_->setCurrentIndex(selected);
  languages_->show();
}

int CIntroPage::nextId() const { return CWizardSheet::kActionPage; }

void CIntroPage::LoadSettings() {
  if (auto* sheet = qobject_cast<CWizardSheet*>(wizard())) {
    title_->setFont(sheet->TitleFont());
  }
  // "x64" is the name the program's version line has always used for
  // x86-64; builds for other processors show Qt's name of theirs.
  const QString architecture = QSysInfo::buildCpuArchitecture();
  // Each arg() fills the lowest-numbered marker still left, so the calls must stay in the order of
  // the markers.
  version_->setText(
      QStringLiteral("%1.%2.%3 (%4)")
          .arg(PLK_VERSION_MAJOR)
          .arg(PLK_VERSION_MINOR)
          .arg(PLK_VERSION_BUILD)
          .arg(architecture == QStringLiteral("x86_64") ? QStringLiteral("x64") : architecture));
  const QDate today = QDate::currentDate();
  const int year = today.isValid() ? today.year() : -1;
  copyright_->setText(ToQString(FormatMessage(LoadText(kCopyrightFormat), year)));
  RunUpdater(QStringLiteral("/silent"), /*tell_user=*/false);
}

void CIntroPage::ChooseLanguage(int index) {
  // A combo box uses index -1 for "no entry", which has no LANGID to store.
  if (index < 0) return;
  settings().SetInt("Language", languages_->itemData(index).toInt());
  ShowMessage(this, ToQString(LoadText(kRestartMessage)));
}

// Keeps two forms of the path: `shown`, with the platform's separators, is for messages, and the
// plain decoded name is what gets started.
void CIntroPage::RunUpdater(const QString& verb, bool tell_user) {
  const std::filesystem::path path = UpdaterPath();
  const QString shown = QDir::toNativeSeparators(QFile::decodeName(path.c_str()));
  // Start it only when something exists under that name; when its status
  // cannot be found out, leave it. The silent check at the page's first
  // display says nothing; the button says why nothing happens.
  std::error_code ec;
  // The tests run left to right: an empty path is not looked up, and `ec` is read after exists()
  // has set it.
  if (path.empty() || !std::filesystem::exists(path, ec) || ec) {
    if (tell_user)
      ShowMessage(this, ToQString(FormatMessage(LoadText(kNoUpdaterText), ToU16(shown))));
    return;
  }
  // StartDetached must stand first. With `tell_user` in front, the silent check would skip the
  // right-hand side and not start the updater at all.
  if (!StartDetached(QFile::decodeName(path.c_str()), {verb}) && tell_user) {
    QString text = ToQString(FormatMessage(LoadText(kCannotStartUpdaterText), ToU16(shown)));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ShowMessage(this, text);
  }
}

}  // namespace plk
