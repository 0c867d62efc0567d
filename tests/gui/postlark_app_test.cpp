// The application object's loop with the real wizard and progress dialog,
// and the program's CleanUp start.
#include <QCheckBox>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/action_table.h"
#include "app/app_settings.h"
#include "app/settings_store.h"
#include "gui/postlark_app.h"
#include "gui/program_options.h"
#include "gui/progress_dialog.h"
#include "test_support/temp_dir.h"
#include "wizard/wizard_sheet.h"

namespace plk {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs the application object's wizard loop without a user, and starts the built program as a
// child process to check its command line, its start without a display and its CleanUp. For the
// loop, MakeApp puts hooks in place of the two steps that wait for a user; the hooks follow the
// script in the members and record there what they saw. A test therefore sets the script first,
// then calls WizardLoop, then compares the records. init() gives each test function a fresh folder
// and settings store, and the child processes get that folder as their configuration and data
// home.
class PostlarkAppTest : public QObject {
  Q_OBJECT

 private:
  // Made anew in init() and dropped in cleanup(), so no test sees the files or settings of
  // another.
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<MemorySettingsStore> store_;
  // Script of the wizards: how many to finish before one is cancelled, and
  // the state of the return box at each Finish.
  int finish_count_ = 0;
  // Put into the return box just before each Finish; when true, the loop is expected to open
  // another wizard after the run.
  bool back_to_first_ = false;
  // The page each wizard opened on, one entry per wizard, so its size also tells the hook which
  // wizard it is handling.
  std::vector<int> start_pages_;
  // Where the first wizard is moved to (none when null), and where each
  // wizard stood when it was shown.
  QPoint move_first_to_;
  std::vector<QPoint> positions_;
  // Progress dialogs that were run through, whatever the result of their jobs.
  int jobs_ = 0;

  // Builds an application whose hooks finish the first finish_count_ wizards and cancel the next
  // one. The hooks capture the test object and not the local app, so they stay valid when the app
  // is returned.
  CPostlarkApp MakeApp() {
    CPostlarkApp app(StandardActions());
    CPostlarkApp::Hooks hooks;
    hooks.run_sheet = [this](CWizardSheet& sheet) {
      sheet.show();
      start_pages_.push_back(sheet.currentId());
      // QPoint(0, 0) counts as null, so a test cannot ask for a move to the origin.
      if (start_pages_.size() == 1 && !move_first_to_.isNull()) sheet.move(move_first_to_);
      positions_.push_back(sheet.pos());
      // The current wizard is already in start_pages_. With finish_count_ = 2 the sizes 1 and 2 go
      // on to Finish and size 3 is cancelled; with 0 the very first wizard is cancelled.
      if (static_cast<int>(start_pages_.size()) > finish_count_) {
        sheet.reject();
        return static_cast<int>(QDialog::Rejected);
      }
      // Walk to the finish page with the stored choices.
      for (int step = 0; step < 12 && sheet.currentId() != CWizardSheet::kFinishPage; ++step) {
        // next() stays on the page when the page does not accept its input. The limit of 12 steps
        // keeps such a wizard from looping forever.
        sheet.next();
      }
      // A wizard stuck on the way is cancelled, which shows up in the test as a run too few.
      if (sheet.currentId() != CWizardSheet::kFinishPage) {
        sheet.reject();
        return static_cast<int>(QDialog::Rejected);
      }
      QCheckBox* back = sheet.findChild<QCheckBox*>(QStringLiteral("ctl515"));
      if (back != nullptr) back->setChecked(back_to_first_);
      // Presses the real button, so that the wizard's own checks and its saving of the choices
      // take part; result() then tells whether it was accepted.
      sheet.button(QWizard::FinishButton)->click();
      return sheet.result();
    };
    hooks.run_progress = [this](CProgressDialog& dialog) {
      QEventLoop loop;
      connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      dialog.show();
      // Waits only for a job still running. One that ended during show() has already sent
      // jobFinished, and the loop would last until the 30-second timer.
      if (dialog.running()) loop.exec();
      ++jobs_;
      dialog.findChild<QPushButton*>(QStringLiteral("ctl519"))->click();
    };
    app.SetHooks(std::move(hooks));
    return app;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    store_ = std::make_unique<MemorySettingsStore>();
    // The third line is the first one in other letter case. A run must drop it as a duplicate and
    // keep b before a, so both duplicate removal and order show in the result.
    WriteBytes(dir_->path() / "source.txt", "b@example.com\r\na@example.com\r\nB@Example.com\r\n");
    AppSettings settings(store_.get());
    settings.SetInt("OpType", 0);
    settings.SetString("Source", dir_->U16Path("source.txt"));
    settings.SetInt("AnotherDest", 1);
    settings.SetString("Destination", dir_->U16Path("result.txt"));
    // Qt Test uses one object for all test functions, so the records must be emptied here.
    // finish_count_ and back_to_first_ are not reset; a test sets those it depends on.
    start_pages_.clear();
    move_first_to_ = QPoint();
    positions_.clear();
    jobs_ = 0;
  }
  void cleanup() {
    store_.reset();
    dir_.reset();
  }

  void returnBoxTickedOpensTheActionPageAgain() {
    finish_count_ = 2;
    back_to_first_ = true;
    CPostlarkApp app = MakeApp();
    // The return value counts finished runs: two wizards are finished, and the third is cancelled
    // and not counted.
    QCOMPARE(app.WizardLoop(store_.get()), 2);
    QCOMPARE(jobs_, 2);
    // Only the first wizard starts with the introduction; the ones opened after a run skip to the
    // action page. The third entry is the cancelled wizard.
    QCOMPARE(start_pages_, (std::vector<int>{CWizardSheet::kIntroPage, CWizardSheet::kActionPage,
                                             CWizardSheet::kActionPage}));
    // Two lines after two runs: the second run did not append to the result of the first.
    QCOMPARE(ReadBytes(dir_->path() / "result.txt"),
             std::string("b@example.com\r\na@example.com\r\n"));
    QCOMPARE(AppSettings(store_.get()).GetInt("BackToFirst", -1), 1);
  }

  // The wizard that opens after a run stands where the user left the
  // previous one.
  void wizardOpensAgainWhereItWas() {
    finish_count_ = 2;
    back_to_first_ = true;
    move_first_to_ = QPoint(123, 77);
    CPostlarkApp app = MakeApp();
    QCOMPARE(app.WizardLoop(store_.get()), 2);
    // Three wizards again, the cancelled one included. The first was moved by the hook, so the
    // other two entries carry the proof.
    QCOMPARE(positions_.size(), std::size_t{3});
    for (const QPoint& position : positions_) QCOMPARE(position, move_first_to_);
  }

  void returnBoxClearedEndsAfterTheRun() {
    // More finishes are allowed than are used, so the loop ends because of the cleared box and not
    // because a wizard was cancelled.
    finish_count_ = 5;
    back_to_first_ = false;
    CPostlarkApp app = MakeApp();
    QCOMPARE(app.WizardLoop(store_.get()), 1);
    QCOMPARE(start_pages_, std::vector<int>{CWizardSheet::kIntroPage});
    QCOMPARE(AppSettings(store_.get()).GetInt("BackToFirst", -1), 0);
  }

  void cancelOnTheFirstWizardRunsNothing() {
    finish_count_ = 0;
    CPostlarkApp app = MakeApp();
    QCOMPARE(app.WizardLoop(store_.get()), 0);
    QCOMPARE(jobs_, 0);
    // A cancelled wizard must not even create the destination file.
    QVERIFY(!std::filesystem::exists(dir_->path() / "result.txt"));
  }

  // The command line is read before any window: help and version need no
  // display, and an option the program does not know is a usage error.
  void commandLineWithoutDisplay_data() {
    // An empty out_start means that standard output must be empty; otherwise the output must begin
    // with it and standard error must be empty. A non-empty err_part must appear in standard
    // error.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out_start");
    QTest::addColumn<QString>("err_part");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("plk 4.4.426\n") << QString();
    QTest::newRow("-V") << QStringList{QStringLiteral("-V")} << 0 << QStringLiteral("plk 4.4.426\n")
                        << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("Usage: plk [OPTION]...\n") << QString();
    // The word after -style is that option's value. It has to be skipped with it for -h to be
    // found.
    QTest::newRow("help after a Qt option")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("-h")}
        << 0 << QStringLiteral("Usage: plk") << QString();
    QTest::newRow("unknown") << QStringList{QStringLiteral("--frobnicate")} << 2 << QString()
                             << QStringLiteral("plk: unknown option '--frobnicate'");
    QTest::newRow("Qt option without its value")
        << QStringList{QStringLiteral("-platform")} << 2 << QString()
        << QStringLiteral("plk: option '-platform' needs a value");
  }

  void commandLineWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit_code);
    QFETCH(QString, out_start);
    QFETCH(QString, err_part);
    // The child gets a changed copy of the environment: its settings and data go to the test
    // folder, and the variables that name a display or a Qt platform are taken out, so a window
    // opened too early would make it fail.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((dir_->path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir_->path() / "data").string()));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PLK_PROGRAM_PATH), arguments);
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exit_code, qPrintable(out + err));
    if (out_start.isEmpty()) {
      QVERIFY(out.isEmpty());
    } else {
      QVERIFY2(out.startsWith(out_start), qPrintable(out));
      QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    if (!err_part.isEmpty()) {
      QVERIFY2(err.contains(err_part), qPrintable(err));
      // A usage error also points to the help, whichever option caused it.
      QVERIFY(err.contains(QStringLiteral("plk --help")));
    }
  }

  void commandLineParsing() {
    using Action = ProgramOptions::Action;
    struct Case {
      std::vector<const char*> arguments;
      Action action;
    };
    // Besides the plain cases: Qt's own options pass, with their value as the next word or after
    // "="; --version is answered although an unknown option follows; after "--" even -x is a plain
    // word; --help wins over /CleanUp; and -platform as the last word lacks its value.
    const Case cases[] = {
        {{}, Action::kRun},
        {{"list.txt"}, Action::kRun},  // a plain word has no effect
        {{"-platform", "offscreen", "-style=fusion", "--reverse"}, Action::kRun},
        {{"/CleanUp"}, Action::kCleanUp},
        {{"-cleanup", "-platform", "offscreen"}, Action::kCleanUp},
        {{"--version", "--frobnicate"}, Action::kVersion},
        {{"-x"}, Action::kError},
        {{"--", "-x"}, Action::kRun},
        {{"/CleanUp", "--help"}, Action::kHelp},
        {{"-platform"}, Action::kError},
    };
    for (const Case& c : cases) {
      // The program name takes argv[0], as in a real start.
      std::vector<const char*> argv = {"plk"};
      argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
      const ProgramOptions options =
          ParseProgramOptions(static_cast<int>(argv.size()), argv.data());
      QCOMPARE(int(options.action), int(c.action));
      // The error text is filled exactly when the action is kError.
      QCOMPARE(options.error.empty(), c.action != Action::kError);
    }
  }

  // Without any display the toolkit cannot start: its reason is printed and
  // the program ends with status 1, leaving no crash report.
  void noDisplayEndsWithTheReasonAndNoCrashReport() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((dir_->path() / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir_->path() / "data").string()));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Names the X11 platform outright, because the test itself may run with another one set, such
    // as offscreen, which the child would inherit and start with.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PLK_PROGRAM_PATH), QStringList());
    QVERIFY(program.waitForFinished(30000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // Qt normally aborts when its platform cannot start, which would count as a crash here; the
    // program must leave by a normal exit instead.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 1, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("could not connect to display")), qPrintable(err));
    const std::filesystem::path reports =
        dir_->path() / "data" / "Quillfen" / "Postlark" / "BugTrap";
    QVERIFY(std::filesystem::is_directory(reports));
    // A default-made iterator is the end, so equality means the folder is there but empty.
    QVERIFY(std::filesystem::directory_iterator(reports) == std::filesystem::directory_iterator());
  }

  void cleanUpDeletesTheSettingsAndShowsNothing() {
    const std::filesystem::path config = dir_->path() / "config";
    std::filesystem::create_directories(config / "Quillfen");
    WriteBytes(config / "Quillfen" / "Postlark.toml", "OpType = 3\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(config.string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((dir_->path() / "data").string()));
    // Without any display: a window would make the program fail.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // One dash, two dashes or a slash, in any letter case, must all be understood.
    for (const char* flag : {"-cleanup", "/CleanUp", "--CLEANUP"}) {
      // Written again for each flag, as the previous run deleted it; without this the later flags
      // would pass without doing anything.
      WriteBytes(config / "Quillfen" / "Postlark.toml", "OpType = 3\n");
      QProcess program;
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(PLK_PROGRAM_PATH), {QString::fromLatin1(flag)});
      QVERIFY(program.waitForFinished(30000));
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      QCOMPARE(program.exitCode(), 0);
      QVERIFY(!std::filesystem::exists(config / "Quillfen" / "Postlark.toml"));
      // The crash report folder is made at every start.
      QVERIFY(std::filesystem::is_directory(dir_->path() / "data" / "Quillfen" / "Postlark" /
                                            "BugTrap"));
    }
  }
};

}  // namespace plk

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT stands in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(plk::PostlarkAppTest)
#include "postlark_app_test.moc"
