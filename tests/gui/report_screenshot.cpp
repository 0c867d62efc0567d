// Makes the picture of the progress window with a list report that README
// shows (docs/report-wizard.png): runs the real report job on a generated
// list in the progress window and saves two grabs of the window side by side,
// the report at its top and scrolled down to its charts.
//
//   QT_QPA_PLATFORM=offscreen build/tests/gui/plk_report_screenshot OUT.png
//
// Not a test; built with the tests because it uses their support.
#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "actions/action_table.h"
#include "app/settings_store.h"
#include "app/text.h"
#include "engine/folders.h"
#include "gui/bar_chart.h"
#include "gui/progress_dialog.h"
#include "test_support/temp_dir.h"

namespace {

// A list with the usual faults: repeated addresses, names, empty lines,
// broken addresses, a few large domains and role mailboxes.
std::string SampleList() {
  const char* domains[] = {"gmail.example",    "yahoo.example",  "mail.example",
                           "web.example",      "posteo.example", "quillfen.example",
                           "uni-bonn.example", "city.example"};
  const int weights[] = {40, 22, 14, 9, 6, 4, 3, 2};
  std::string text;
  int n = 0;
  for (int d = 0; d < 8; ++d) {
    for (int i = 0; i < weights[d] * 12; ++i, ++n) {
      const std::string address = "member" + std::to_string(n % 700) + "@" + domains[d];
      if (n % 9 == 0) {
        text += "Member " + std::to_string(n) + " <" + address + ">\r\n";
      } else {
        text += address + "\r\n";
      }
      if (n % 37 == 0) text += "\r\n";
      if (n % 53 == 0) text += "member" + std::to_string(n) + " at " + domains[d] + "\r\n";
      if (n % 61 == 0) text += "info@" + std::string(domains[d]) + "\r\n";
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  plk::testing::TempDir dir;
  plk::testing::WriteBytes(dir.path() / "members.txt", SampleList());
  // The program's data folder in the temporary folder, with the shipped
  // domain lists and role mailboxes, as the program places them at start-up.
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
  if (!plk::InstallDefaultDomainLists(plk::RealFileSystem())) {
    std::fprintf(stderr, "the shipped lists were not found\n");
    return 1;
  }
  plk::MemorySettingsStore store;
  const plk::ActionRegistry actions = plk::StandardActions();
  plk::JobRequest request;
  request.action = plk::Action::kReport;
  request.options = plk::ReportOptions{};
  request.source = dir.U16Path("members.txt");
  plk::CProgressDialog dialog(std::move(request), &store, actions);
  dialog.show();
  QEventLoop loop;
  QObject::connect(&dialog, &plk::CProgressDialog::jobFinished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (dialog.running()) loop.exec();
  QApplication::processEvents();
  if (dialog.running()) {
    std::fprintf(stderr, "the job did not end\n");
    return 1;
  }
  // Two grabs side by side: the top of the report, and the report scrolled
  // down to its charts.
  plk::ReportView* view = dialog.report_view();
  QScrollBar* scroll = view->scroll_area()->verticalScrollBar();
  const QPixmap top = dialog.grab();
  scroll->setValue(view->domain_chart()->y() - 30);
  QApplication::processEvents();
  const QPixmap charts = dialog.grab();
  constexpr int kGap = 16;
  QPixmap both(top.width() + kGap + charts.width(), std::max(top.height(), charts.height()));
  both.setDevicePixelRatio(top.devicePixelRatio());
  both.fill(Qt::white);
  {
    QPainter painter(&both);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(top.width() + kGap, 0, charts);
  }
  if (!both.save(out, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
