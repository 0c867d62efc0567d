#include "wizard/desktop_calls.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <memory>
#include <utility>

#include "app/data_files.h"
#include "app/message_format.h"
#include "app/string_table.h"
#include "wizard/qt_text.h"

namespace plk {
namespace {

constexpr int kCannotOpenText = 360;

}  // namespace

DesktopCallHooks& TestDesktopCallHooks() {
  static DesktopCallHooks hooks;
  return hooks;
}

QString ChooseExistingFile(QWidget* parent, const QString& start, const QString& filter) {
  if (const auto& hook = TestDesktopCallHooks().choose_file) return hook(parent, start, filter);
  // getOpenFileName accepts existing files only and has no read-only box.
  return QFileDialog::getOpenFileName(parent, QString(), start, filter);
}

QString ChooseSaveFile(QWidget* parent, const QString& start, const QString& filter) {
  if (const auto& hook = TestDesktopCallHooks().choose_save_file) {
    return hook(parent, start, filter);
  }
  // getSaveFileName accepts new names and asks before an existing file is
  // overwritten (no DontConfirmOverwrite).
  return QFileDialog::getSaveFileName(parent, QString(), start, filter);
}

QString ChooseFolder(QWidget* parent, const QString& start) {
  if (const auto& hook = TestDesktopCallHooks().choose_folder) return hook(parent, start);
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

bool OpenUrl(const QUrl& url) { return OpenUrlWatched(url, nullptr); }

bool OpenUrlWatched(const QUrl& url, std::function<void()> on_failure) {
  if (const auto& hook = TestDesktopCallHooks().open_url) return hook(url);
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return QDesktopServices::openUrl(url);
  // xdg-open reports a failure only through its exit status (no application
  // for the type, a browser that cannot start): the toolkit would start it
  // detached and never look. The process object has no parent: closing a
  // window must not kill an opener that is still running (some wait for the
  // application they started).
  auto* process = new QProcess();
  process->setProgram(opener);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  auto failed = std::make_shared<std::function<void()>>(std::move(on_failure));
  QObject::connect(process, &QProcess::finished, process,
                   [process, failed](int exit_code, QProcess::ExitStatus status) {
                     if ((status != QProcess::NormalExit || exit_code != 0) && *failed) (*failed)();
                     process->deleteLater();
                   });
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return false;
  }
  return true;
}

bool StartDetached(const QString& program, const QStringList& arguments) {
  if (const auto& hook = TestDesktopCallHooks().start_detached) return hook(program, arguments);
  return QProcess::startDetached(program, arguments);
}

QString CannotOpenText(const QUrl& url) {
  const QString target = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile())
                                           : url.toString(QUrl::FullyEncoded);
  QString text = ToQString(FormatMessage(LoadText(kCannotOpenText), ToU16(target)));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

bool OpenUrlOrTell(QWidget* parent, const QUrl& url) {
  const QPointer<QWidget> window(parent);
  if (OpenUrlWatched(url, [window, url] { ShowMessage(window.data(), CannotOpenText(url)); })) {
    return true;
  }
  ShowMessage(parent, CannotOpenText(url));
  return false;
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
