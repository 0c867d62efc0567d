/*
 * Builds the split options page and moves its values between the job store and the controls.
 * Loading fills the controls once; list changes and each activation then refresh the parameter box
 * and the example names. param_ is the accepted number behind the editable box, so code that runs
 * after typing calls TakeParameter before using it. Next checks that number, then stores folder,
 * criterion, parameter and naming together.
 */
#include "wizard/split_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "actions/split_naming.h"
#include "app/message_format.h"
#include "app/string_table.h"
#include "wizard/page_controls.h"
#include "wizard/qt_text.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kTemplate = 116;
constexpr int kFirstCriterion = 223;
constexpr int kCriterionCount = kSplitCriterionCount;
constexpr int kFirstNaming = 180;
constexpr int kNamingCount = kSplitNamingCount;

// The names the first output files get, for the page to show: the source's
// stem, "-" and the suffix of the naming.
std::u16string ExampleNames(const std::u16string& stem, int naming) {
  static const char16_t* const kSuffixes[][2] = {
      {u"000", u"001"}, {u"com", u"org"}, {u"example.com", u"example.org"}, {u"ann", u"bob"}};
  // Covers the index -1 of a list without a selection as well as a naming beyond the table, which
  // would otherwise read outside the array.
  if (naming < 0 || naming >= static_cast<int>(std::size(kSuffixes))) {
    return OutputFileName(stem, u"");
  }
  return OutputFileName(stem, kSuffixes[naming][0]) + u", " +
         OutputFileName(stem, kSuffixes[naming][1]) + u", ...";
}

// Item i shows string first_text + i, so criterion 2 shows string 225. The page casts the indexes
// to the split enums, so the strings must stand in enumerator order.
QComboBox* MakeList(QWidget* parent, int control_id, int first_text, int count) {
  auto* list = new QComboBox(parent);
  list->setObjectName(ControlName(control_id));
  for (int i = 0; i < count; ++i) list->addItem(ToQString(LoadText(first_text + i)));
  return list;
}

}  // namespace

std::u16string FolderOfPath(std::u16string_view path) {
  const std::size_t last = path.find_last_of(u'/');
  if (last == std::u16string_view::npos) return std::u16string();
  // Steps back over repeated separators: for "/data//list.txt" last is 6 and end drops to 5,
  // giving "/data". An end of 0 means only separators came before the name, hence the root.
  std::size_t end = last;
  while (end > 0 && path[end - 1] == u'/') --end;
  if (end == 0) return std::u16string(u"/");
  return std::u16string(path.substr(0, end));
}

CSplitPage::CSplitPage(SettingsStore* store, QWidget* parent)
    : WizardPage(store, kTemplate, 270, 269, u"Wz10.htm", parent) {
  setObjectName(QStringLiteral("CSplitPage"));
  folder_ = new CFileBox(538, CFileBox::Mode::kFolder, this);
  criterion_ = MakeList(this, 530, kFirstCriterion, kCriterionCount);
  parameter_ = MakeTextBox(this, 526);
  parameter_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parameter_));
  naming_ = MakeList(this, 527, kFirstNaming, kNamingCount);
  naming_example_ = new QLabel(this);
  naming_example_->setObjectName(QStringLiteral("namingExample"));
  param_error_ = new QLabel(this);
  param_error_->setObjectName(QStringLiteral("paramError"));
  param_error_->setWordWrap(true);
  param_error_->setText(ToQString(LoadText(ids::kSplitParamTooSmall)));
  param_error_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakeLabel(this, kTemplate, -1,
                              u"Note: maybe, you should sort the source list before splitting. "
                              u"Select the directory for output files:"));
  layout->addWidget(folder_);
  layout->addSpacing(8);
  layout->addWidget(
      MakeLabel(this, kTemplate, 531, u"Form the output files by following criterion:"));
  auto* criterion_row = new QHBoxLayout;
  criterion_row->addWidget(criterion_, 1);
  criterion_row->addWidget(parameter_);
  layout->addLayout(criterion_row);
  layout->addWidget(param_error_);
  layout->addSpacing(8);
  layout->addWidget(
      MakeLabel(this, kTemplate, 528,
                u"Name the output files by adding the following to the source file name:"));
  layout->addWidget(naming_);
  layout->addWidget(naming_example_);
  layout->addSpacing(8);
  // The output files are opened for appending: a second run into the same
  // folder, or a naming that gives two parts the same name, adds to the
  // existing files and never overwrites them. The page says so plainly.
  layout->addWidget(MakeLabel(this, kTemplate, 529,
                              u"Existing files with the same names are appended to. In the case "
                              u"of wrong naming type (e.g., split by size and naming by adding "
                              u"the mailbox name), several parts may go into the same output "
                              u"file."));
  layout->addStretch(1);

  // Connected after the lists are filled: adding the first item already changes the current index,
  // and the slots use controls that are created later.
  connect(criterion_, &QComboBox::currentIndexChanged, this, &CSplitPage::UpdateParameterBox);
  connect(naming_, &QComboBox::currentIndexChanged, this, &CSplitPage::UpdateParameterBox);
  connect(naming_, &QComboBox::currentIndexChanged, this, &CSplitPage::UpdateNamingExample);
}

void CSplitPage::LoadSettings() {
  const SplitOptions o = StoredOptions<SplitOptions>();
  // param_ and the box are set together before the lists, because a changed index runs
  // UpdateParameterBox, which reads the box back into param_.
  param_ = static_cast<std::uint32_t>(o.param);
  parameter_->setText(QString::number(param_));
  criterion_->setCurrentIndex(IndexInRange(static_cast<int>(o.criterion), kCriterionCount, 0));
  naming_->setCurrentIndex(IndexInRange(static_cast<int>(o.naming), kNamingCount, 0));
  std::u16string folder = o.folder;
  // Settings load only once, so choosing another source later does not move this folder. Next
  // stores it like a typed one.
  if (folder.empty()) folder = FolderOfPath(StoredJob().source);
  folder_->setText(ToQString(folder));
  // Called explicitly because setting an index that is already current emits no signal.
  UpdateParameterBox();
  UpdateNamingExample();
}

void CSplitPage::Activate() {
  UpdateParameterBox();
  UpdateNamingExample();
}

void CSplitPage::UpdateNamingExample() {
  // Read from the store each time, since the source may have changed since the page was last
  // shown.
  std::u16string stem = FileStem(StoredJob().source);
  if (stem.empty()) stem = u"list";
  naming_example_->setText(ToQString(FormatMessage(LoadText(ids::kSplitNamesExample),
                                                   ExampleNames(stem, naming_->currentIndex()))));
}

void CSplitPage::TakeParameter() {
  bool ok = false;
  // toUInt gives 0 on failure, so ok decides: with 250 held, an empty box or 4294967296 leaves
  // 250. A typed 0 is taken here and refused in validatePage.
  const uint value = parameter_->text().toUInt(&ok);
  if (ok) param_ = value;
}

void CSplitPage::UpdateParameterBox() {
  // Must come before the box is rewritten, or a newly typed number would be lost. The rewrite also
  // tidies the text: "007" becomes "7".
  TakeParameter();
  if (criterion_->currentText().contains(QLatin1Char(','))) {
    parameter_->setEnabled(true);
    parameter_->setText(QString::number(param_));
  } else {
    parameter_->setEnabled(false);
  }
}

bool CSplitPage::validatePage() {
  // Typing alone does not update param_, so the box is read once more before the check.
  TakeParameter();
  // A size or count of 0 would give every address a file of its own.
  const auto criterion = static_cast<SplitCriterion>(criterion_->currentIndex());
  // Tests the enum value, not the translated text that enables the box. For a criterion without a
  // parameter, a 0 passes and is stored.
  if (SplitCriterionTakesParameter(criterion) && param_ < 1) {
    param_error_->show();
    parameter_->setFocus();
    return false;
  }
  param_error_->hide();
  SplitOptions o;
  o.folder = ToU16(folder_->text());
  o.criterion = criterion;
  o.param = static_cast<std::int32_t>(param_);
  o.naming = static_cast<SplitNaming>(naming_->currentIndex());
  StoreOptions(o);
  return true;
}

// Back writes nothing; the page keeps its choices for its next Next.
void CSplitPage::cleanupPage() {}

int CSplitPage::nextId() const { return CWizardSheet::kFinishPage; }

}  // namespace plk
