// The finish page's summary as the user sees it after walking the wizard:
// every action with the page defaults, the destination shown as "the same",
// and a summary rebuilt after going back and changing an option.
#include <QLabel>
#include <QtTest>

#include <filesystem>
#include <vector>

#include "app/text.h"
#include "engine/job_request.h"
#include "test_support/temp_dir.h"
#include "wizard_driver.h"

namespace plk::testing {

class FinishPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Walks every action on an empty store (page defaults everywhere); the
  // file boxes get /lists/source.txt and /lists/page<index>.txt.
  void SummaryOfEveryAction() {
    const QString header =
        QStringLiteral("Source: /lists/source.txt\nDestination: %1\nOperation: %2\n");
    struct Case {
      int op;
      bool another;
      QString expected;
    };
    const std::vector<Case> cases = {
        {0, false, header.arg("the same", "Remove duplicated emails")},
        {0, true, header.arg("/lists/page3.txt", "Remove duplicated emails")},
        {1, true,
         header.arg("/lists", "Split mailing list") +
             "Criterion: output file should be less than, KB\nParameter: 250\n"
             "Naming: the number of output file (.001, .002, etc.)\n"},
        {2, false,
         header.arg("the same", "Concatenate two lists") +
             "Concatenate (not empty): /lists/page7.txt"},
        {3, true,
         header.arg("/lists/page3.txt", "Exclude emails from list") + "Exclude: /lists/page4.txt"},
        {4, false,
         header.arg("the same", "Make the list rich (add user names)") +
             "Donor (don't replace names): /lists/page5.txt"},
        {5, false, header.arg("the same", "Make the list poor (remove user names)")},
        {6, false,
         header.arg("the same", "Correct emails syntax") +
             "Remove ?subject= from emails: Yes\nAdd mailbox: info\n"
             "Recovery by known domains list: Yes\nRemove known substrings: No\n"
             "First-level domain check: Yes\nDelete unrecovered emails: Yes\n"},
        {7, false,
         header.arg("the same", "Filter emails by mask or by regular expression") +
             "Apply to whole email: No\nFirst-level domain check: Yes\n"
             "Delete invalid emails: Yes\n"
             "Delete emails with 5+ numeric characters in mailbox: No\n"},
        {8, false,
         header.arg("the same", "Sort emails in mailing list") +
             "Criterion: sort emails by domain\nReverse: No\nRemove duplicates: Yes\n"},
    };
    for (const Case& c : cases) {
      WizardDriver w;
      w.Show();
      w.WalkToFinish(c.op, c.another);
      QCOMPARE(w.current(), int(Sheet::kFinishPage));
      QCOMPARE(w.SummaryText(), c.expected);
    }
  }

  // The page shows before anything ran: its title says the run is ready, not
  // done.
  void TitleSaysReadyNotComplete() {
    WizardDriver w;
    w.Show();
    w.WalkToFinish(5, false);
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    auto* title = w.Control<QLabel>(Sheet::kFinishPage, "ctl572");
    QVERIFY(title != nullptr);
    QCOMPARE(title->text(), QStringLiteral("Ready to start"));
    QVERIFY(title->isVisible());
  }

  // A destination equal to the source in another letter case is "the same".
  void DestinationEqualToSourceIsTheSame() {
    WizardDriver w;
    w.Show();
    w.GoToSource(5, QStringLiteral("/Lists/Source.TXT"));
    w.Next();
    w.Browse(QStringLiteral("/lists/source.txt"));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    QVERIFY(w.SummaryText().contains(QStringLiteral("Destination: the same\n")));
  }

  // Going back to an option page, changing it and coming forward again
  // shows the changed summary.
  void SummaryFollowsAChangeAfterBack() {
    WizardDriver w;
    w.Show();
    w.WalkToFinish(8, false);
    QVERIFY(w.SummaryText().contains(QStringLiteral("Criterion: sort emails by domain\n")));
    w.Back();
    w.SetChecked(Sheet::kSortPage, "ctl563", true);
    w.SetChecked(Sheet::kSortPage, "ctl560", true);
    w.Next();
    QVERIFY(w.SummaryText().contains(
        QStringLiteral("Criterion: sort emails by whole line\nReverse: Yes\n")));

    // The same for a file page: a new destination.
    WizardDriver d;
    d.Show();
    d.WalkToFinish(0, true);
    d.Back();
    QCOMPARE(d.current(), int(Sheet::kDestinationPage));
    d.Browse(QStringLiteral("/lists/other.txt"));
    d.Next();
    QVERIFY(d.SummaryText().contains(QStringLiteral("Destination: /lists/other.txt\n")));
  }

  // A dedupe to another file leaves its destination stored; going back and
  // choosing the report, which writes no list, shows a summary without a
  // destination line, the leftover destination named nowhere in it.
  void ReportSummaryNamesNoLeftoverDestination() {
    WizardDriver w;
    w.Show();
    w.WalkToFinish(0, true);
    QVERIFY(w.SummaryText().contains(QStringLiteral("Destination: /lists/page3.txt\n")));
    for (int guard = 0; guard < 8 && w.current() != Sheet::kActionPage; ++guard) w.Back();
    QCOMPARE(w.current(), int(Sheet::kActionPage));
    w.SetChecked(Sheet::kActionPage, WizardDriver::ActionControl(9).c_str(), true);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kSourcePage));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kReportPage));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    // The earlier job's choice is still stored, for when dedupe is chosen again.
    const JobRequest stored = ReadJobRequest(w.store());
    QVERIFY(stored.another_dest);
    QCOMPARE(stored.destination, std::u16string(u"/lists/page3.txt"));
    QCOMPARE(w.SummaryText(),
             QStringLiteral("Source: /lists/source.txt\n"
                            "Operation: Report on the list: what it holds and what cleaning "
                            "would do\n"
                            "Check that the domains can receive mail: No\n"));
  }

  // Finish with a result that could not be written: a message names the file
  // and the reason, and the user stays on the finish page; once the file can
  // be written, Finish closes the wizard.
  void FinishRefusesAResultThatCannotBeWritten() {
    struct Case {
      const char* name;
      bool another_dest;
      QString expected;
    };
    TempDir dir;
    const QString source = QString::fromStdString((dir / "list.txt").string());
    const QString folder = QString::fromStdString((dir / "folder").string());
    const std::vector<Case> cases = {
        {"a write-protected source replaced in place", false,
         QStringLiteral("Unable to write to the file '%1': Permission denied").arg(source)},
        {"a destination that is a folder", true,
         QStringLiteral("Unable to write to the file '%1': Is a directory").arg(folder)},
    };
    std::filesystem::create_directory(dir / "folder");
    for (const Case& c : cases) {
      WriteBytes(dir / "list.txt", "a@x.org\n");
      std::filesystem::permissions(dir / "list.txt", std::filesystem::perms::owner_read);
      WizardDriver w;
      w.Show();
      w.GoToSource(0, source);
      w.SetChecked(Sheet::kSourcePage, "ctl513", c.another_dest);
      w.Next();
      if (c.another_dest) {
        w.Browse(folder);
        w.Next();
      }
      QCOMPARE(w.current(), int(Sheet::kFinishPage));
      w.Finish();
      QVERIFY2(w.messages_.size() == 1, c.name);
      QCOMPARE(w.messages_[0], c.expected);
      QCOMPARE(w.current(), int(Sheet::kFinishPage));
      QVERIFY(w.sheet().isVisible());

      // Mended: Finish goes through.
      std::filesystem::permissions(dir / "list.txt", std::filesystem::perms::owner_all);
      if (c.another_dest) {
        w.Back();
        w.Browse(QString::fromStdString((dir / "out.txt").string()));
        w.Next();
      }
      w.Finish();
      QCOMPARE(w.sheet().result(), int(QDialog::Accepted));
      QCOMPARE(w.messages_.size(), std::size_t{1});
    }
  }
};

}  // namespace plk::testing

QTEST_MAIN(plk::testing::FinishPageTest)
#include "finish_page_test.moc"
