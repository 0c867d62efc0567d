// Two wizards open on one settings file (two windows, or two program
// instances): each Finish runs the job its own pages show, whatever the
// other wizard wrote to the settings meanwhile. The settings still remember
// the choices of the wizard that wrote last.
#include <QAbstractButton>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "actions/action_table.h"
#include "app/app_settings.h"
#include "app/file_settings_store.h"
#include "app/text.h"
#include "gui/progress_dialog.h"
#include "test_support/temp_dir.h"
#include "wizard/wizard_sheet.h"

namespace plk {
namespace {

using Sheet = CWizardSheet;

void QuietOffscreenWarnings() {
  static const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("propagateSizeHints"))) return;
        if (previous != nullptr) previous(type, context, message);
      });
}

// One wizard window, driven through its real widgets.
class Window {
 public:
  explicit Window(SettingsStore* store) : sheet_(store, StandardActions()) { sheet_.show(); }

  Sheet& sheet() { return sheet_; }
  int current() const { return sheet_.currentId(); }
  void Next() { sheet_.button(QWizard::NextButton)->click(); }
  void Back() { sheet_.button(QWizard::BackButton)->click(); }
  void Finish() { sheet_.button(QWizard::FinishButton)->click(); }
  template <typename W>
  W* Control(int page, const char* name) {
    return sheet_.page(page)->findChild<W*>(QString::fromLatin1(name));
  }
  void Type(int page, const std::filesystem::path& path) {
    Control<QLineEdit>(page, "ctl544")->setText(QString::fromStdString(path.string()));
  }
  QString Summary() { return Control<QPlainTextEdit>(Sheet::kFinishPage, "ctl562")->toPlainText(); }

  // Welcome page to finish page: remove duplicates of `source` into
  // `destination`.
  void ChooseDedupe(const std::filesystem::path& source, const std::filesystem::path& destination) {
    Next();
    Control<QRadioButton>(Sheet::kActionPage, "ctl500")->setChecked(true);
    Next();
    Type(Sheet::kSourcePage, source);
    Control<QCheckBox>(Sheet::kSourcePage, "ctl513")->setChecked(true);
    Next();
    Type(Sheet::kDestinationPage, destination);
    Next();
  }

 private:
  Sheet sheet_;
};

// Runs `job_request` in the progress dialog until it has ended; returns its
// result.
bool RunInDialog(const JobRequest& job_request, SettingsStore* store) {
  CProgressDialog dialog(job_request, store, StandardActions());
  CProgressDialog::Interaction interaction;
  interaction.show_error = [](QWidget*, const QString&) {};
  dialog.SetInteraction(std::move(interaction));
  dialog.show();
  if (dialog.running()) {
    QEventLoop loop;
    QObject::connect(&dialog, &CProgressDialog::jobFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const bool result = !dialog.running() && dialog.job_result();
  dialog.done(QDialog::Accepted);
  return result;
}

}  // namespace

class TwoWizardsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QuietOffscreenWarnings(); }

  void eachFinishRunsItsOwnPagesJob() {
    testing::TempDir dir;
    testing::ScopedEnv tmp("TMPDIR", dir.path().string());
    testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    testing::WriteBytes(dir / "a.txt", "a1@x.org\na1@x.org\na2@x.org\n");
    testing::WriteBytes(dir / "b.txt", "b1@y.org\nb2@y.org\nb2@y.org\n");
    // Two program instances: two stores over one settings file.
    FileSettingsStore store_a(dir / "config" / "Postlark.toml");
    FileSettingsStore store_b(dir / "config" / "Postlark.toml");

    Window a(&store_a);
    a.ChooseDedupe(dir / "a.txt", dir / "dA.txt");
    QCOMPARE(a.current(), int(Sheet::kFinishPage));
    Window b(&store_b);
    b.ChooseDedupe(dir / "b.txt", dir / "dB.txt");
    QCOMPARE(b.current(), int(Sheet::kFinishPage));
    // B's Back writes its pages' values to the settings again.
    b.Back();
    b.Back();
    QCOMPARE(b.current(), int(Sheet::kSourcePage));
    QVERIFY(AppSettings(&store_a).GetString("Destination") == dir.U16Path("dB.txt"));

    // A still shows, and runs, its own job.
    a.Back();
    a.Next();
    QVERIFY2(a.Summary().contains(QStringLiteral("a.txt")), qPrintable(a.Summary()));
    QVERIFY2(!a.Summary().contains(QStringLiteral("b.txt")), qPrintable(a.Summary()));
    a.Finish();
    const JobRequest job_a = a.sheet().FinishedJob();
    QVERIFY(job_a.source == dir.U16Path("a.txt"));
    QVERIFY(job_a.another_dest);
    QVERIFY(job_a.destination == dir.U16Path("dA.txt"));
    QVERIFY(RunInDialog(job_a, &store_a));
    QCOMPARE(testing::ReadBytes(dir / "dA.txt"), std::string("a1@x.org\na2@x.org\n"));
    QVERIFY(!std::filesystem::exists(dir / "dB.txt"));
    QCOMPARE(testing::ReadBytes(dir / "b.txt"), std::string("b1@y.org\nb2@y.org\nb2@y.org\n"));

    // B goes on from where it was, unmoved by A's Finish.
    b.Next();
    QCOMPARE(b.current(), int(Sheet::kDestinationPage));
    QCOMPARE(b.Control<QLineEdit>(Sheet::kDestinationPage, "ctl544")->text(),
             QString::fromStdString((dir / "dB.txt").string()));
    b.Next();
    b.Finish();
    const JobRequest job_b = b.sheet().FinishedJob();
    QVERIFY(job_b.source == dir.U16Path("b.txt"));
    QVERIFY(job_b.destination == dir.U16Path("dB.txt"));
    QVERIFY(RunInDialog(job_b, &store_b));
    QCOMPARE(testing::ReadBytes(dir / "dB.txt"), std::string("b1@y.org\nb2@y.org\n"));
    QCOMPARE(testing::ReadBytes(dir / "dA.txt"), std::string("a1@x.org\na2@x.org\n"));
    // The settings remember the last choices, for the next wizard.
    QVERIFY(AppSettings(&store_a).GetString("Source") == dir.U16Path("b.txt"));
  }

  // What another wizard writes to the settings after a sheet was made never
  // reaches that sheet's pages: its action, flow and summary stay its own.
  void anotherWindowsWritesDoNotReachTheSheet() {
    MemorySettingsStore store;
    Window a(&store);
    a.Next();
    a.Control<QRadioButton>(Sheet::kActionPage, "ctl505")->setChecked(true);  // poor
    a.Back();
    QCOMPARE(AppSettings(&store).GetInt("OpType", -1), 5);
    // Another window chooses sort meanwhile.
    AppSettings(&store).SetInt("OpType", 8);
    a.Next();
    QVERIFY(a.Control<QRadioButton>(Sheet::kActionPage, "ctl505")->isChecked());
    a.Next();
    a.Type(Sheet::kSourcePage, "/lists/a.txt");
    a.Control<QCheckBox>(Sheet::kSourcePage, "ctl513")->setChecked(false);
    AppSettings(&store).SetInt("OpType", 8);
    AppSettings(&store).SetString("Source", u"/lists/other.txt");
    a.Next();
    // Poor has no option page: the sort page of the other window's job is not
    // on this sheet's way.
    QCOMPARE(a.current(), int(Sheet::kFinishPage));
    QVERIFY(a.Summary().contains(QStringLiteral("/lists/a.txt")));
    a.Finish();
    QVERIFY(a.sheet().FinishedJob().action == Action::kMakePoor);
    QVERIFY(a.sheet().FinishedJob().source == u"/lists/a.txt");
  }
};

}  // namespace plk

QTEST_MAIN(plk::TwoWizardsTest)
#include "two_wizards_test.moc"
