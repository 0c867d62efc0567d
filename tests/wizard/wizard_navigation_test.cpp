// The page flow of the wizard: the path of every action, the Back column,
// the button states, the start page after a run, Finish and Cancel.
#include <QtTest>

#include "app/text.h"
#include "wizard_driver.h"

namespace plk::testing {

class WizardNavigationTest : public QObject {
  Q_OBJECT

 private slots:
  // Every action, with and without "Save action results in another file":
  // Next follows the page table, and Back from the finish page walks the
  // Back column of the table all the way to the welcome page.
  void PathAndBackColumnOfEveryAction() {
    for (int op = 0; op < kActionCount; ++op) {
      for (bool another : {false, true}) {
        const QString where = QStringLiteral("OpType %1, AnotherDest %2").arg(op).arg(another);
        WizardDriver w;
        w.Show();
        const std::vector<int> path = w.WalkToFinish(op, another);
        QVERIFY2(path == ExpectedPath(op, another), qPrintable(where));
        QCOMPARE(w.settings().GetInt("OpType", -1), op);
        // Split and the report leave the box as it was: the page default 1 on
        // an empty store.
        QCOMPARE(w.settings().GetInt("AnotherDest", -1), op == 1 || op == 9 ? 1 : int(another));

        while (w.current() != Sheet::kIntroPage) {
          const int from = w.current();
          const int expected = ExpectedBack(from, w.settings().GetInt("OpType", 0),
                                            w.settings().GetInt("AnotherDest", 0) != 0);
          w.Back();
          QVERIFY2(w.current() == expected,
                   qPrintable(where + QStringLiteral(": Back from %1 went to %2, not %3")
                                          .arg(from)
                                          .arg(w.current())
                                          .arg(expected)));
        }
        QVERIFY(!w.Button(QWizard::BackButton)->isEnabled());
      }
    }
  }

  // With the destination box ticked, Back on the donor and append pages goes
  // to the destination page; cleared, to the source page.
  void BackFromDonorAndAppendFollowsTheDestinationBox() {
    for (int op : {2, 4}) {
      for (bool another : {true, false}) {
        WizardDriver w;
        w.Show();
        w.WalkToFinish(op, another);
        w.Back();
        QCOMPARE(w.current(), OptionPage(op));
        w.Back();
        QCOMPARE(w.current(), another ? int(Sheet::kDestinationPage) : int(Sheet::kSourcePage));
      }
    }
  }

  // Split with AnotherDest 1 left from an earlier run: the box is shown
  // cleared and disabled, Next goes to the split page, and the user's own
  // choice is kept in the store (split does not use it).
  void SplitClearsTheDestinationBox() {
    for (int stored : {0, 1}) {
      WizardDriver w(
          SettingMap{{{"", "AnotherDest"}, stored}, {{"", "Source"}, U16("/lists/a.txt")}});
      w.Show();
      w.Next();
      w.SetChecked(Sheet::kActionPage, "ctl501", true);
      w.Next();
      auto* box = w.Control<QCheckBox>(Sheet::kSourcePage, "ctl513");
      QVERIFY(!box->isChecked());
      QVERIFY(!box->isEnabled());
      w.Next();
      QCOMPARE(w.current(), int(Sheet::kSplitPage));
      QCOMPARE(w.settings().GetInt("AnotherDest", -1), stored);

      // Back to another action: the box is enabled again with the user's
      // choice, and leads where it says.
      w.Back();
      w.Back();
      w.SetChecked(Sheet::kActionPage, "ctl500", true);
      w.Next();
      QVERIFY(box->isEnabled());
      QCOMPARE(box->isChecked(), stored != 0);
      w.Next();
      QCOMPARE(w.current(), stored != 0 ? int(Sheet::kDestinationPage) : int(Sheet::kFinishPage));
    }
  }

  // A split run through Finish does not clear "Save action results in
  // another file": the next action, in the wizard that opens after the run,
  // finds the box ticked and still writes into its destination, not over its
  // source.
  void SplitRunKeepsTheDestinationBoxForTheNextAction() {
    SettingMap after_split;
    {
      WizardDriver w(SettingMap{{{"", "AnotherDest"}, 1},
                                {{"", "Source"}, U16("/lists/a.txt")},
                                {{"", "Destination"}, U16("/lists/b.txt")}});
      w.Show();
      w.WalkToFinish(1, true);
      QCOMPARE(w.current(), int(Sheet::kFinishPage));
      // The split summary shows the folder, whatever the box holds.
      QVERIFY2(w.SummaryText().contains(QStringLiteral("Destination: /lists\n")),
               qPrintable(w.SummaryText()));
      w.Finish();
      QCOMPARE(w.sheet().result(), int(QDialog::Accepted));
      after_split = w.store().ReadAll();
    }
    WizardDriver w(after_split, Sheet::kActionPage);
    w.Show();
    w.SetChecked(Sheet::kActionPage, "ctl507", true);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kSourcePage));
    QVERIFY(w.IsChecked(Sheet::kSourcePage, "ctl513"));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kDestinationPage));
    QCOMPARE(w.BoxText(Sheet::kDestinationPage), QStringLiteral("/lists/b.txt"));
  }

  // The action page gives the focus to the checked action, forward and back,
  // so that the arrow keys move between the actions at once.
  void ActionPageFocusesTheCheckedAction() {
    WizardDriver w(SettingMap{{{"", "OpType"}, 6}, {{"", "Source"}, U16("/lists/a.txt")}});
    w.Show();
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    w.Next();
    QCOMPARE(QApplication::focusWidget(), w.Control<QWidget>(Sheet::kActionPage, "ctl506"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl507"));
    w.Next();
    w.Back();
    QCOMPARE(QApplication::focusWidget(), w.Control<QWidget>(Sheet::kActionPage, "ctl507"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl506"));
  }

  void ButtonStates() {
    WizardDriver w;
    w.Show();
    auto* back = w.Button(QWizard::BackButton);
    auto* next = w.Button(QWizard::NextButton);
    auto* finish = w.Button(QWizard::FinishButton);

    // Welcome page: Next only.
    QVERIFY(next->isVisible() && next->isEnabled());
    QVERIFY(!back->isEnabled());
    QVERIFY(!finish->isVisible());

    w.Next();  // action page: Back and Next
    QVERIFY(back->isEnabled() && next->isEnabled());
    QVERIFY(!finish->isVisible());

    w.SetChecked(Sheet::kActionPage, "ctl503", true);
    w.Next();  // source page: Next only once a file is chosen
    QCOMPARE(w.current(), int(Sheet::kSourcePage));
    QVERIFY(back->isEnabled());
    QVERIFY(!next->isEnabled());
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kSourcePage));
    w.next_file_.clear();  // a cancelled chooser leaves the box as it is
    w.page(w.current())->findChild<QToolButton*>(QStringLiteral("ctl544Browse"))->click();
    QVERIFY(!next->isEnabled());
    w.Browse(QStringLiteral("/lists/a.txt"));
    QVERIFY(next->isEnabled());

    w.Next();  // destination page (box ticked by default): empty box again
    QCOMPARE(w.current(), int(Sheet::kDestinationPage));
    QVERIFY(!next->isEnabled());
    w.Browse(QStringLiteral("/lists/b.txt"));
    w.Next();  // exclude page
    QCOMPARE(w.current(), int(Sheet::kExcludePage));
    QVERIFY(!next->isEnabled());
    w.Browse(QStringLiteral("/lists/c.txt"));
    QVERIFY(next->isEnabled());
    w.Next();  // finish page: Back and Finish
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    QVERIFY(back->isEnabled());
    QVERIFY(finish->isVisible() && finish->isEnabled());
    QVERIFY(!next->isVisible());

    // A stored source fills the box at the first display: Next at once.
    WizardDriver stored(SettingMap{{{"", "Source"}, U16("/lists/a.txt")}});
    stored.Show();
    stored.Next();
    stored.Next();
    QCOMPARE(stored.current(), int(Sheet::kSourcePage));
    QVERIFY(stored.Button(QWizard::NextButton)->isEnabled());
  }

  // Option pages without a file box leave Back and Next on.
  void OptionPagesKeepBackAndNext() {
    for (int op : {1, 6, 7, 8, 9}) {
      WizardDriver w;
      w.Show();
      w.GoToSource(op);
      w.SetChecked(Sheet::kSourcePage, "ctl513", false);
      w.Next();
      QCOMPARE(w.current(), OptionPage(op));
      QVERIFY(w.Button(QWizard::BackButton)->isEnabled());
      QVERIFY(w.Button(QWizard::NextButton)->isEnabled());
    }
  }

  // After a run with the return box ticked the wizard starts at the action
  // page with the stored action; Back there reaches the welcome page, which
  // is initialised then (silent update check), and the action is kept.
  void StartAtActionPage() {
    WizardDriver w(SettingMap{{{"", "OpType"}, 7}}, Sheet::kActionPage);
    QTemporaryDir dir;
    w.updater_path_ = dir.filePath(QStringLiteral("updater")).toStdString();
    QFile(dir.filePath(QStringLiteral("updater"))).open(QIODevice::WriteOnly);
    w.Show();
    QCOMPARE(w.current(), int(Sheet::kActionPage));
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl507"));
    QVERIFY(w.started_.empty());
    QVERIFY(w.Button(QWizard::BackButton)->isEnabled());

    w.SetChecked(Sheet::kActionPage, "ctl508", true);
    w.Back();
    QCOMPARE(w.current(), int(Sheet::kIntroPage));
    QCOMPARE(w.settings().GetInt("OpType", -1), 8);
    QCOMPARE(w.started_.size(), std::size_t{1});
    QVERIFY(w.started_[0].endsWith(QStringLiteral("updater /silent")));
    QVERIFY(!w.Button(QWizard::BackButton)->isEnabled());

    w.Next();
    QCOMPARE(w.current(), int(Sheet::kActionPage));
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl508"));
    w.Back();
    QCOMPARE(w.current(), int(Sheet::kIntroPage));
    QCOMPARE(w.started_.size(), std::size_t{1});  // initialised once per sheet
  }

  // The action page shows the OpType of the sheet's own store at every
  // activation, also after going back to the welcome page and forward again.
  void ActionPageShowsStoredActionAtEveryActivation() {
    WizardDriver w(SettingMap{{{"", "OpType"}, 4}});
    w.Show();
    w.Next();
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl504"));
    w.SetChecked(Sheet::kActionPage, "ctl506", true);
    w.Back();
    QCOMPARE(w.settings().GetInt("OpType", -1), 6);
    w.sheet().job_store().Write("", "OpType", SettingValue(std::int32_t{2}));
    w.Next();
    QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl502"));

    // A value that names no action shows the first one.
    WizardDriver bad(SettingMap{{{"", "OpType"}, 42}});
    bad.Show();
    bad.Next();
    QVERIFY(bad.IsChecked(Sheet::kActionPage, "ctl500"));
    bad.Next();
    QCOMPARE(bad.settings().GetInt("OpType", -1), 0);
  }

  void FinishAcceptsAndReportsTheReturnBox() {
    for (bool back_to_first : {true, false}) {
      WizardDriver w;
      w.Show();
      w.WalkToFinish(0, false);
      w.SetChecked(Sheet::kFinishPage, "ctl515", back_to_first);
      w.SetChecked(Sheet::kFinishPage, "ctl541", true);
      w.Finish();
      QCOMPARE(w.sheet().result(), int(QDialog::Accepted));
      QCOMPARE(w.sheet().BackToFirst(), back_to_first);
      QCOMPARE(w.settings().GetInt("BackToFirst", -1), int(back_to_first));
      QCOMPARE(w.settings().GetInt("EnableLog", -1), 1);
    }
  }

  // Cancel writes nothing, on any page: the store is as the pages left it
  // when the user last moved on.
  void CancelWritesNothing() {
    struct Case {
      int op;
      int stop_page;
    };
    for (const Case& c : std::vector<Case>{{8, Sheet::kFinishPage},
                                           {6, Sheet::kCorrectPage},
                                           {2, Sheet::kMergePage},
                                           {0, Sheet::kSourcePage},
                                           {3, Sheet::kActionPage}}) {
      WizardDriver w;
      w.Show();
      if (c.stop_page == Sheet::kActionPage) {
        w.Next();
        w.SetChecked(Sheet::kActionPage, "ctl503", true);
      } else {
        w.WalkToFinish(c.op, false);
        while (w.current() != c.stop_page) w.Back();
        QWidget* page = w.page(c.stop_page);
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) box->toggle();
        for (QRadioButton* radio : page->findChildren<QRadioButton*>()) radio->setChecked(true);
        if (auto* edit = page->findChild<QLineEdit*>(QStringLiteral("ctl544"))) {
          w.Browse(QStringLiteral("/lists/changed.txt"));
          QCOMPARE(edit->text(), QStringLiteral("/lists/changed.txt"));
        }
      }
      const SettingMap before = w.store().ReadAll();
      w.Cancel();
      QCOMPARE(w.sheet().result(), int(QDialog::Rejected));
      QVERIFY2(w.store().ReadAll() == before, qPrintable(QString::number(c.stop_page)));
    }
  }
};

}  // namespace plk::testing

QTEST_MAIN(plk::testing::WizardNavigationTest)
#include "wizard_navigation_test.moc"
