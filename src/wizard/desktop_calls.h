// The wizard's calls to the desktop: file and folder choosers, opening an
// address or a file with the desktop's default application, starting a
// program detached, a message box, and where the updater lives.
//
// Every call goes to the real Qt service unless a test has installed a
// replacement in DesktopCallHooks(); the replacements let the Qt tests drive
// the pages without modal dialogs, browsers or child processes.
//
// Use on the GUI thread only. The plain calls return failures as values
// (empty path, false); OpenUrlOrTell also tells the user, naming what could
// not be opened, so that a desktop without a browser or editor never leaves a
// button that does nothing visible.
#ifndef PLK_WIZARD_DESKTOP_CALLS_H_
#define PLK_WIZARD_DESKTOP_CALLS_H_

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <functional>

class QWidget;

namespace plk {

struct DesktopCallHooks {
  // Returns the chosen file, or "" when the user cancelled.
  std::function<QString(QWidget* parent, const QString& start, const QString& filter)> choose_file;
  // The same for a file to write (the destination).
  std::function<QString(QWidget* parent, const QString& start, const QString& filter)>
      choose_save_file;
  // Returns the chosen folder, or "" when the user cancelled.
  std::function<QString(QWidget* parent, const QString& start)> choose_folder;
  std::function<bool(const QUrl& url)> open_url;
  std::function<bool(const QString& program, const QStringList& arguments)> start_detached;
  std::function<void(QWidget* parent, const QString& text)> show_message;
  // The updater program's path.
  std::function<std::filesystem::path()> updater_path;
};

// The installed replacements (all empty: the real services).
DesktopCallHooks& TestDesktopCallHooks();

// The open-file dialog: existing files only, starting at `start`, with a Qt
// filter ("Text file (*.txt);;All files (*)").
QString ChooseExistingFile(QWidget* parent, const QString& start, const QString& filter);
// The save-file dialog: a new name is accepted; choosing an existing file
// asks before it is overwritten. Starts at `start`, with a Qt filter.
QString ChooseSaveFile(QWidget* parent, const QString& start, const QString& filter);
// The folder chooser, starting at `start`.
QString ChooseFolder(QWidget* parent, const QString& start);
// Opens `url` (a web address or a file URL) with the desktop's default
// application; false when that could not be started.
bool OpenUrl(const QUrl& url);
// OpenUrl without waiting for the opener: the desktop's opener (xdg-open)
// runs as a child, and when it ends with a status other than 0 (or is killed)
// `on_failure` is called later, on the GUI thread. Returns false, without
// calling `on_failure`, when no opener could be started at all. Without
// xdg-open the toolkit's own opener is used (its result alone counts).
bool OpenUrlWatched(const QUrl& url, std::function<void()> on_failure);
// Starts `program` with `arguments` and does not wait for it.
bool StartDetached(const QString& program, const QStringList& arguments);
// OpenUrlWatched, and when the opener cannot be started or fails a message
// box that names the file (its path) or the web address, so that the user can
// open it by hand. Returns false when no opener could be started.
bool OpenUrlOrTell(QWidget* parent, const QUrl& url);
// The text of that message: string 360 with the path or the address.
QString CannotOpenText(const QUrl& url);
// A message box with an OK button.
void ShowMessage(QWidget* parent, const QString& text);
// "updater" next to the program.
std::filesystem::path UpdaterPath();

}  // namespace plk

#endif  // PLK_WIZARD_DESKTOP_CALLS_H_
