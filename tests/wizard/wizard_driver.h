// Drives the real wizard in the Qt tests: presses its buttons, picks files
// through the browse buttons (with the file chooser replaced), and knows the
// page flow the wizard must follow, written down independently of the pages.
#ifndef PLK_TESTS_WIZARD_WIZARD_DRIVER_H_
#define PLK_TESTS_WIZARD_WIZARD_DRIVER_H_

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QString>
#include <QToolButton>
#include <QWizardPage>

#include <memory>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "app/app_settings.h"
#include "app/settings_store.h"
#include "wizard/desktop_calls.h"
#include "wizard/wizard_sheet.h"

namespace plk::testing {

using Sheet = CWizardSheet;

// The option page of each action (the page after the source and destination
// pages), or -1 for the actions without one.
inline int OptionPage(int op_type) {
  switch (op_type) {
    case 1:
      return Sheet::kSplitPage;
    case 2:
      return Sheet::kMergePage;
    case 3:
      return Sheet::kExcludePage;
    case 4:
      return Sheet::kDonorPage;
    case 6:
      return Sheet::kCorrectPage;
    case 7:
      return Sheet::kFilterPage;
    case 8:
      return Sheet::kSortPage;
    case 9:
      return Sheet::kReportPage;
    default:
      return -1;
  }
}

// The pages of a run from the welcome page to the finish page.
inline std::vector<int> ExpectedPath(int op_type, bool another_dest) {
  std::vector<int> path = {Sheet::kIntroPage, Sheet::kActionPage, Sheet::kSourcePage};
  // Split and the report write no list of their own: no destination page.
  if (op_type != 1 && op_type != 9 && another_dest) path.push_back(Sheet::kDestinationPage);
  if (OptionPage(op_type) >= 0) path.push_back(OptionPage(op_type));
  path.push_back(Sheet::kFinishPage);
  return path;
}

// The Back column of the page table: where Back goes from `page`, given the
// stored OpType and AnotherDest.
inline int ExpectedBack(int page, int op_type, bool another_dest) {
  const int file_page = another_dest ? Sheet::kDestinationPage : Sheet::kSourcePage;
  switch (page) {
    case Sheet::kActionPage:
      return Sheet::kIntroPage;
    case Sheet::kSourcePage:
      return Sheet::kActionPage;
    case Sheet::kDestinationPage:
      return Sheet::kSourcePage;
    case Sheet::kExcludePage:
    case Sheet::kDonorPage:
    case Sheet::kCorrectPage:
    case Sheet::kMergePage:
    case Sheet::kFilterPage:
    case Sheet::kSortPage:
      return file_page;
    case Sheet::kSplitPage:
    case Sheet::kReportPage:
      return Sheet::kSourcePage;
    case Sheet::kFinishPage:
      if (op_type == 0 || op_type == 5) return file_page;
      if (op_type == 1) return Sheet::kSplitPage;
      return OptionPage(op_type) >= 0 ? OptionPage(op_type) : Sheet::kSourcePage;
    default:
      return -1;
  }
}

// The offscreen platform warns at every window it shows that it cannot pass
// size hints on; the warning says nothing about the wizard.
inline void QuietOffscreenWarnings() {
  static const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("propagateSizeHints"))) return;
        if (previous != nullptr) previous(type, context, message);
      });
}

// A wizard on its own store, shown offscreen, with the desktop calls
// replaced: the file choosers answer `next_file`, URLs and started programs
// are recorded (and succeed unless told otherwise), message boxes are
// recorded instead of shown. The sheet offers the program's actions, or
// `actions` where given.
class WizardDriver {
 public:
  explicit WizardDriver(SettingMap values = {}, int start_page = Sheet::kIntroPage,
                        const ActionRegistry& actions = StandardActions())
      : store_(std::move(values)) {
    QuietOffscreenWarnings();
    DesktopCallHooks& hooks = TestDesktopCallHooks();
    hooks = DesktopCallHooks();
    hooks.choose_file = [this](QWidget*, const QString& start, const QString& filter) {
      last_chooser_ = "open";
      last_start_ = start;
      last_filter_ = filter;
      return next_file_;
    };
    hooks.choose_save_file = [this](QWidget*, const QString& start, const QString& filter) {
      last_chooser_ = "save";
      last_start_ = start;
      last_filter_ = filter;
      return next_file_;
    };
    hooks.choose_folder = [this](QWidget*, const QString& start) {
      last_chooser_ = "folder";
      last_start_ = start;
      return next_file_;
    };
    hooks.open_url = [this](const QUrl& url) {
      opened_urls_.push_back(url);
      return open_succeeds_;
    };
    hooks.start_detached = [this](const QString& program, const QStringList& arguments) {
      started_.push_back(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
      return start_succeeds_;
    };
    hooks.show_message = [this](QWidget*, const QString& text) { messages_.push_back(text); };
    hooks.updater_path = [this] { return updater_path_; };
    sheet_ = std::make_unique<Sheet>(&store_, actions);
    sheet_->SetStartPage(start_page);
  }
  ~WizardDriver() {
    sheet_.reset();
    TestDesktopCallHooks() = DesktopCallHooks();
  }

  // Shows the sheet (its first page is initialised then).
  void Show() { sheet_->show(); }

  Sheet& sheet() { return *sheet_; }
  MemorySettingsStore& store() { return store_; }
  AppSettings settings() { return AppSettings(&store_); }
  int current() const { return sheet_->currentId(); }
  QWizardPage* page(int id) const { return sheet_->page(id); }

  template <typename W>
  W* Control(int page_id, const char* name) const {
    return page(page_id)->findChild<W*>(QString::fromLatin1(name));
  }
  QAbstractButton* Button(QWizard::WizardButton which) const { return sheet_->button(which); }

  void Next() { Button(QWizard::NextButton)->click(); }
  void Back() { Button(QWizard::BackButton)->click(); }
  void Finish() { Button(QWizard::FinishButton)->click(); }
  void Cancel() { Button(QWizard::CancelButton)->click(); }

  // Picks `path` with the browse button of the current page's file box.
  void Browse(const QString& path, const char* box = "ctl544") {
    next_file_ = path;
    page(current())
        ->findChild<QToolButton*>(QString::fromLatin1(box) + QStringLiteral("Browse"))
        ->click();
  }
  QString BoxText(int page_id, const char* box = "ctl544") const {
    return Control<QLineEdit>(page_id, box)->text();
  }

  void SetChecked(int page_id, const char* name, bool checked) {
    Control<QAbstractButton>(page_id, name)->setChecked(checked);
  }
  bool IsChecked(int page_id, const char* name) const {
    return Control<QAbstractButton>(page_id, name)->isChecked();
  }

  // From the welcome page: chooses the action and the source file.
  void GoToSource(int op_type, const QString& source = QStringLiteral("/lists/source.txt")) {
    if (current() == Sheet::kIntroPage) Next();
    SetChecked(Sheet::kActionPage, ActionControl(op_type).c_str(), true);
    Next();
    if (BoxText(Sheet::kSourcePage).isEmpty()) Browse(source);
  }

  // Walks from the welcome page to the finish page, ticking or clearing
  // "Save action results in another file" and picking a file in every empty
  // file box; returns the pages visited, the welcome page first.
  std::vector<int> WalkToFinish(int op_type, bool another_dest) {
    std::vector<int> visited = {current()};
    GoToSource(op_type);
    visited.push_back(Sheet::kActionPage);
    visited.push_back(current());
    auto* box = Control<QCheckBox>(Sheet::kSourcePage, "ctl513");
    if (box->isEnabled()) box->setChecked(another_dest);
    for (int guard = 0; guard < 12 && current() != Sheet::kFinishPage; ++guard) {
      if (auto* edit = page(current())->findChild<QLineEdit*>(QStringLiteral("ctl544"));
          edit != nullptr && edit->text().isEmpty()) {
        Browse(QStringLiteral("/lists/page%1.txt").arg(current()));
      }
      const int before = current();
      Next();
      if (current() == before) break;  // Next refused
      visited.push_back(current());
    }
    return visited;
  }

  static std::string ActionControl(int op_type) { return "ctl" + std::to_string(500 + op_type); }

  QString SummaryText() const {
    return Control<QPlainTextEdit>(Sheet::kFinishPage, "ctl562")->toPlainText();
  }

  std::filesystem::path updater_path_;
  // What the desktop answers: whether a URL or file opens, a program starts.
  bool open_succeeds_ = true;
  bool start_succeeds_ = true;
  // "open", "save" or "folder": the chooser the last browse button used.
  std::string last_chooser_;
  QString next_file_;
  QString last_start_;
  QString last_filter_;
  std::vector<QUrl> opened_urls_;
  std::vector<QString> started_;
  std::vector<QString> messages_;

 private:
  MemorySettingsStore store_;
  std::unique_ptr<Sheet> sheet_;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_WIZARD_WIZARD_DRIVER_H_
