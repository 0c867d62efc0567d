#include "gui/postlark_app.h"

#include <QApplication>
#include <QByteArray>
#include <QIcon>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app_settings.h"
#include "app/data_files.h"
#include "app/text.h"
#include "desktop/crash_reporter.h"
#include "desktop/interface_language.h"
#include "engine/folders.h"
#include "gui/program_options.h"
#include "gui/progress_dialog.h"
#include "gui/wizard_loop.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

constexpr int kCaptionText = 250;

QtMessageHandler g_previous_handler = nullptr;

// Installed while the QApplication is being made. Without a display the
// platform plugin cannot start: Qt first says why ("could not connect to
// display") and then ends the process with a fatal message, which would
// abort and leave a crash report. The program instead prints that message and
// ends with status 1: a missing display is no crash.
void EndOnStartUpFailure(QtMsgType type, const QMessageLogContext& context,
                         const QString& message) {
  if (type != QtFatalMsg) {
    if (g_previous_handler != nullptr) {
      g_previous_handler(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n",
                   qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    }
    return;
  }
  std::fprintf(stderr, "plk: %s\n", message.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

std::string ProgramFileName() {
  const std::filesystem::path exe = ProgramPath();
  return exe.filename().empty() ? std::string("plk") : exe.filename().string();
}

}  // namespace

CPostlarkApp::CPostlarkApp(ActionRegistry actions) : actions_(std::move(actions)) { SetHooks({}); }

void CPostlarkApp::SetHooks(Hooks hooks) {
  if (!hooks.run_sheet) hooks.run_sheet = [](CWizardSheet& sheet) { return sheet.exec(); };
  if (!hooks.run_progress) hooks.run_progress = [](CProgressDialog& dialog) { dialog.exec(); };
  hooks_ = std::move(hooks);
}

std::filesystem::path CPostlarkApp::CrashReportFolder() {
  const std::u16string data = ProgramDataFolder();
  return data.empty() ? std::filesystem::path() : PathFromUtf16(data) / "BugTrap";
}

void CPostlarkApp::SetUpCrashReporting() {
  InstallCrashReporter(CrashReportFolder(), CrashReportAppName(ProgramFileName()));
}

void CPostlarkApp::SetUpLanguage(SettingsStore& store,
                                 const std::vector<std::filesystem::path>& folders) {
  language_ = AppSettings(&store).GetInt("Language", kEnglishLanguage);
  languages_.Build(folders);
  SetUpInterfaceLanguage(language_, languages_);
}

bool CPostlarkApp::CleanUp(FileSettingsStore& store) { return store.DeleteAll(); }

int CPostlarkApp::WizardLoop(SettingsStore* store) {
  // The wizard comes back where the user left it (and at the size the user
  // gave it), not in the middle of the screen again.
  QByteArray geometry;
  // The job of the last Finish, as its own wizard's pages built it.
  JobRequest finished_job;
  auto show_wizard = [this, store, &geometry, &finished_job](int start_page) {
    // A new sheet with new pages each time: they read the store afresh.
    CWizardSheet sheet(store, actions_, kCaptionText);
    sheet.SetLanguages(languages_.DisplayList(), language_);
    sheet.SetStartPage(start_page);
    if (!geometry.isEmpty()) sheet.restoreGeometry(geometry);
    WizardPass pass;
    pass.finished = hooks_.run_sheet(sheet) == QDialog::Accepted;
    geometry = sheet.saveGeometry();
    pass.back_to_first = pass.finished && sheet.BackToFirst();
    if (pass.finished) finished_job = sheet.FinishedJob();
    return pass;
  };
  auto run_job = [this, store, &finished_job] {
    CProgressDialog dialog(finished_job, store, actions_);
    hooks_.run_progress(dialog);
  };
  return RunWizardLoop(show_wizard, run_job, CWizardSheet::kIntroPage, CWizardSheet::kActionPage);
}

int CPostlarkApp::Run(int argc, char** argv) {
  // Read before anything else, and before QApplication, which needs a
  // display: help and version print their text and end without a window.
  const ProgramOptions options = ParseProgramOptions(argc, argv);
  switch (options.action) {
    case ProgramOptions::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case ProgramOptions::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case ProgramOptions::Action::kError:
      std::fprintf(stderr, "plk: %s\nTry 'plk --help' for more information.\n",
                   options.error.c_str());
      return kUsageErrorExit;
    case ProgramOptions::Action::kRun:
    case ProgramOptions::Action::kCleanUp:
      break;
  }

  SetUpCrashReporting();
  // A closed pipe (a viewer started from the program) must not end a run.
  std::signal(SIGPIPE, SIG_IGN);

  FileSettingsStore store;
  SetUpLanguage(store);
  std::setlocale(LC_ALL, "");

  if (options.action == ProgramOptions::Action::kCleanUp) {
    if (CleanUp(store)) return 0;
    std::fprintf(stderr, "plk: cannot delete '%s'\n", store.path().c_str());
    return 1;
  }

  InstallDefaultDomainLists();

  g_previous_handler = qInstallMessageHandler(EndOnStartUpFailure);
  QApplication application(argc, argv);
  qInstallMessageHandler(g_previous_handler);
  QApplication::setOrganizationName(QStringLiteral("Quillfen"));
  QApplication::setApplicationName(QStringLiteral("Postlark"));
  QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                          .arg(PLK_VERSION_MAJOR)
                                          .arg(PLK_VERSION_MINOR)
                                          .arg(PLK_VERSION_BUILD));
  QGuiApplication::setDesktopFileName(QStringLiteral("postlark"));
  // Between the wizard and the progress dialog no window is open; that must
  // not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  const std::filesystem::path icon = FindDataFile("pictures/icon.png");
  if (!icon.empty()) QApplication::setWindowIcon(QIcon(QString::fromStdString(icon.string())));

  WizardLoop(&store);
  return 0;
}

}  // namespace plk
