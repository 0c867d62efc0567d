// The wizard's calls to the desktop: file and folder choosers, opening an
// address or a file with the desktop's default application, starting a
// program detached, a message box, and where the updater lives.
//
// Every call goes to the real Qt service unless a test has installed a
// replacement in DesktopCallHooks(); the replacements let the Qt tests drive
// the pages without modal dialogs, browsers or child processes.
//
// Use on the GUI thread only. Failures are returned as values (empty path,
// false) and never reported to the user, as the pages require.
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
// The folder chooser, starting at `start`.
QString ChooseFolder(QWidget* parent, const QString& start);
// Opens `url` (a web address or a file URL) with the desktop's default
// application; false when that could not be started.
bool OpenUrl(const QUrl& url);
// Starts `program` with `arguments` and does not wait for it.
bool StartDetached(const QString& program, const QStringList& arguments);
// A message box with an OK button.
void ShowMessage(QWidget* parent, const QString& text);
// "updater" next to the program.
std::filesystem::path UpdaterPath();

}  // namespace plk

#endif  // PLK_WIZARD_DESKTOP_CALLS_H_
