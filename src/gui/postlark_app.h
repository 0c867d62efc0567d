// CPostlarkApp: the desktop program from start to end.
//
// Run() first reads the command line (program_options.h): --help and
// --version print their text and end, an unknown option ends with a usage
// error (exit 2), all without a display. Then it takes the start-up steps in
// this order: crash reporter (reports in
// Quillfen/Postlark/BugTrap/ of the local application-data folder, created
// now), interface language and help (the stored Language, the language
// add-ons, the help folder or the online help), the locale of the
// environment, the CleanUp flag (it deletes the settings file and ends
// without showing anything), the user's copies of the default domain
// lists, and then the wizard loop (wizard_loop.h): a new CWizardSheet over
// the settings file each time, the progress dialog after each Finish, which
// runs the job that sheet built from its own pages (FinishedJob). When the
// toolkit cannot start (no display), its reason is printed and Run ends the
// process with status 1, without a crash report.
//
// One object per process; interface thread only. WizardLoop needs a
// QApplication; Run creates it.
#ifndef PLK_GUI_POSTLARK_APP_H_
#define PLK_GUI_POSTLARK_APP_H_

#include <filesystem>
#include <functional>
#include <vector>

#include "app/data_files.h"
#include "app/file_settings_store.h"
#include "app/settings_store.h"
#include "desktop/language_table.h"
#include "engine/action_registry.h"

namespace plk {

class CProgressDialog;
class CWizardSheet;

class CPostlarkApp {
 public:
  // How a wizard and a progress dialog are shown; tests replace them. The
  // defaults run them modally (exec()).
  struct Hooks {
    // Returns the sheet's result (QDialog::Accepted after Finish).
    std::function<int(CWizardSheet& sheet)> run_sheet;
    std::function<void(CProgressDialog& dialog)> run_progress;
  };

  // `actions` are the actions the wizards offer and the runs use.
  explicit CPostlarkApp(ActionRegistry actions);

  // The whole program: main's body. Returns the exit status.
  int Run(int argc, char** argv);

  // ---- The steps of Run ----

  // Creates the report folder and installs the crash reporter.
  static void SetUpCrashReporting();
  // The crash reports' folder: Quillfen/Postlark/BugTrap/ in the local
  // application-data folder.
  static std::filesystem::path CrashReportFolder();
  // Reads Language (default 1033), builds the language table from the
  // add-ons in `folders`, chooses the help and installs the add-on.
  void SetUpLanguage(SettingsStore& store,
                     const std::vector<std::filesystem::path>& folders = ProgramAndDataFolders());
  // The CleanUp flag's work: deletes the settings file. False when a settings
  // file is left.
  static bool CleanUp(FileSettingsStore& store);
  // Wizards and runs until the user is done; returns the number of runs. A
  // wizard after a run opens where the previous one was.
  int WizardLoop(SettingsStore* store);

  void SetHooks(Hooks hooks);
  // The stored Language value and the table read at start-up.
  int language() const { return language_; }
  const LanguageTable& languages() const { return languages_; }

 private:
  Hooks hooks_;
  ActionRegistry actions_;
  int language_ = kEnglishLanguage;
  LanguageTable languages_;
};

}  // namespace plk

#endif  // PLK_GUI_POSTLARK_APP_H_
