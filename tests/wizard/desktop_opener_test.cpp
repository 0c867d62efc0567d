// Help, links and the domain list editor open through the desktop's opener
// (xdg-open). An opener that is missing, or that runs and fails, gives the
// same message naming the address or the file; one that succeeds gives none.
// The openers here are small scripts on a PATH of the test's own.
#include <sys/stat.h>

#include <QWidget>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/temp_dir.h"
#include "wizard/desktop_calls.h"

namespace plk::testing {

class DesktopOpenerTest : public QObject {
  Q_OBJECT

 private slots:
  void failingOpenerIsTold() {
    struct Case {
      const char* name;
      const char* script;  // empty: no opener on the PATH
      bool told;
    };
    const std::vector<Case> cases = {
        {"succeeds", "#!/bin/sh\nexit 0\n", false},
        {"fails", "#!/bin/sh\nexit 3\n", true},
        {"killed", "#!/bin/sh\nkill -9 $$\n", true},
        {"missing", "", true},
    };
    for (const Case& c : cases) {
      for (const QUrl& url : {QUrl(QStringLiteral("https://www.quillfen.example/help/index.html")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/Zones.txt"))}) {
        TempDir dir;
        if (*c.script != '\0') {
          WriteBytes(dir / "xdg-open", c.script);
          ::chmod((dir / "xdg-open").c_str(), 0755);
        }
        ScopedEnv path("PATH", dir.path().string());
        DesktopCallHooks& hooks = TestDesktopCallHooks();
        hooks = DesktopCallHooks();
        QStringList messages;
        hooks.show_message = [&messages](QWidget*, const QString& text) { messages << text; };
        QWidget window;
        const bool started = OpenUrlOrTell(&window, url);
        QCOMPARE(started, *c.script != '\0');
        if (c.told) {
          QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
          QCOMPARE(messages[0], CannotOpenText(url));
          const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString();
          QVERIFY2(messages[0].contains(target), qPrintable(messages[0]));
        } else {
          // Give a failure the time to show.
          QTest::qWait(300);
          QVERIFY2(messages.isEmpty(), c.name);
        }
        hooks = DesktopCallHooks();
      }
    }
  }
};

}  // namespace plk::testing

QTEST_MAIN(plk::testing::DesktopOpenerTest)
#include "desktop_opener_test.moc"
