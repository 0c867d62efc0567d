// The progress dialog running real jobs on a small list (remove duplicated
// emails, and once each of the nine actions), driven by the object names of
// its controls.
#include <sys/stat.h>

#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "app/app_settings.h"
#include "app/settings_store.h"
#include "app/text.h"
#include "engine/folders.h"
#include "gui/file_filter.h"
#include "gui/progress_dialog.h"
#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

constexpr int kUniqueAddresses = 150;
constexpr int kDuplicates = 50;
constexpr int kWaitMs = 30000;

// 150 addresses, every one of the first 50 twice: 200 lines, 50 duplicates.
std::string SourceList() {
  std::string text;
  for (int i = 0; i < kUniqueAddresses; ++i) {
    text += "user" + std::to_string(i) + "@example.com\r\n";
    if (i < kDuplicates) text += "User" + std::to_string(i) + "@Example.com\r\n";
  }
  return text;
}

// A list long enough that its job is still running when the test steps in
// at its first progress reports: 200,000 distinct addresses.
std::string LargeList() {
  std::string text;
  text.reserve(200000 * 28);
  for (int i = 0; i < 200000; ++i) {
    text += "member" + std::to_string(i) + "@list" + std::to_string(i % 97) + ".example\r\n";
  }
  return text;
}

// True when `folder` holds nothing but the run's log file of `dialog` (no
// temporary result file).
bool OnlyTheRunLogIn(const std::filesystem::path& folder, const CProgressDialog& dialog) {
  const std::filesystem::path log = PathFromUtf16(dialog.log_file_path().toStdU16String());
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path() != log) return false;
  }
  return true;
}

template <typename Widget>
Widget* Control(QWidget& dialog, int id) {
  return dialog.findChild<Widget*>(QStringLiteral("ctl%1").arg(id));
}

std::vector<std::filesystem::path> LogFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  static const QRegularExpression name(QStringLiteral("^PLK_[0-9a-f]{8}\\.log$"));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (name.match(QString::fromStdString(entry.path().filename().string())).hasMatch()) {
      found.push_back(entry.path());
    }
  }
  return found;
}

}  // namespace

class ProgressDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedEnv> tmpdir_;
  std::unique_ptr<MemorySettingsStore> store_;
  // What the dialog asked and showed through its replaceable interaction.
  QStringList questions_;
  QStringList errors_;
  QStringList opened_;
  bool open_succeeds_ = true;
  bool answer_yes_ = false;
  QString save_path_;
  QString save_filter_;
  QString save_folder_asked_;

  std::filesystem::path temp_folder() const { return dir_->path() / "tmp"; }

  std::unique_ptr<CProgressDialog> MakeDialog(bool detailed_log) {
    AppSettings settings(store_.get());
    settings.SetInt("EnableLog", detailed_log ? 1 : 0);
    auto dialog = std::make_unique<CProgressDialog>(store_.get(), StandardActions());
    CProgressDialog::Interaction interaction;
    interaction.confirm_stop = [this](QWidget*, const QString& question) {
      questions_ << question;
      return answer_yes_;
    };
    interaction.choose_save_path = [this](QWidget*, const QString&, const QString& folder,
                                          const QStringList& filters, QString* selected) {
      save_folder_asked_ = folder;
      if (!save_filter_.isEmpty())
        *selected = save_filter_;
      else if (!filters.isEmpty())
        *selected = filters.first();
      return save_path_;
    };
    interaction.show_error = [this](QWidget*, const QString& message) { errors_ << message; };
    interaction.open_file = [this](const QString& path) {
      opened_ << path;
      return open_succeeds_;
    };
    dialog->SetInteraction(std::move(interaction));
    return dialog;
  }

  // Pauses the job at its first report, while the worker waits in it.
  void PauseAtFirstReport(CProgressDialog& dialog) {
    auto done = std::make_shared<bool>(false);
    connect(&dialog, &CProgressDialog::progressChanged, &dialog, [&dialog, done](int) {
      if (*done) return;
      *done = true;
      Control<QToolButton>(dialog, CProgressDialog::kPauseButton)->click();
    });
  }

  // Runs an event loop, as the modal dialog would, until the job has ended.
  static bool WaitForEnd(CProgressDialog& dialog) {
    if (dialog.running()) {
      QEventLoop loop;
      connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
      QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return !dialog.running();
  }

  std::string Destination() const { return ReadBytes(dir_->path() / "result.txt"); }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    std::filesystem::create_directory(temp_folder());
    tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", temp_folder().string());
    store_ = std::make_unique<MemorySettingsStore>();
    WriteBytes(dir_->path() / "source.txt", SourceList());
    AppSettings settings(store_.get());
    settings.SetInt("OpType", 0);
    settings.SetString("Source", dir_->U16Path("source.txt"));
    settings.SetInt("AnotherDest", 1);
    settings.SetString("Destination", dir_->U16Path("result.txt"));
    questions_.clear();
    errors_.clear();
    opened_.clear();
    open_succeeds_ = true;
    answer_yes_ = false;
    save_path_.clear();
    save_filter_.clear();
    save_folder_asked_.clear();
  }

  void cleanup() {
    store_.reset();
    tmpdir_.reset();
    dir_.reset();
  }

  void runsToTheEndWithoutDetailedLog() {
    auto dialog = MakeDialog(false);
    QList<int> progress;
    bool close_enabled_while_running = false;
    connect(dialog.get(), &CProgressDialog::progressChanged, dialog.get(), [&](int percent) {
      progress << percent;
      if (dialog->running() &&
          Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->isEnabled()) {
        close_enabled_while_running = true;
      }
    });
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));

    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Complete!"));
    QCOMPARE(Control<QProgressBar>(*dialog, CProgressDialog::kProgressBar)->value(), 100);
    QVERIFY(dialog->folded());
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), 100);
    QVERIFY(!close_enabled_while_running);
    QVERIFY(dialog->job_result());

    // The screen log has the log messages and no detail line.
    const QString shown = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox)->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("150 lines are saved successfully")));
    QVERIFY(shown.contains(QStringLiteral("Total time")));
    QVERIFY(!shown.contains(QStringLiteral("DUP:")));
    QVERIFY(dialog->log_text().ends_with(u"\r\n"));

    // Without detailed logging the run still has its log file: the messages,
    // no detail line; View Log and Save Log are there for it.
    QVERIFY(!dialog->log_file_path().isEmpty());
    QCOMPARE(LogFilesIn(temp_folder()).size(), std::size_t{1});
    const std::string log_bytes =
        ReadBytes(PathFromUtf16(dialog->log_file_path().toStdU16String()));
    QVERIFY(log_bytes.find("150 lines are saved successfully\n") != std::string::npos);
    QVERIFY(log_bytes.find("DUP:") == std::string::npos);
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kViewLogButton)->isEnabled());
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton)->isEnabled());
    save_path_ = QString::fromStdString((dir_->path() / "saved.log").string());
    Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton)->click();
    QCOMPARE(ReadBytes(dir_->path() / "saved.log"), log_bytes);
    QVERIFY(!Control<QToolButton>(*dialog, CProgressDialog::kPauseButton)->isEnabled());
    QVERIFY(!Control<QToolButton>(*dialog, CProgressDialog::kStopButton)->isEnabled());
    QPushButton* close = Control<QPushButton>(*dialog, CProgressDialog::kCloseButton);
    QVERIFY(close->isEnabled());

    const std::string result = Destination();
    QCOMPARE(std::count(result.begin(), result.end(), '\n'), kUniqueAddresses);
    QVERIFY(result.find("user0@example.com\r\nuser1@example.com\r\n") == 0);

    close->click();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(LogFilesIn(temp_folder()).empty());
  }

  // Each action, with the settings the wizard would leave for it, runs in the
  // dialog to "Complete!" and writes its result.
  void everyActionRunsToTheEnd_data() {
    QTest::addColumn<int>("op_type");
    const char* names[] = {"dedupe", "split",   "concat", "exclude", "rich",
                           "poor",   "correct", "filter", "sort"};
    for (int op_type = 0; op_type < 9; ++op_type) QTest::newRow(names[op_type]) << op_type;
  }

  void everyActionRunsToTheEnd() {
    QFETCH(int, op_type);
    WriteBytes(dir_->path() / "other.txt", "user0@example.com\r\nJohn <user1@example.com>\r\n");
    std::filesystem::create_directory(dir_->path() / "parts");
    AppSettings settings(store_.get());
    settings.SetInt("OpType", op_type);
    settings.SetString("Exclude", dir_->U16Path("other.txt"));
    settings.SetString("Donor", dir_->U16Path("other.txt"));
    settings.SetString("FileAdd", dir_->U16Path("other.txt"));
    settings.SetString("DestinationDir", dir_->U16Path("parts"));
    settings.SetInt("SplitParam", 1);

    auto dialog = MakeDialog(false);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Complete!"));
    QVERIFY(dialog->job_result());
    QVERIFY(errors_.isEmpty());
    if (op_type == 1) {
      const auto parts = std::distance(std::filesystem::directory_iterator(dir_->path() / "parts"),
                                       std::filesystem::directory_iterator());
      QVERIFY(parts > 1);
    } else {
      QVERIFY(Destination().find("@example.com") != std::string::npos);
    }
    // The run's log file lasts as long as the dialog.
    QCOMPARE(LogFilesIn(temp_folder()).size(), std::size_t{1});
    Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->click();
    QVERIFY(LogFilesIn(temp_folder()).empty());
  }

  void detailLinesGoToTheLogFileOnly() {
    auto dialog = MakeDialog(true);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));

    const QString path = dialog->log_file_path();
    QVERIFY(!path.isEmpty());
    const std::filesystem::path log_file = PathFromUtf16(path.toStdU16String());
    QCOMPARE(log_file.parent_path(), temp_folder());
    QCOMPARE(LogFilesIn(temp_folder()).size(), std::size_t{1});
    struct stat st;
    QCOMPARE(::stat(log_file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // The file holds every log message and every detail line, each on its
    // own LF line (no CR anywhere, also where a message breaks its line);
    // the screen holds the log messages only.
    const std::string bytes = ReadBytes(log_file);
    QVERIFY(bytes.find("DUP: Line#2: User0@Example.com\n") != std::string::npos);
    QVERIFY(bytes.find('\r') == std::string::npos);
    int duplicates = 0;
    for (std::size_t at = 0; (at = bytes.find("DUP: Line#", at)) != std::string::npos; ++at) {
      ++duplicates;
    }
    QCOMPARE(duplicates, kDuplicates);
    QVERIFY(bytes.find("150 lines are saved successfully\n") != std::string::npos);
    const QString shown = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox)->toPlainText();
    QVERIFY(shown.contains(QStringLiteral("150 lines are saved successfully")));
    QVERIFY(!shown.contains(QStringLiteral("DUP:")));

    // View Log opens a copy of the file with the desktop's application: a
    // copy of its own, private, that outlives the dialog.
    QPushButton* view = Control<QPushButton>(*dialog, CProgressDialog::kViewLogButton);
    QVERIFY(view->isEnabled());
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton)->isEnabled());
    view->click();
    QCOMPARE(opened_.size(), 1);
    QVERIFY(errors_.isEmpty());
    const QString copy = opened_[0];
    QVERIFY(copy != path);
    const std::filesystem::path copy_file = PathFromUtf16(copy.toStdU16String());
    QCOMPARE(copy_file.parent_path(), temp_folder());
    QCOMPARE(ReadBytes(copy_file), bytes);
    QCOMPARE(::stat(copy_file.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);

    // Without an application for the log, the message names the file.
    open_succeeds_ = false;
    view->click();
    QCOMPARE(opened_, (QStringList{copy, copy}));
    QCOMPARE(errors_.size(), 1);
    QVERIFY2(errors_[0].contains(copy), qPrintable(errors_[0]));

    // Close deletes the run's log file; the viewer's copy stays.
    Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->click();
    QVERIFY(!std::filesystem::exists(log_file));
    QVERIFY(LogFilesIn(temp_folder()).empty());
    QCOMPARE(ReadBytes(copy_file), bytes);
  }

  void saveLogCopiesTheFileAndRemembersTheFolder() {
    auto dialog = MakeDialog(true);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    const std::string log_bytes =
        ReadBytes(PathFromUtf16(dialog->log_file_path().toStdU16String()));
    QPushButton* save = Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton);
    AppSettings settings(store_.get());

    // First time: no LastDir, the documents folder is offered. A name
    // without extension gets the first filter's ".log".
    std::filesystem::create_directory(dir_->path() / "saved");
    save_path_ = QString::fromStdString((dir_->path() / "saved" / "run").string());
    save->click();
    QCOMPARE(save_folder_asked_, QString::fromStdU16String(DocumentsFolder()));
    QCOMPARE(ReadBytes(dir_->path() / "saved" / "run.log"), log_bytes);
    QCOMPARE(settings.GetProfileString("ProgressPageDialog", "LastDir"), dir_->U16Path("saved"));

    // Next time the remembered folder is offered; the text filter gives
    // ".txt", and an existing file is replaced.
    WriteBytes(dir_->path() / "saved" / "other.txt", "old");
    save_path_ = QString::fromStdString((dir_->path() / "saved" / "other").string());
    save_filter_ = QStringLiteral("Text document (*.txt)");
    save->click();
    QCOMPARE(save_folder_asked_, QString::fromStdU16String(dir_->U16Path("saved")));
    QCOMPARE(ReadBytes(dir_->path() / "saved" / "other.txt"), log_bytes);

    // A copy that fails says so with the path, and changes nothing else.
    save_filter_.clear();
    save_path_ = QString::fromStdString((dir_->path() / "missing" / "run.log").string());
    save->click();
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].startsWith(QStringLiteral("Unable to save log file to:\r\n")));
    QCOMPARE(errors_[0], QStringLiteral("Unable to save log file to:\r\n") + save_path_ +
                             QStringLiteral("\r\nNo such file or directory"));
    QVERIFY(std::filesystem::exists(PathFromUtf16(dialog->log_file_path().toStdU16String())));

    // A save that fails on the way (a full disk) leaves the file it was to
    // replace as it was, and no part of the log beside it.
    testing::FaultyFileSystem full_disk;
    full_disk.write_budget = 10;
    dialog->SetFileSystem(&full_disk);
    WriteBytes(dir_->path() / "saved" / "kept.log", "the old log");
    save_path_ = QString::fromStdString((dir_->path() / "saved" / "kept.log").string());
    save->click();
    QCOMPARE(errors_.size(), 2);
    QVERIFY(errors_[1].endsWith(save_path_ + QStringLiteral("\r\nNo space left on device")));
    QCOMPARE(ReadBytes(dir_->path() / "saved" / "kept.log"), std::string("the old log"));
    std::vector<std::string> in_saved;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path() / "saved")) {
      in_saved.push_back(entry.path().filename().string());
    }
    std::sort(in_saved.begin(), in_saved.end());
    QCOMPARE(in_saved, (std::vector<std::string>{"kept.log", "other.txt", "run.log"}));
    dialog->SetFileSystem(nullptr);

    // Cancel keeps LastDir as it was.
    const std::u16string last_dir = settings.GetProfileString("ProgressPageDialog", "LastDir");
    save_path_.clear();
    save->click();
    QCOMPARE(settings.GetProfileString("ProgressPageDialog", "LastDir"), last_dir);
  }

  // Save Log failing at any step - each file-system call in turn (the
  // reads of the log, the writes of the copy, its sync, close and move) -
  // leaves the file it was to replace as it was and nothing beside it, and
  // says why; once no call fails, the copy is made.
  void saveLogFailingAtAnyStepKeepsTheOldFile() {
    auto dialog = MakeDialog(true);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    const std::string log_bytes =
        ReadBytes(PathFromUtf16(dialog->log_file_path().toStdU16String()));
    QVERIFY(log_bytes.size() > 1000);
    QPushButton* save = Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton);
    const std::filesystem::path saved = dir_->path() / "saved";
    std::filesystem::create_directory(saved);
    const std::filesystem::path kept = saved / "kept.log";
    save_path_ = QString::fromStdString(kept.string());
    auto names_in_saved = [&] {
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(saved)) {
        names.push_back(entry.path().filename().string());
      }
      return names;
    };
    bool saved_once = false;
    int failures = 0;
    for (int call = 1; call < 200 && !saved_once; ++call) {
      const std::string trace = "failing call " + std::to_string(call);
      WriteBytes(kept, "the old log");
      errors_.clear();
      testing::FaultyFileSystem faulty;
      faulty.counting = true;
      faulty.fail_call = call;
      faulty.fail_error = EIO;
      dialog->SetFileSystem(&faulty);
      save->click();
      dialog->SetFileSystem(nullptr);
      saved_once = faulty.calls < call;  // no call failed
      if (errors_.isEmpty()) {
        // Saved (a failure the replacement can do without, such as a
        // folder sync after the move, changes nothing): the whole log.
        QVERIFY2(ReadBytes(kept) == log_bytes, trace.c_str());
      } else {
        ++failures;
        QVERIFY2(errors_.size() == 1, trace.c_str());
        QVERIFY2(errors_[0].endsWith(save_path_ + QStringLiteral("\r\nInput/output error")),
                 qPrintable(errors_[0]));
        QVERIFY2(ReadBytes(kept) == "the old log", trace.c_str());
      }
      QVERIFY2(names_in_saved() == std::vector<std::string>{"kept.log"}, trace.c_str());
    }
    QVERIFY(saved_once);
    QVERIFY(failures > 5);
  }

  void pauseHoldsTheJobAndStopWithNoLetsItGoOn() {
    auto dialog = MakeDialog(false);
    PauseAtFirstReport(*dialog);
    dialog->show();
    QVERIFY(QTest::qWaitFor([&] { return dialog->paused(); }, kWaitMs));
    QToolButton* pause = Control<QToolButton>(*dialog, CProgressDialog::kPauseButton);
    QVERIFY(pause->isChecked());

    // Paused: the job makes no progress and the dialog cannot be closed;
    // Escape and closing the window ask the Stop question, answered No.
    QTest::qWait(300);
    QVERIFY(dialog->running());
    QVERIFY(Control<QProgressBar>(*dialog, CProgressDialog::kProgressBar)->value() < 100);
    answer_yes_ = false;
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());
    dialog->close();
    QVERIFY(dialog->isVisible());
    QVERIFY(!Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->isEnabled());
    const QString question = QStringLiteral("Are you sure to stop processing?");
    QCOMPARE(questions_, (QStringList{question, question}));

    // Stop answered No: the question was asked, the job goes on, still paused.
    Control<QToolButton>(*dialog, CProgressDialog::kStopButton)->click();
    QCOMPARE(questions_, (QStringList{question, question, question}));
    QTest::qWait(100);
    QVERIFY(dialog->running());
    QVERIFY(dialog->paused());

    // Resume: the job ends normally.
    pause->click();
    QVERIFY(!dialog->paused());
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Complete!"));
    QVERIFY(dialog->job_result());
    QVERIFY(!Destination().empty());

    // Now Escape closes the dialog.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
  }

  void pauseThenStopWithYesAbortsTheJob() {
    auto dialog = MakeDialog(false);
    PauseAtFirstReport(*dialog);
    dialog->show();
    QVERIFY(QTest::qWaitFor([&] { return dialog->paused(); }, kWaitMs));

    answer_yes_ = true;
    Control<QToolButton>(*dialog, CProgressDialog::kStopButton)->click();
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Operation aborted!"));
    QVERIFY(!dialog->job_result());
    QVERIFY(!std::filesystem::exists(dir_->path() / "result.txt"));
    // After the end the Pause button shows the running state again.
    QVERIFY(!Control<QToolButton>(*dialog, CProgressDialog::kPauseButton)->isChecked());
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->isEnabled());
  }

  void reportsAreHandledWhileTheStopQuestionIsOpen() {
    auto dialog = MakeDialog(false);
    PauseAtFirstReport(*dialog);
    dialog->show();
    QVERIFY(QTest::qWaitFor([&] { return dialog->paused(); }, kWaitMs));

    // The question stays open (a nested event loop) while the job resumes
    // and runs to its end; the answer Yes then finds no job to stop.
    bool ended_during_question = false;
    CProgressDialog::Interaction interaction;
    interaction.confirm_stop = [&](QWidget*, const QString&) {
      Control<QToolButton>(*dialog, CProgressDialog::kPauseButton)->click();
      ended_during_question = WaitForEnd(*dialog);
      return true;
    };
    dialog->SetInteraction(std::move(interaction));
    Control<QToolButton>(*dialog, CProgressDialog::kStopButton)->click();
    QVERIFY(ended_during_question);
    QVERIFY(dialog->job_result());
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Complete!"));
  }

  // Closing the window (the window manager's close button, Alt+F4) or
  // Escape while the job runs asks the Stop question: No lets the job go on,
  // Yes stops it, and the dialog stays until the job has ended, with the
  // destination untouched and no temporary file left.
  void closingWhileRunningActsAsStop() {
    WriteBytes(dir_->path() / "source.txt", LargeList());
    auto dialog = MakeDialog(false);
    int reports = 0;
    bool going_on_after_no = false;
    bool shown_after_yes = false;
    connect(dialog.get(), &CProgressDialog::progressChanged, dialog.get(), [&](int percent) {
      if (percent == 0 || !dialog->running()) return;
      ++reports;
      // Step in after the report has returned, while the worker runs on.
      if (reports == 1) {
        QTimer::singleShot(0, dialog.get(), [&] {
          answer_yes_ = false;
          dialog->close();
          going_on_after_no = dialog->isVisible() && dialog->running();
        });
      } else if (reports == 3) {
        QTimer::singleShot(0, dialog.get(), [&] {
          answer_yes_ = true;
          QTest::keyClick(dialog.get(), Qt::Key_Escape);
          shown_after_yes = dialog->isVisible();
        });
      }
    });
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));

    const QString question = QStringLiteral("Are you sure to stop processing?");
    QCOMPARE(questions_, (QStringList{question, question}));
    QVERIFY(going_on_after_no);
    QVERIFY(shown_after_yes);
    QVERIFY(dialog->isVisible());
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Operation aborted!"));
    QVERIFY(!dialog->job_result());
    QVERIFY(!std::filesystem::exists(dir_->path() / "result.txt"));
    QVERIFY(OnlyTheRunLogIn(temp_folder(), *dialog));

    // Once the job has ended, closing the window closes it without a question.
    dialog->close();
    QVERIFY(!dialog->isVisible());
    QCOMPARE(questions_.size(), 2);
  }

  // The job holds still while the Stop question is open: it can neither
  // finish nor replace its destination behind the question. No lets it go on
  // (a job paused before stays paused), Yes stops it.
  void stopQuestionHoldsTheJob_data() {
    QTest::addColumn<bool>("paused_before");
    QTest::addColumn<bool>("yes");
    QTest::newRow("running, No") << false << false;
    QTest::newRow("running, Yes") << false << true;
    QTest::newRow("paused, No") << true << false;
    QTest::newRow("paused, Yes") << true << true;
  }

  void stopQuestionHoldsTheJob() {
    QFETCH(bool, paused_before);
    QFETCH(bool, yes);
    WriteBytes(dir_->path() / "source.txt", LargeList());
    auto dialog = MakeDialog(false);
    QProgressBar* bar = Control<QProgressBar>(*dialog, CProgressDialog::kProgressBar);
    QToolButton* stop = Control<QToolButton>(*dialog, CProgressDialog::kStopButton);

    bool asked = false;
    bool held = true;
    int advance = 0;
    bool running_at_answer = false;
    CProgressDialog::Interaction interaction;
    interaction.confirm_stop = [&](QWidget*, const QString&) {
      asked = true;
      // The question's own event loop: the worker's reports are handled.
      const int before = bar->value();
      for (int i = 0; i < 10; ++i) {
        QTest::qWait(20);
        held = held && dialog->worker_paused();
      }
      advance = bar->value() - before;
      running_at_answer = dialog->running();
      return yes;
    };
    dialog->SetInteraction(std::move(interaction));

    bool clicked = false;
    if (paused_before) {
      PauseAtFirstReport(*dialog);
      dialog->show();
      QVERIFY(QTest::qWaitFor([&] { return dialog->paused(); }, kWaitMs));
      stop->click();
    } else {
      connect(dialog.get(), &CProgressDialog::progressChanged, dialog.get(), [&](int percent) {
        if (clicked || percent == 0 || !dialog->running()) return;
        clicked = true;
        QTimer::singleShot(0, stop, &QToolButton::click);
      });
      dialog->show();
    }
    QVERIFY(QTest::qWaitFor([&] { return asked; }, kWaitMs));
    QVERIFY(running_at_answer);
    QVERIFY(held);
    // At most the report the worker was already sending gets through.
    QVERIFY2(advance <= 1, qPrintable(QString::number(advance)));

    if (!yes && paused_before) {
      // Still paused as the user left it; Resume lets it finish.
      QTest::qWait(100);
      QVERIFY(dialog->paused());
      QVERIFY(dialog->worker_paused());
      QVERIFY(dialog->running());
      Control<QToolButton>(*dialog, CProgressDialog::kPauseButton)->click();
    }
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             yes ? QStringLiteral("Operation aborted!") : QStringLiteral("Complete!"));
    QCOMPARE(std::filesystem::exists(dir_->path() / "result.txt"), !yes);
    QVERIFY(OnlyTheRunLogIn(temp_folder(), *dialog));
  }

  // "Operation aborted!" unfolds the log, so that the reason is on screen,
  // and the bar is not left full; "Complete!" stays folded with a full bar.
  void abortUnfoldsTheLogAndMarksTheBar() {
    AppSettings(store_.get()).SetString("Source", dir_->U16Path("missing.txt"));
    auto dialog = MakeDialog(false);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    QCOMPARE(Control<QLabel>(*dialog, CProgressDialog::kStatusLine)->text(),
             QStringLiteral("Operation aborted!"));
    QVERIFY(!dialog->folded());
    QPlainTextEdit* log_box = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox);
    QVERIFY(log_box->isVisible());
    QVERIFY(log_box->toPlainText().contains(QStringLiteral("missing.txt")));
    QCOMPARE(Control<QPushButton>(*dialog, CProgressDialog::kFoldButton)->text(),
             QStringLiteral("Less <<"));
    QProgressBar* bar = Control<QProgressBar>(*dialog, CProgressDialog::kProgressBar);
    QVERIFY(bar->value() < 100);
    QCOMPARE(bar->text(), QStringLiteral("Operation aborted!"));
  }

  // A job that logs a line for each line of a long list: the box shows the
  // first and the last lines and says how many it left out; the log file
  // keeps every one.
  void longLogIsCutOnScreenAndKeptInTheFile() {
    constexpr int kEmptyLines = 20000;
    std::string source = "first@example.com\r\n";
    for (int i = 0; i < kEmptyLines; ++i) source += "\r\n";
    source += "last@example.com\r\n";
    WriteBytes(dir_->path() / "source.txt", source);
    WriteBytes(dir_->path() / "other.txt", "second@example.com\r\n");
    AppSettings settings(store_.get());
    settings.SetInt("OpType", 2);
    settings.SetInt("ConcatType", 1);  // empty lines are left out, each with a line in the log
    settings.SetString("FileAdd", dir_->U16Path("other.txt"));
    auto dialog = MakeDialog(false);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    QVERIFY(dialog->job_result());

    const QString shown = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox)->toPlainText();
    const QStringList lines = shown.split(QLatin1Char('\n'));
    QVERIFY2(lines.size() < 3300, qPrintable(QString::number(lines.size())));
    QVERIFY(lines.size() > 3000);
    QVERIFY(shown.startsWith(QStringLiteral("Processing the source file")));
    static const QRegularExpression notice(
        QStringLiteral("^\\.\\.\\. (\\d+) more lines are not shown here; View Log and Save Log "
                       "show them all$"));
    int notices = 0;
    qlonglong hidden = 0;
    for (const QString& line : lines) {
      const QRegularExpressionMatch match = notice.match(line);
      if (match.hasMatch()) {
        ++notices;
        hidden = match.captured(1).toLongLong();
      }
    }
    QCOMPARE(notices, 1);
    // Every line of the log is either shown or counted as left out.
    const std::string log_bytes =
        ReadBytes(PathFromUtf16(dialog->log_file_path().toStdU16String()));
    const qlonglong log_lines = std::count(log_bytes.begin(), log_bytes.end(), '\n');
    QCOMPARE(hidden + lines.size() - 1, log_lines);
    // The box shows exactly the file's first lines and its last ones, in
    // order, with the notice between them (the messages arrive in many
    // batches while the job runs).
    QStringList file_lines = QString::fromStdString(log_bytes).split(QLatin1Char('\n'));
    QCOMPARE(file_lines.takeLast(), QString());
    qsizetype notice_at = 0;
    while (!notice.match(lines[notice_at]).hasMatch()) ++notice_at;
    QCOMPARE(lines.mid(0, notice_at), file_lines.mid(0, notice_at));
    const qsizetype shown_after = lines.size() - notice_at - 1;
    QCOMPARE(lines.mid(notice_at + 1), file_lines.mid(file_lines.size() - shown_after));
    int invalid_in_file = 0;
    for (std::size_t at = 0; (at = log_bytes.find("INV: Line#", at)) != std::string::npos; ++at) {
      ++invalid_in_file;
    }
    QCOMPARE(invalid_in_file, kEmptyLines);
    // The last lines are the run's end, on screen.
    QVERIFY(shown.contains(QStringLiteral("INV: Line#%1: ").arg(kEmptyLines + 1)));
    QVERIFY(lines.last().startsWith(QStringLiteral("Total time")));
    QVERIFY(dialog->log_text().find(u"3 line(s) saved successfully, 20000 line(s) skipped") !=
            std::u16string::npos);
  }

  // A line longer than the box (a kept temporary file's path) wraps, so that
  // all of it is in view.
  void longLinesWrapInTheLogBox() {
    const std::string folder(300, 'x');
    AppSettings(store_.get()).SetString("Source", dir_->U16Path(folder + "/missing.txt"));
    auto dialog = MakeDialog(false);
    dialog->show();
    QVERIFY(WaitForEnd(*dialog));
    QPlainTextEdit* log_box = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox);
    QVERIFY(log_box->isVisible());
    QTest::qWait(10);
    const QTextBlock block = log_box->document()->find(QString::fromStdString(folder)).block();
    QVERIFY(block.isValid());
    QVERIFY(block.layout() != nullptr);
    QVERIFY2(block.layout()->lineCount() > 1, qPrintable(block.text()));
  }

  void opensFoldedAndFoldsBothWays() {
    auto dialog = MakeDialog(false);
    dialog->show();
    QPushButton* fold = Control<QPushButton>(*dialog, CProgressDialog::kFoldButton);
    QPlainTextEdit* log_box = Control<QPlainTextEdit>(*dialog, CProgressDialog::kLogBox);
    QVERIFY(dialog->folded());
    QCOMPARE(fold->text(), QStringLiteral("More >>"));
    QVERIFY(!log_box->isVisible());
    QTest::qWait(10);
    const QRect folded = dialog->geometry();

    fold->click();
    QTest::qWait(10);
    QCOMPARE(fold->text(), QStringLiteral("Less <<"));
    QVERIFY(log_box->isVisible());
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kViewLogButton)->isVisible());
    QVERIFY(Control<QPushButton>(*dialog, CProgressDialog::kSaveLogButton)->isVisible());
    QVERIFY(dialog->height() > folded.height());
    QCOMPARE(dialog->width(), folded.width());

    fold->click();
    QTest::qWait(10);
    QCOMPARE(fold->text(), QStringLiteral("More >>"));
    QVERIFY(!log_box->isVisible());
    QCOMPARE(dialog->height(), folded.height());
    QVERIFY(WaitForEnd(*dialog));
  }

  void destroyingARunningDialogStopsTheJob() {
    auto dialog = MakeDialog(true);
    PauseAtFirstReport(*dialog);
    dialog->show();
    QVERIFY(QTest::qWaitFor([&] { return dialog->paused(); }, kWaitMs));
    const std::filesystem::path log_file = PathFromUtf16(dialog->log_file_path().toStdU16String());
    QVERIFY(std::filesystem::exists(log_file));
    dialog.reset();  // must neither hang nor leave the job writing
    QVERIFY(!std::filesystem::exists(log_file));
    QVERIFY(!std::filesystem::exists(dir_->path() / "result.txt"));
  }

  void closingFromTheFinishedReportDoesNotWaitForItself() {
    // Close pressed (or the application quitting) while the finished report
    // is still being handled: the worker waits in that report, so closing
    // must not wait for the worker.
    auto dialog = MakeDialog(true);
    connect(dialog.get(), &CProgressDialog::jobFinished, dialog.get(),
            [&] { Control<QPushButton>(*dialog, CProgressDialog::kCloseButton)->click(); });
    dialog->show();
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isVisible(); }, kWaitMs));
    QVERIFY(dialog->job_result());
    QVERIFY(LogFilesIn(temp_folder()).empty());
    dialog.reset();  // joins the worker, whose last report has returned
  }

  void convertsTheProgramsFileFilters() {
    QCOMPARE(
        QtNameFilters(u"Log file|*.log|Text document|*.txt|All documents|*.*||"),
        (QStringList{QStringLiteral("Log file (*.log)"), QStringLiteral("Text document (*.txt)"),
                     QStringLiteral("All documents (*.*)")}));
    QCOMPARE(QtNameFilters(u"Lists#*.txt;*.lst#"),
             QStringList{QStringLiteral("Lists (*.txt *.lst)")});
    QCOMPARE(QtNameFilters(u""), QStringList{});

    struct Case {
      const char* path;
      const char* filter;
      const char* expected;
    };
    const Case cases[] = {
        {"/x/run", "Log file (*.log)", "/x/run.log"},
        {"/x/run", "Text document (*.txt)", "/x/run.txt"},
        {"/x/run", "All documents (*.*)", "/x/run.log"},
        {"/x/run.csv", "Log file (*.log)", "/x/run.csv"},
        {"/x/run.", "Log file (*.log)", "/x/run.log"},
        {"", "Log file (*.log)", ""},
    };
    for (const Case& c : cases) {
      QCOMPARE(WithDefaultSuffix(QString::fromUtf8(c.path), QString::fromUtf8(c.filter),
                                 QStringLiteral("log")),
               QString::fromUtf8(c.expected));
    }
  }
};

}  // namespace plk

QTEST_MAIN(plk::ProgressDialogTest)
#include "progress_dialog_test.moc"
