#include "wizard/desktop_calls.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QWidget>

#include "app/data_files.h"

namespace plk {

DesktopCallHooks& TestDesktopCallHooks() {
  static DesktopCallHooks hooks;
  return hooks;
}

QString ChooseExistingFile(QWidget* parent, const QString& start, const QString& filter) {
  if (const auto& hook = TestDesktopCallHooks().choose_file) return hook(parent, start, filter);
  // getOpenFileName accepts existing files only and has no read-only box.
  return QFileDialog::getOpenFileName(parent, QString(), start, filter);
}

QString ChooseFolder(QWidget* parent, const QString& start) {
  if (const auto& hook = TestDesktopCallHooks().choose_folder) return hook(parent, start);
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

bool OpenUrl(const QUrl& url) {
  if (const auto& hook = TestDesktopCallHooks().open_url) return hook(url);
  return QDesktopServices::openUrl(url);
}

bool StartDetached(const QString& program, const QStringList& arguments) {
  if (const auto& hook = TestDesktopCallHooks().start_detached) return hook(program, arguments);
  return QProcess::startDetached(program, arguments);
}

void ShowMessage(QWidget* parent, const QString& text) {
  if (const auto& hook = TestDesktopCallHooks().show_message) return hook(parent, text);
  QMessageBox::information(parent, parent != nullptr ? parent->window()->windowTitle() : QString(),
                           text, QMessageBox::Ok);
}

std::filesystem::path UpdaterPath() {
  if (const auto& hook = TestDesktopCallHooks().updater_path) return hook();
  const std::filesystem::path folder = ProgramDirectory();
  return folder.empty() ? std::filesystem::path() : folder / "updater";
}

}  // namespace plk
