// The pages of the wizard: their defaults on an empty store, what they write
// on Next and on Back, the shared FirstLevel/DelInvalid boxes, the enabling
// rules, the split page, the welcome page and the domain list buttons.
#include <pwd.h>
#include <unistd.h>

#include <QtTest>

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include "app/data_files.h"
#include "desktop/help_locator.h"
#include "app/string_table.h"
#include "app/text.h"
#include "test_support/temp_dir.h"
#include "wizard/file_box.h"
#include "wizard/intro_page.h"
#include "wizard/qt_text.h"
#include "wizard/split_page.h"
#include "wizard_driver.h"

namespace plk::testing {

namespace {

// Brings a fresh wizard on an empty store to the option page of `op`.
void GoToOptionPage(WizardDriver& w, int op) {
  // Picking the source depends on GoToSource, which browses for a file only while the source box
  // is empty. A store that already holds Source keeps it, so this helper also works with the
  // prefilled drivers used further down.
  w.Show();
  w.GoToSource(op);
  // With the box cleared the flow skips the destination page, so the single Next below lands on
  // the option page. setChecked also works on a disabled box, so the same call holds for split,
  // whose box is disabled on the source page.
  w.SetChecked(Sheet::kSourcePage, "ctl513", false);
  w.Next();
  // Only the append, exclude and donor pages have a ctl544 box; for the others findChild gives
  // null and nothing is picked. Filling the box matters because Next stays disabled while it is
  // empty, and the tests below count on /lists/second.txt being the file chosen here.
  if (auto* edit = w.page(w.current())->findChild<QLineEdit*>(QStringLiteral("ctl544"))) {
    if (edit->text().isEmpty()) w.Browse(QStringLiteral("/lists/second.txt"));
  }
}

// The lookup result is used without a null check, so the name must belong to a QLineEdit on that
// page. A combo box or a label under the same name is not found by this type.
QString Text(WizardDriver& w, int page, const char* name) {
  return w.Control<QLineEdit>(page, name)->text();
}

// Looking the control up as a plain QWidget lets one helper serve text boxes, buttons and radio
// buttons alike. isEnabled also gives false when a parent is disabled, so it tells whether the
// user could really operate the control.
bool Enabled(WizardDriver& w, int page, const char* name) {
  return w.Control<QWidget>(page, name)->isEnabled();
}

}  // namespace

// QtTest runs each private slot as one test. The desktop hooks are one shared object: a new
// WizardDriver points them at itself and the destructor clears them, so with several drivers alive
// only the one built last answers choosers and records messages. Finish browsing with one driver
// before building the next, and don't browse with an outer one after an inner one is gone.
class WizardPagesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each block builds its own driver on an empty store. Leaving a page writes its values, so a
  // shared wizard would show stored values in the later blocks instead of the page defaults.
  void DefaultsOnAnEmptyStore() {
    {
      WizardDriver w;
      w.Show();
      w.Next();
      QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl500"));
      w.Next();
      QVERIFY(w.IsChecked(Sheet::kSourcePage, "ctl513"));
      QVERIFY(w.BoxText(Sheet::kSourcePage).isEmpty());
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 6);
      const int p = Sheet::kCorrectPage;
      // The control name doubles as the QVERIFY2 message, so a failure says which of the boxes was
      // wrong; a bare QVERIFY in a loop would not.
      for (const char* on : {"ctl553", "ctl512", "ctl548", "ctl545", "ctl533"}) {
        QVERIFY2(w.IsChecked(p, on), on);
      }
      QVERIFY(!w.IsChecked(p, "ctl558"));
      QVERIFY(!w.IsChecked(p, "ctl559"));
      // The two text boxes show both sides of the enabling rule: ctl549 follows ctl512, which is
      // ticked by default, and ctl525 follows ctl558, which is not.
      QCOMPARE(Text(w, p, "ctl549"), QStringLiteral("info"));
      QVERIFY(Enabled(w, p, "ctl549"));
      QVERIFY(Text(w, p, "ctl525").isEmpty());
      QVERIFY(!Enabled(w, p, "ctl525"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 7);
      const int p = Sheet::kFilterPage;
      for (const char* off : {"ctl534", "ctl536", "ctl514", "ctl571", "ctl532"}) {
        QVERIFY2(!w.IsChecked(p, off), off);
      }
      for (const char* on : {"ctl522", "ctl551", "ctl545", "ctl543"}) {
        QVERIFY2(w.IsChecked(p, on), on);
      }
      // The pattern boxes show their example texts even while disabled, because ctl534 and ctl536
      // start cleared. The text must be there already, since it is also what gets stored when the
      // user leaves the box alone.
      QCOMPARE(Text(w, p, "ctl535"), QStringLiteral("SPAM, REMOVE"));
      QCOMPARE(Text(w, p, "ctl537"), QStringLiteral(".*com$"));
      QVERIFY(!Enabled(w, p, "ctl535"));
      QVERIFY(!Enabled(w, p, "ctl537"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 8);
      QVERIFY(w.IsChecked(Sheet::kSortPage, "ctl565"));
      QVERIFY(!w.IsChecked(Sheet::kSortPage, "ctl560"));
      QVERIFY(w.IsChecked(Sheet::kSortPage, "ctl557"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 1);
      const int p = Sheet::kSplitPage;
      QCOMPARE(w.Control<QComboBox>(p, "ctl530")->currentIndex(), 0);
      QCOMPARE(w.Control<QComboBox>(p, "ctl527")->currentIndex(), 0);
      QCOMPARE(Text(w, p, "ctl526"), QStringLiteral("250"));
      QVERIFY(Enabled(w, p, "ctl526"));
      // Nothing is stored for the folder, so the page derives it from the source:
      // /lists/source.txt, picked by GoToOptionPage, gives /lists.
      QCOMPARE(Text(w, p, "ctl538"), QStringLiteral("/lists"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 2);
      QVERIFY(w.IsChecked(Sheet::kMergePage, "ctl510"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 4);
      QVERIFY(w.IsChecked(Sheet::kDonorPage, "ctl516"));
      // This Next is accepted because the helper has already filled the donor box; an empty box
      // would leave the button disabled and the finish page checks below would fail.
      w.Next();
      QVERIFY(w.IsChecked(Sheet::kFinishPage, "ctl515"));
      QVERIFY(!w.IsChecked(Sheet::kFinishPage, "ctl541"));
    }
  }

  // The texts of the lists come from the string table.
  void SplitListsHoldTheirTexts() {
    // The counts matter beyond the texts: the list index is what is stored as SplitCriterion and
    // NameAdd, so inserting or reordering entries would change the meaning of values already in a
    // store.
    WizardDriver w;
    GoToOptionPage(w, 1);
    auto* criteria = w.Control<QComboBox>(Sheet::kSplitPage, "ctl530");
    auto* naming = w.Control<QComboBox>(Sheet::kSplitPage, "ctl527");
    QCOMPARE(criteria->count(), 5);
    QCOMPARE(naming->count(), 4);
    QCOMPARE(criteria->itemText(4), QStringLiteral("when the mailbox name is changed"));
    QCOMPARE(naming->itemText(0), QStringLiteral("the number of output file (.001, .002, etc.)"));
  }

  // The source page writes nothing when left with Back. The test goes back to the action page,
  // checks the store, then goes forward twice to see that the choice survived in the page and is
  // written then.
  void SourceWritesOnNextOnly() {
    WizardDriver w;
    w.Show();
    w.GoToSource(0, QStringLiteral("/lists/new.txt"));
    w.SetChecked(Sheet::kSourcePage, "ctl513", false);
    w.Back();
    // Read is used rather than GetInt or GetString because it tells a missing key from a stored
    // one. A getter with a fallback would hide whether the page had written its default.
    QVERIFY(!w.store().Read("", "Source"));
    QVERIFY(!w.store().Read("", "AnotherDest"));
    // The page keeps the choice and writes it on its next Next.
    w.Next();
    QCOMPARE(w.BoxText(Sheet::kSourcePage), QStringLiteral("/lists/new.txt"));
    w.Next();
    QCOMPARE(w.settings().GetString("Source"), U16("/lists/new.txt"));
    // The fallback of -1 is a value the page does not write, so a stored 0 can be told from a
    // missing key. The same trick is used in the other GetInt checks of this test class.
    QCOMPARE(w.settings().GetInt("AnotherDest", -1), 0);
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
  }

  // Pages that write on Back: the file pages (other than source), the
  // option pages (other than split), the finish page.
  void PagesWriteOnBack() {
    {
      WizardDriver w;
      GoToOptionPage(w, 2);
      // This replaces the /lists/second.txt that GoToOptionPage picked, so the check on FileAdd
      // proves that the latest pick is stored and not the first one.
      w.Browse(QStringLiteral("/lists/append.txt"));
      w.SetChecked(Sheet::kMergePage, "ctl511", true);
      w.Back();
      // The radio choice is stored as a number: ctl510 is checked by default, and picking ctl511
      // instead gives ConcatType 2.
      QCOMPARE(w.settings().GetInt("ConcatType", -1), 2);
      QCOMPARE(w.settings().GetString("FileAdd"), U16("/lists/append.txt"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 4);
      w.SetChecked(Sheet::kDonorPage, "ctl518", true);
      w.Back();
      QCOMPARE(w.settings().GetInt("ChangeType", -1), 2);
      QCOMPARE(w.settings().GetString("Donor"), U16("/lists/second.txt"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 3);
      w.Back();
      QCOMPARE(w.settings().GetString("Exclude"), U16("/lists/second.txt"));
    }
    {
      WizardDriver w;
      w.Show();
      w.GoToSource(3);
      // GoToOptionPage can't be used here because it clears the destination box. On an empty store
      // that box is ticked, so this Next leads to the destination page.
      w.Next();
      QCOMPARE(w.current(), int(Sheet::kDestinationPage));
      w.Browse(QStringLiteral("/lists/out.txt"));
      w.Back();
      QCOMPARE(w.settings().GetString("Destination"), U16("/lists/out.txt"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 6);
      w.SetChecked(Sheet::kCorrectPage, "ctl558", true);
      w.Control<QLineEdit>(Sheet::kCorrectPage, "ctl525")->setText(QStringLiteral("NOSPAM"));
      w.Control<QLineEdit>(Sheet::kCorrectPage, "ctl549")->clear();
      w.SetChecked(Sheet::kCorrectPage, "ctl553", false);
      w.Back();
      QCOMPARE(w.settings().GetInt("RemoveCustom", -1), 1);
      QCOMPARE(w.settings().GetString("Custom"), U16("NOSPAM"));
      QCOMPARE(w.settings().GetInt("RemoveSubject", -1), 0);
      // KnownDomains was not touched in this block, yet it is stored: the page writes its
      // untouched controls as well, with the default they show.
      QCOMPARE(w.settings().GetInt("KnownDomains", -1), 1);
      // A cleared mailbox is stored empty and shown empty next time.
      QVERIFY(w.store().Read("", "Mailbox").has_value());
      // The fallback here is the page's own default text. If the cleared box were not stored, or
      // an empty value were treated as missing, this would return "info" and fail.
      QVERIFY(w.settings().GetString("Mailbox", u"info").empty());
    }
    {
      // The opt-in repairs; the DNS values the page has no control for stay
      // as the filter page left them.
      WizardDriver w(SettingMap{{{"", "DnsParallel"}, std::int32_t{8}},
                                {{"", "DnsServer"}, std::u16string(u"127.0.0.1:5353")}});
      GoToOptionPage(w, 6);
      w.SetChecked(Sheet::kCorrectPage, "ctl580", true);
      w.SetChecked(Sheet::kCorrectPage, "ctl581", true);
      w.SetChecked(Sheet::kCorrectPage, "ctl583", true);
      w.Back();
      QCOMPARE(w.settings().GetInt("Deobfuscate", -1), 1);
      QCOMPARE(w.settings().GetInt("FixDomainTypos", -1), 1);
      QCOMPARE(w.settings().GetInt("TypoMailCheck", -1), 1);
      QCOMPARE(w.settings().GetInt("DnsParallel", -1), 8);
      QCOMPARE(w.settings().GetString("DnsServer"), U16("127.0.0.1:5353"));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 8);
      w.SetChecked(Sheet::kSortPage, "ctl567", true);
      w.SetChecked(Sheet::kSortPage, "ctl560", true);
      w.Back();
      // ctl567 is stored as SortType 4. SortRemoveDupes comes out as 1 although the test does not
      // touch it, because ctl557 is ticked by default.
      QCOMPARE(w.settings().GetInt("SortType", -1), 4);
      QCOMPARE(w.settings().GetInt("SortReverse", -1), 1);
      QCOMPARE(w.settings().GetInt("SortRemoveDupes", -1), 1);
    }
    {
      WizardDriver w;
      w.Show();
      // Action 5 has no option page and the destination box is cleared, so the walk goes welcome,
      // action, source, finish, and the Back below leaves the finish page for the source page.
      w.WalkToFinish(5, false);
      w.SetChecked(Sheet::kFinishPage, "ctl515", false);
      w.SetChecked(Sheet::kFinishPage, "ctl541", true);
      w.Back();
      QCOMPARE(w.settings().GetInt("BackToFirst", -1), 0);
      QCOMPARE(w.settings().GetInt("EnableLog", -1), 1);
    }
  }

  void ActionPageInternationalBox() {
    {
      // Off on an empty store; ticked, it is stored when Next leaves the page
      // and shown again on the way back.
      WizardDriver w;
      w.Show();
      w.Next();
      QCOMPARE(w.current(), int(Sheet::kActionPage));
      QVERIFY(!w.IsChecked(Sheet::kActionPage, "ctl590"));
      w.SetChecked(Sheet::kActionPage, "ctl590", true);
      w.Next();
      QCOMPARE(w.settings().GetInt("IntlAddresses", -1), 1);
      w.Back();
      QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl590"));
      // Cleared, it is stored when Back leaves the page.
      w.SetChecked(Sheet::kActionPage, "ctl590", false);
      // Both directions write this box: the Next above stored 1, and this Back must replace it
      // with 0. A page that wrote only on Next would still show 1 here.
      w.Back();
      QCOMPARE(w.settings().GetInt("IntlAddresses", -1), 0);
    }
    {
      WizardDriver w({{{"", "IntlAddresses"}, SettingValue(1)}});
      w.Show();
      w.Next();
      QVERIFY(w.IsChecked(Sheet::kActionPage, "ctl590"));
    }
  }

  // The test changes some controls and leaves others alone, then checks the whole set of values
  // after one Next. That catches both a control wired to the wrong setting and one that is left
  // out when untouched.
  void FilterWritesEverythingOnNext() {
    WizardDriver w;
    GoToOptionPage(w, 7);
    const int p = Sheet::kFilterPage;
    w.SetChecked(p, "ctl534", true);
    QVERIFY(Enabled(w, p, "ctl535"));
    w.Control<QLineEdit>(p, "ctl535")->setText(QStringLiteral("*spam*"));
    w.SetChecked(p, "ctl524", true);
    // The two radio groups sit on one page but must not exclude each other. After ctl524 and then
    // ctl550 are picked, Contain is 2 and NContain is 0; a single group would have dropped the
    // first pick.
    w.SetChecked(p, "ctl550", true);
    w.SetChecked(p, "ctl514", true);
    w.SetChecked(p, "ctl532", true);
    w.SetChecked(p, "ctl571", true);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    AppSettings s = w.settings();
    QCOMPARE(s.GetInt("DelNoMail", -1), 1);
    QCOMPARE(s.GetInt("DelContain", -1), 1);
    QCOMPARE(s.GetString("ContainS"), U16("*spam*"));
    QCOMPARE(s.GetInt("Contain", -1), 2);
    QCOMPARE(s.GetInt("DelNContain", -1), 0);
    // A disabled pattern box keeps its text and writes it unchanged.
    QCOMPARE(s.GetString("NContainS"), U16(".*com$"));
    QCOMPARE(s.GetInt("NContain", -1), 0);
    QCOMPARE(s.GetInt("ApplyEmail", -1), 1);
    QCOMPARE(s.GetInt("DelDigits", -1), 1);
    QCOMPARE(s.GetInt("FirstLevel", -1), 1);
    QCOMPARE(s.GetInt("DelInvalid", -1), 1);
  }

  // The text boxes follow their check boxes; the radio groups stay enabled.
  void EnablingRules() {
    // Three wizards are alive at once in this test. Each is brought to its page before the next is
    // built, because its browsing relies on the hooks pointing at it.
    WizardDriver c;
    GoToOptionPage(c, 6);
    c.SetChecked(Sheet::kCorrectPage, "ctl512", false);
    c.SetChecked(Sheet::kCorrectPage, "ctl558", true);
    QVERIFY(!Enabled(c, Sheet::kCorrectPage, "ctl549"));
    QVERIFY(Enabled(c, Sheet::kCorrectPage, "ctl525"));
    // Disabling a box must not clear it: the text is back when the user ticks the option again.
    QCOMPARE(Text(c, Sheet::kCorrectPage, "ctl549"), QStringLiteral("info"));
    // The DNS confirmation follows the typo correction, its dialog button both.
    QVERIFY(!Enabled(c, Sheet::kCorrectPage, "ctl583"));
    // The chain is walked one step at a time. With ctl581 clear, both ctl583 and ctl584 are off;
    // ticking ctl581 frees ctl583 only; ticking ctl583 as well frees ctl584. Checking after each
    // step proves that the button needs both boxes and not just the last one.
    QVERIFY(!Enabled(c, Sheet::kCorrectPage, "ctl584"));
    c.SetChecked(Sheet::kCorrectPage, "ctl581", true);
    QVERIFY(Enabled(c, Sheet::kCorrectPage, "ctl583"));
    QVERIFY(!Enabled(c, Sheet::kCorrectPage, "ctl584"));
    c.SetChecked(Sheet::kCorrectPage, "ctl583", true);
    QVERIFY(Enabled(c, Sheet::kCorrectPage, "ctl584"));

    WizardDriver f;
    GoToOptionPage(f, 7);
    f.SetChecked(Sheet::kFilterPage, "ctl536", true);
    QVERIFY(Enabled(f, Sheet::kFilterPage, "ctl537"));
    QVERIFY(!Enabled(f, Sheet::kFilterPage, "ctl535"));
    // ctl534 is still cleared here and only ctl536 is ticked, so the loop covers one group whose
    // option is on and one whose option is off.
    for (const char* radio : {"ctl522", "ctl523", "ctl524", "ctl550", "ctl551", "ctl552"}) {
      QVERIFY2(Enabled(f, Sheet::kFilterPage, radio), radio);
    }

    // Stored states set the boxes at the first display.
    WizardDriver stored(SettingMap{{{"", "AddMailbox"}, 0}, {{"", "RemoveCustom"}, 1}});
    GoToOptionPage(stored, 6);
    QVERIFY(!Enabled(stored, Sheet::kCorrectPage, "ctl549"));
    QVERIFY(Enabled(stored, Sheet::kCorrectPage, "ctl525"));
  }

  // FirstLevel and DelInvalid are one value each for the correction and
  // filter pages: what one page leaves, the other shows in the next wizard.
  void SharedFirstLevelAndDelInvalid() {
    // The delete box has a different control on each page, ctl543 on the filter page and ctl533 on
    // the correction page, so each case carries both names. The FirstLevel box is ctl545 on both
    // pages and needs no field.
    struct Case {
      int from_op, from_page;
      const char* from_delete;
      int to_op, to_page;
      const char* to_delete;
    };
    const std::vector<Case> cases = {
        {7, Sheet::kFilterPage, "ctl543", 6, Sheet::kCorrectPage, "ctl533"},
        {6, Sheet::kCorrectPage, "ctl533", 7, Sheet::kFilterPage, "ctl543"},
    };
    for (const Case& c : cases) {
      for (bool state : {false, true}) {
        // The store starts with the opposite of the state to be set, so each pass makes a real
        // change. With state false, both values start at 1, the page shows the boxes ticked, the
        // test clears them, and the second wizard must show them cleared.
        SettingMap values = {{{"", "FirstLevel"}, std::int32_t{!state}},
                             {{"", "DelInvalid"}, std::int32_t{!state}}};
        SettingMap after;
        {
          // The inner scope ends the first wizard before the second is built, so its destructor
          // can't clear the hooks under the new one. The settings are copied out to `after` first,
          // because the store belongs to the driver and goes with it.
          WizardDriver w(values);
          GoToOptionPage(w, c.from_op);
          QCOMPARE(w.current(), c.from_page);
          QCOMPARE(w.IsChecked(c.from_page, "ctl545"), !state);
          w.SetChecked(c.from_page, "ctl545", state);
          w.SetChecked(c.from_page, c.from_delete, state);
          w.Next();
          w.Finish();
          after = w.store().ReadAll();
        }
        WizardDriver next(after, Sheet::kActionPage);
        next.Show();
        next.SetChecked(Sheet::kActionPage, WizardDriver::ActionControl(c.to_op).c_str(), true);
        // Two Nexts are enough: the first wizard left a Source, so the source box is filled at
        // once, and AnotherDest 0, so no destination page comes between.
        next.Next();
        next.Next();
        QCOMPARE(next.current(), c.to_page);
        QCOMPARE(next.IsChecked(c.to_page, "ctl545"), state);
        QCOMPARE(next.IsChecked(c.to_page, c.to_delete), state);
      }
    }
  }

  void SplitParameterBox() {
    WizardDriver w(SettingMap{{{"", "SplitParam"}, 777}, {{"", "SplitCriterion"}, 3}});
    GoToOptionPage(w, 1);
    const int p = Sheet::kSplitPage;
    auto* criterion = w.Control<QComboBox>(p, "ctl530");
    auto* parameter = w.Control<QLineEdit>(p, "ctl526");
    QCOMPARE(criterion->currentIndex(), 3);
    QVERIFY(!parameter->isEnabled());

    struct Case {
      int criterion;
      bool enabled;
    };
    // Criteria 0 and 1 take a parameter, the others do not. The order switches the box on and off
    // in turn, which shows that 777 survives the spells in which it is disabled. The last case
    // must leave the box enabled, as the typing below needs it.
    for (const Case& c : std::vector<Case>{{2, false}, {1, true}, {4, false}, {0, true}}) {
      criterion->setCurrentIndex(c.criterion);
      QCOMPARE(parameter->isEnabled(), c.enabled);
      if (c.enabled) QCOMPARE(parameter->text(), QStringLiteral("777"));
    }

    // Digits only.
    QVERIFY(parameter->validator() != nullptr);
    // The validator drops the x and the minus sign and lets the 1 through, so 777 becomes 7771.
    // Typed keys are needed for this, because setText does not go through the validator.
    QTest::keyClicks(parameter, QStringLiteral("x-1"));
    QCOMPARE(parameter->text(), QStringLiteral("7771"));

    // A box without a number keeps the last accepted parameter; the lists
    // are still taken.
    parameter->setText(QStringLiteral("1200"));
    // The number is taken when the criterion changes, so the index must differ from the current
    // one. The loop above ended on 0; setting 0 again would emit no change, and 1200 would not be
    // taken before the box is cleared.
    criterion->setCurrentIndex(1);  // takes 1200
    w.Control<QComboBox>(p, "ctl527")->setCurrentIndex(3);
    parameter->clear();
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    // The box was empty at Next, so the stored number is the 1200 taken earlier, while the two
    // lists are stored as they stood at that moment.
    QCOMPARE(w.settings().GetInt("SplitParam", -1), 1200);
    QCOMPARE(w.settings().GetInt("SplitCriterion", -1), 1);
    QCOMPARE(w.settings().GetInt("NameAdd", -1), 3);
    QCOMPARE(w.settings().GetString("DestinationDir"), U16("/lists"));
  }

  void SplitWritesOnNextOnly() {
    WizardDriver w;
    GoToOptionPage(w, 1);
    w.Control<QComboBox>(Sheet::kSplitPage, "ctl530")->setCurrentIndex(2);
    w.Back();
    for (const char* name : {"SplitCriterion", "SplitParam", "NameAdd", "DestinationDir"}) {
      QVERIFY2(!w.store().Read("", name), name);
    }
    // After Back the wizard is on the source page, and this Next returns to the split page. The
    // criterion is still 2 although nothing was stored for it, so the choice lives in the control
    // until Next writes it.
    w.Next();
    QCOMPARE(w.Control<QComboBox>(Sheet::kSplitPage, "ctl530")->currentIndex(), 2);
    w.Next();
    QCOMPARE(w.settings().GetInt("SplitCriterion", -1), 2);
  }

  // A size or a count of 0 is refused on the page, with the reason shown;
  // the other criteria take no parameter and are not refused. The page shows
  // how the output files are named.
  void SplitRefusesAZeroParameterAndShowsTheNames() {
    WizardDriver w;
    GoToOptionPage(w, 1);
    const int p = Sheet::kSplitPage;
    auto* criterion = w.Control<QComboBox>(p, "ctl530");
    auto* parameter = w.Control<QLineEdit>(p, "ctl526");
    auto* error = w.Control<QLabel>(p, "paramError");
    auto* names = w.Control<QLabel>(p, "namingExample");
    // The example is built from the source file's name without its extension: /lists/source.txt
    // gives source-000 and source-001. It must follow the naming list as soon as the selection
    // changes, without leaving the page.
    QCOMPARE(names->text(),
             QStringLiteral("The output files are named source-000, source-001, ..."));
    w.Control<QComboBox>(p, "ctl527")->setCurrentIndex(1);
    QCOMPARE(names->text(),
             QStringLiteral("The output files are named source-com, source-org, ..."));
    w.Control<QComboBox>(p, "ctl527")->setCurrentIndex(0);

    struct Case {
      int criterion;
      const char* parameter;
      bool refused;
    };
    // "00" shows that the number is judged and not the text. With criterion 2 the same "0" passes,
    // because that criterion takes no parameter; refusing it would block the user over a box they
    // can't edit.
    for (const Case& c : std::vector<Case>{
             {0, "0", true}, {1, "0", true}, {0, "00", true}, {2, "0", false}, {1, "1", false}}) {
      WizardDriver v;
      GoToOptionPage(v, 1);
      v.Control<QComboBox>(p, "ctl530")->setCurrentIndex(c.criterion);
      v.Control<QLineEdit>(p, "ctl526")->setText(QString::fromLatin1(c.parameter));
      v.Next();
      QCOMPARE(v.current(), c.refused ? p : int(Sheet::kFinishPage));
      // isHidden gives the label's own state. isVisible would be false on the finish page anyway,
      // since the split page is not shown then, and could not prove that the message had been
      // withdrawn.
      QCOMPARE(!v.Control<QLabel>(p, "paramError")->isHidden(), c.refused);
      // A refused Next must also leave the store alone: SplitParam is missing exactly in the
      // refused cases.
      QCOMPARE(!v.store().Read("", "SplitParam"), c.refused);
      if (c.refused) {
        QCOMPARE(
            v.Control<QLabel>(p, "paramError")->text(),
            QStringLiteral("The size or the number of emails of an output file must be 1 or more"));
      }
    }
    // Mended, the page goes on and the message goes away.
    criterion->setCurrentIndex(1);
    // The drivers built in the loop took over the desktop hooks and cleared them when they ended.
    // From here on `w` may be used only through its controls and buttons, not through a file
    // chooser.
    parameter->setText(QStringLiteral("0"));
    w.Next();
    QCOMPARE(w.current(), p);
    parameter->setText(QStringLiteral("5"));
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    QVERIFY(error->isHidden());
    QCOMPARE(w.settings().GetInt("SplitParam", -1), 5);
  }

  // A stored folder stays whatever the source; an empty one becomes the
  // folder of the source. The folder chooser starts at the box's text.
  void SplitFolder() {
    TempDir dir;
    // The folder has to exist on disk: the chooser starts at the box's path only if that folder is
    // there, and would otherwise start at its parent, which the check on last_start_ would catch.
    std::filesystem::create_directory(dir / "out");
    const QString out = QString::fromStdString((dir / "out").string());
    WizardDriver w(SettingMap{{{"", "DestinationDir"}, out.toStdU16String()}});
    GoToOptionPage(w, 1);
    QCOMPARE(Text(w, Sheet::kSplitPage, "ctl538"), out);
    w.Browse(QStringLiteral("/elsewhere"), "ctl538");
    QCOMPARE(w.last_start_, out);
    QCOMPARE(Text(w, Sheet::kSplitPage, "ctl538"), QStringLiteral("/elsewhere"));

    struct Case {
      const char16_t* path;
      const char16_t* folder;
    };
    for (const Case& c : std::vector<Case>{{u"/data/lists/a.txt", u"/data/lists"},
                                           {u"/a.txt", u"/"},
                                           {u"/data//a.txt", u"/data"},
                                           {u"//a.txt", u"/"},
                                           {u"a.txt", u""},
                                           {u"", u""}}) {
      QCOMPARE(ToQString(FolderOfPath(c.path)), ToQString(c.folder));
    }
  }

  void FileBoxUsesTheListFilter() {
    QCOMPARE(QtFileFilter(LoadText(178)),
             QStringLiteral("Text file (*.txt);;List file (*.lst);;All files (*)"));
    // The text is read as pairs of description and patterns divided by bars. Semicolons between
    // patterns become spaces, and a last description without patterns, here "Odd", is left out.
    QCOMPARE(QtFileFilter(u"Lists|*.txt;*.lst|Odd"), QStringLiteral("Lists (*.txt *.lst)"));
    QCOMPARE(QtFileFilter(u""), QString());

    TempDir dir;
    // old.txt is not created. For a file box it is enough that the folder exists for the dialog to
    // start at the full path, which is what the check on last_start_ expects.
    const QString old = QString::fromStdString((dir / "old.txt").string());
    WizardDriver w(SettingMap{{{"", "Source"}, old.toStdU16String()}});
    w.Show();
    w.Next();
    w.Next();
    w.Browse(QStringLiteral("/lists/new.txt"));
    QCOMPARE(w.last_filter_, QtFileFilter(LoadText(178)));
    QCOMPARE(w.last_start_, old);
    QVERIFY(!w.Control<QLineEdit>(Sheet::kSourcePage, "ctl544")->isReadOnly());
  }

  // The dialogs open where the box's path is, else in the user's home
  // folder; never in the process's working folder.
  void FileDialogsStartAtTheBoxPathElseHome() {
    TempDir dir;
    std::filesystem::create_directory(dir / "home");
    std::filesystem::create_directory(dir / "lists");
    ScopedEnv home("HOME", (dir / "home").string());
    const QString home_path = QString::fromStdString((dir / "home").string());
    const QString lists = QString::fromStdString((dir / "lists").string());
    struct Case {
      QString text;
      CFileBox::Mode mode;
      QString start;
    };
    // For the file modes only the folder must exist, so a.txt and new.txt are kept although
    // neither was created. A missing folder in folder mode falls back to its existing parent:
    // lists/gone gives lists. A path whose folder is missing, a relative path and an empty box all
    // give the home folder.
    const std::vector<Case> cases = {
        {QString(), CFileBox::Mode::kFile, home_path},
        {QString(), CFileBox::Mode::kSaveFile, home_path},
        {QString(), CFileBox::Mode::kFolder, home_path},
        {lists + QStringLiteral("/a.txt"), CFileBox::Mode::kFile, lists + QStringLiteral("/a.txt")},
        {lists + QStringLiteral("/new.txt"), CFileBox::Mode::kSaveFile,
         lists + QStringLiteral("/new.txt")},
        {lists, CFileBox::Mode::kFolder, lists},
        {lists + QStringLiteral("/gone"), CFileBox::Mode::kFolder, lists},
        {QStringLiteral("/no/such/folder/a.txt"), CFileBox::Mode::kFile, home_path},
        {QStringLiteral("relative.txt"), CFileBox::Mode::kFile, home_path},
    };
    for (const Case& c : cases) {
      QCOMPARE(CFileBox::DialogStart(c.text, c.mode), c.start);
    }
    {
      // Without HOME: the user's home from the password database, never "/".
      const passwd* user = ::getpwuid(::geteuid());
      QVERIFY(user != nullptr && user->pw_dir != nullptr);
      // HOME is set to an empty text here, which must count as not set. The block limits this to
      // the one check; the page test below needs the temporary home in place again.
      ScopedEnv no_home("HOME", "");
      QCOMPARE(CFileBox::DialogStart(QString(), CFileBox::Mode::kFile),
               QDir::cleanPath(QString::fromLocal8Bit(user->pw_dir)));
    }

    // Through a page: an empty source box opens the dialog at home.
    WizardDriver w;
    w.Show();
    w.Next();
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kSourcePage));
    // An empty answer acts like a cancelled chooser: the box stays as it is, but the start folder
    // has been recorded by then, and that is all this check needs.
    w.Browse(QString());
    QCOMPARE(w.last_start_, home_path);
  }

  // A path can be typed into a box; a typed list that does not exist is
  // refused at Next with a message naming it, and one that exists goes on.
  void TypedPathsAreCheckedAtNext() {
    // Real files are needed here, unlike in most of the tests, because typed paths are looked up
    // on disk. The names given by Browse elsewhere, such as /lists/source.txt, pass Next without
    // such a file being made.
    TempDir dir;
    WriteBytes(dir / "list.txt", "a@x.org\n");
    std::filesystem::create_directory(dir / "folder");
    const QString list = QString::fromStdString((dir / "list.txt").string());
    const QString missing = QString::fromStdString((dir / "missing.txt").string());
    const QString folder = QString::fromStdString((dir / "folder").string());
    struct Case {
      int op_type;
      int page;  // the page whose box is typed into
    };
    for (const Case& c : std::vector<Case>{{0, Sheet::kSourcePage},
                                           {3, Sheet::kExcludePage},
                                           {4, Sheet::kDonorPage},
                                           {2, Sheet::kMergePage}}) {
      WizardDriver w;
      w.Show();
      w.GoToSource(c.op_type, list);
      w.SetChecked(Sheet::kSourcePage, "ctl513", false);
      if (c.page != Sheet::kSourcePage) w.Next();
      QCOMPARE(w.current(), c.page);
      auto* edit = w.Control<QLineEdit>(c.page, "ctl544");
      QVERIFY(!edit->isReadOnly());
      // The folder is the second bad input because it does exist: a check for mere existence would
      // accept it as a list.
      for (const QString& bad : {missing, folder}) {
        edit->clear();
        // The path goes in by key presses, as a user would enter it, so that the box sees it as
        // typed text and not as a file picked by the browse button.
        QTest::keyClicks(edit, bad);
        // The button depends only on the box not being empty. The file is checked when Next is
        // pressed, which is why the page must then stay and explain itself with a message.
        QVERIFY(w.Button(QWizard::NextButton)->isEnabled());
        // Messages add up over the life of the driver, so they are cleared before each attempt;
        // the check for exactly one message then holds for the second bad path too.
        w.messages_.clear();
        w.Next();
        QCOMPARE(w.current(), c.page);
        QCOMPARE(w.messages_.size(), std::size_t{1});
        QVERIFY2(w.messages_[0].contains(bad), qPrintable(w.messages_[0]));
      }
      edit->clear();
      QTest::keyClicks(edit, list);
      w.messages_.clear();
      w.Next();
      QVERIFY(w.current() != c.page);
      QVERIFY(w.messages_.empty());
    }

    // The destination is a file to be made: a new name typed there is fine.
    WizardDriver w;
    w.Show();
    w.GoToSource(5, list);
    w.SetChecked(Sheet::kSourcePage, "ctl513", true);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kDestinationPage));
    auto* edit = w.Control<QLineEdit>(Sheet::kDestinationPage, "ctl544");
    // The same missing path that was refused in the loop above is accepted here, without a
    // message, and is stored as typed.
    QTest::keyClicks(edit, missing);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kFinishPage));
    QVERIFY(w.messages_.empty());
    QCOMPARE(w.settings().GetString("Destination"), missing.toStdU16String());
  }

  void WelcomePage() {
    WizardDriver w;
    w.Show();
    const int p = Sheet::kIntroPage;
    const QString version = w.Control<QLabel>(p, "ctl573")->text();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^4\\.4\\.426 \\(\\S+\\)$")).match(version).hasMatch(),
        qPrintable(version));
    if (QSysInfo::buildCpuArchitecture() == QStringLiteral("x86_64")) {
      QCOMPARE(version, QStringLiteral("4.4.426 (x64)"));
    }
    QVERIFY(w.Control<QLabel>(p, "ctl579")
                ->text()
                .contains(QString::number(QDate::currentDate().year())));
    QVERIFY(!w.Control<QComboBox>(p, "ctl520")->isVisible());

    for (int page : {int(Sheet::kIntroPage), int(Sheet::kFinishPage)}) {
      // The walk has to start at the welcome page, so it is made only after that page has been
      // checked. The fonts and titles can be read from a page that is no longer shown, as the link
      // check after the loop does with the welcome page.
      if (page == Sheet::kFinishPage) w.WalkToFinish(0, false);
      const QFont font = w.Control<QLabel>(page, "ctl572")->font();
      QVERIFY(font.bold());
      QCOMPARE(font.pointSize(), 12);
      QVERIFY(w.page(page)->title().isEmpty() && w.page(page)->subTitle().isEmpty());
    }
    QCOMPARE(w.page(Sheet::kSortPage)->title(), QStringLiteral("Sorting"));
    QCOMPARE(w.page(Sheet::kSortPage)->subTitle(),
             QStringLiteral("Sort and organize mailing list"));

    // The signal is emitted directly, so the test does not depend on where the link lies inside
    // the label. The address goes to the open_url hook, which records it, and no browser starts.
    emit w.Control<QLabel>(p, "ctl570")->linkActivated(QStringLiteral("https://a.example/s"));
    QCOMPARE(w.opened_urls_.size(), std::size_t{1});
    QCOMPARE(w.opened_urls_[0], QUrl(QStringLiteral("https://a.example/s")));
  }

  void LanguageList() {
    WizardDriver w(SettingMap{{{"", "Language"}, 1031}});
    // The languages must be set before Show, because the welcome page is set up at its first
    // display. They are given with English first, but the list shows Deutsch first, so an index in
    // the list must not be used as an index into the given languages.
    w.sheet().SetLanguages({{1033, u"English"}, {1031, u"Deutsch"}, {1036, u"Fran\u00e7ais"}},
                           1031);
    w.Show();
    auto* list = w.Control<QComboBox>(Sheet::kIntroPage, "ctl520");
    QVERIFY(list->isVisible());
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->itemText(0), QStringLiteral("Deutsch"));
    QCOMPARE(list->itemText(1), QStringLiteral("English"));
    QCOMPARE(list->currentText(), QStringLiteral("Deutsch"));
    // Filling the list and selecting the current language must not count as a choice, or the
    // restart message would appear at each start.
    QVERIFY(w.messages_.empty());

    list->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test sends it itself. Index 2 then stores 1036.
    emit list->activated(2);
    QCOMPARE(w.settings().GetInt("Language", 0), 1036);
    QCOMPARE(w.messages_.size(), std::size_t{1});
    QCOMPARE(w.messages_[0], QStringLiteral("You must restart application to take effect"));

    WizardDriver one;
    one.sheet().SetLanguages({{1033, u"English"}}, 1033);
    one.Show();
    QVERIFY(!one.Control<QComboBox>(Sheet::kIntroPage, "ctl520")->isVisible());
  }

  void Updater() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("updater"));
    {
      // Missing: the first display says nothing; the button says that no
      // updater is installed, naming where it was looked for.
      WizardDriver w;
      // The path must be set before Show, since the silent check runs when the welcome page is
      // first shown.
      w.updater_path_ = path.toStdString();
      w.Show();
      QVERIFY(w.messages_.empty());
      w.Control<QPushButton>(Sheet::kIntroPage, "ctl577")->click();
      QVERIFY(w.started_.empty());
      QCOMPARE(w.messages_.size(), std::size_t{1});
      QVERIFY2(w.messages_[0].startsWith(QStringLiteral("No updater is installed")) &&
                   w.messages_[0].contains(path),
               qPrintable(w.messages_[0]));
    }
    // Opening for writing creates an empty file. That is enough, because start_detached is
    // replaced and nothing is run; the page only has to find the file.
    QFile(path).open(QIODevice::WriteOnly);
    {
      WizardDriver w;
      w.updater_path_ = path.toStdString();
      w.Show();
      w.Control<QPushButton>(Sheet::kIntroPage, "ctl577")->click();
      w.Next();
      w.Back();  // the page is initialised once
      // One silent start comes from the first display and one from the button. Leaving the page
      // and returning must add no third entry, so the whole list is compared and not just its
      // beginning.
      const std::vector<QString> expected = {path + QStringLiteral(" /silent"),
                                             path + QStringLiteral(" /checknow")};
      QCOMPARE(w.started_, expected);
      QVERIFY(w.messages_.empty());
    }
    {
      // Present but not startable: silent at the first display, the button
      // says so.
      WizardDriver w;
      w.updater_path_ = path.toStdString();
      w.start_succeeds_ = false;
      w.Show();
      QVERIFY(w.messages_.empty());
      w.Control<QPushButton>(Sheet::kIntroPage, "ctl577")->click();
      // Two starts fail in this block, the silent one at Show and the one from the button, but
      // only the second may say so; hence exactly one message.
      QCOMPARE(w.messages_.size(), std::size_t{1});
      QVERIFY2(w.messages_[0].contains(path), qPrintable(w.messages_[0]));
    }
  }

  // "Edit domains list" opens the user's copy of the list the engine reads,
  // made from the shipped default when missing.
  void DomainListButtons() {
    if (FindDataFile("domains.txt").empty() || FindDataFile("Zones.txt").empty()) {
      QSKIP("shipped domain lists not found");
    }
    TempDir home;
    // The user's data folder is moved into a temporary one, so the buttons create and open files
    // there and leave the real copies of whoever runs the tests alone.
    ScopedEnv env("XDG_DATA_HOME", home.path().string());
    const std::filesystem::path folder = home.path() / "Quillfen" / "Postlark";
    struct Case {
      int op, page;
      const char* button;
      const char* file;
    };
    for (const Case& c : std::vector<Case>{{6, Sheet::kCorrectPage, "ctl539", "domains.txt"},
                                           {6, Sheet::kCorrectPage, "ctl540", "Zones.txt"},
                                           {7, Sheet::kFilterPage, "ctl540", "Zones.txt"}}) {
      // Each case starts without a user's copy. Without this the third case would find the
      // Zones.txt made by the second, and would not show that the filter page's button creates it
      // too.
      std::filesystem::remove_all(folder);
      WizardDriver w;
      GoToOptionPage(w, c.op);
      w.Control<QPushButton>(c.page, c.button)->click();
      QCOMPARE(w.opened_urls_.size(), std::size_t{1});
      const std::filesystem::path expected = folder / c.file;
      QCOMPARE(w.opened_urls_[0], QUrl::fromLocalFile(QString::fromStdString(expected.string())));
      QVERIFY(std::filesystem::is_regular_file(expected));
    }
    // A user's copy is opened as it is.
    WriteBytes(folder / "domains.txt", "mine.example\n");
    WizardDriver w;
    GoToOptionPage(w, 6);
    w.Control<QPushButton>(Sheet::kCorrectPage, "ctl539")->click();
    // The button must not put the shipped default over an existing copy; otherwise the user's
    // edits would be lost at the next click.
    QCOMPARE(ReadBytes(folder / "domains.txt"), std::string("mine.example\n"));
  }

  // When the desktop cannot open a link, a help topic or a domain list (no
  // browser, no editor), a message names the address or the path, so that
  // the user can open it by hand.
  void FailedOpeningIsShownWithItsTarget() {
    TempDir home;
    ScopedEnv env("XDG_DATA_HOME", home.path().string());
    const QString list_path =
        QString::fromStdString((home.path() / "Quillfen" / "Postlark" / "domains.txt").string());
    {
      WizardDriver w;
      w.open_succeeds_ = false;
      w.Show();
      const QString link = QString::fromLatin1(kSupportAddress);
      emit w.Control<QLabel>(Sheet::kIntroPage, "ctl570")->linkActivated(link);
      QCOMPARE(w.messages_.size(), std::size_t{1});
      QVERIFY2(w.messages_[0].contains(link), qPrintable(w.messages_[0]));
    }
    {
      WizardDriver w;
      GoToOptionPage(w, 6);
      // Openings fail only from here on, after the wizard has reached its page, so the one message
      // counted below comes from the button.
      w.open_succeeds_ = false;
      w.Control<QPushButton>(Sheet::kCorrectPage, "ctl539")->click();
      QCOMPARE(w.messages_.size(), std::size_t{1});
      QVERIFY2(w.messages_[0].contains(list_path), qPrintable(w.messages_[0]));

      const std::u16string help = HelpTopicAddress(u"Wz06.htm");
      w.Button(QWizard::HelpButton)->click();
      // Without installed help there is no address to show, so the message is checked only when
      // one was found. It is then the second one, after the message about the domain list.
      if (!help.empty()) {
        QCOMPARE(w.messages_.size(), std::size_t{2});
        const QUrl url(ToQString(help));
        // A local help file is expected as a plain path and anything else as an address, so that
        // the user can paste it where it belongs.
        const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
        QVERIFY2(w.messages_[1].contains(shown), qPrintable(w.messages_[1]));
      }
    }
    // Opened: nothing is said.
    WizardDriver w;
    GoToOptionPage(w, 7);
    w.Control<QPushButton>(Sheet::kFilterPage, "ctl540")->click();
    QCOMPARE(w.opened_urls_.size(), std::size_t{1});
    QVERIFY(w.messages_.empty());
  }

  // The destination box chooses with the save dialog (a new name is
  // accepted, an existing file is replaced only after the dialog's own
  // question); the boxes of the lists a job reads keep the open dialog.
  void DestinationChoosesAFileToWrite() {
    WizardDriver w;
    w.Show();
    w.GoToSource(3);
    // The source pick in GoToSource sets the starting value "open". The later change to "save" and
    // back to "open" on the exclude page shows that the kind of dialog belongs to the box and not
    // to the wizard.
    QCOMPARE(w.last_chooser_, std::string("open"));
    w.SetChecked(Sheet::kSourcePage, "ctl513", true);
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kDestinationPage));
    w.Browse(QStringLiteral("/lists/new-result.txt"));
    QCOMPARE(w.last_chooser_, std::string("save"));
    QCOMPARE(w.last_filter_, QtFileFilter(LoadText(178)));
    QCOMPARE(w.BoxText(Sheet::kDestinationPage), QStringLiteral("/lists/new-result.txt"));
    QVERIFY(w.Button(QWizard::NextButton)->isEnabled());
    w.Next();
    QCOMPARE(w.current(), int(Sheet::kExcludePage));
    w.Browse(QStringLiteral("/lists/exclude.txt"));
    QCOMPARE(w.last_chooser_, std::string("open"));
  }

  // The real dialogs behind the two kinds of file box.
  void FileBoxDialogs() {
    // With the hooks cleared the box opens a real QFileDialog. No driver is built in this test, so
    // the offscreen warnings have to be quieted by hand.
    TestDesktopCallHooks() = DesktopCallHooks();
    QuietOffscreenWarnings();
    struct Case {
      CFileBox::Mode mode;
      QFileDialog::AcceptMode accept;
      QFileDialog::FileMode file_mode;
    };
    for (const Case& c :
         {Case{CFileBox::Mode::kSaveFile, QFileDialog::AcceptSave, QFileDialog::AnyFile},
          Case{CFileBox::Mode::kFile, QFileDialog::AcceptOpen, QFileDialog::ExistingFile}}) {
      CFileBox box(544, c.mode);
      box.SetFilter(QtFileFilter(LoadText(178)));
      box.show();
      bool seen = false;
      // The click below does not return until the modal dialog closes, so the inspection is queued
      // beforehand and runs in the dialog's own event loop. It must end with reject, or the click
      // would keep waiting.
      QTimer::singleShot(0, &box, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        seen = true;
        QCOMPARE(dialog->acceptMode(), c.accept);
        QCOMPARE(dialog->fileMode(), c.file_mode);
        // The option must stay off, because the save dialog's own question is what guards an
        // existing file from being replaced unasked.
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        dialog->reject();
      });
      box.browseButton()->click();
      // If no file dialog was active, the lambda returned early without checking anything; this
      // turns that silent return into a failure.
      QVERIFY(seen);
      QVERIFY(box.text().isEmpty());  // cancelled: unchanged
    }
  }

  // Re-running a split into the same folder appends to its files: the page
  // says so and says nothing of overwriting.
  void SplitPageSaysFilesAreAppendedTo() {
    WizardDriver w;
    GoToOptionPage(w, 1);
    QCOMPARE(w.current(), int(Sheet::kSplitPage));
    QVERIFY(w.Control<QLabel>(Sheet::kSplitPage, "ctl529")
                ->text()
                .contains(QStringLiteral("Existing files with the same names are appended to")));
    for (QWidget* widget : w.page(Sheet::kSplitPage)->findChildren<QWidget*>()) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
      if (auto* list = qobject_cast<QComboBox*>(widget)) {
        for (int i = 0; i < list->count(); ++i) text += list->itemText(i);
      }
      // The cut-off word matches overwrite, overwriting and overwritten alike, in upper or lower
      // case. Widgets without text leave the string empty and pass.
      QVERIFY2(!text.contains(QStringLiteral("overwrit"), Qt::CaseInsensitive), qPrintable(text));
    }
  }

  // A pattern box that holds its default selects it all when it takes the
  // focus, also by a mouse click: typing replaces the example.
  void FilterPatternDefaultIsReplacedByTyping() {
    WizardDriver w;
    GoToOptionPage(w, 7);
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    struct Case {
      const char* check;
      const char* box;
      const char* typed;
    };
    for (const Case& c : {Case{"ctl534", "ctl535", "casino"}, Case{"ctl536", "ctl537", "org$"}}) {
      w.Control<QAbstractButton>(Sheet::kFilterPage, c.check)->click();
      auto* box = w.Control<QLineEdit>(Sheet::kFilterPage, c.box);
      QVERIFY(box->isEnabled());
      // The click lands near the right edge, past the end of the text. Without the selection the
      // cursor would go there and typing would append, giving "SPAM, REMOVEcasino" instead of
      // "casino".
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
      QTRY_VERIFY(box->hasFocus());
      // Pending events run before the typing starts, so a selection made only after the mouse
      // click has been handled is in place by then.
      QTest::qWait(0);
      QTest::keyClicks(box, QString::fromLatin1(c.typed));
      QCOMPARE(box->text(), QString::fromLatin1(c.typed));
    }
    // A pattern of the user's own is edited where the click puts the cursor.
    auto* box = w.Control<QLineEdit>(Sheet::kFilterPage, "ctl535");
    // Focus is moved away first so that the click is again what brings it to the box. The box now
    // holds "casino", which is no default, so the click just sets the cursor at the end and the
    // typed text is appended.
    w.Control<QWidget>(Sheet::kFilterPage, "ctl514")->setFocus();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
    QTRY_VERIFY(box->hasFocus());
    QTest::qWait(0);
    QTest::keyClicks(box, QStringLiteral(", loan"));
    QCOMPARE(box->text(), QStringLiteral("casino, loan"));
  }

  // F1 and the Help button open the current page's topic in the help the
  // program runs with (nothing when there is no help).
  void HelpOpensThePageTopic() {
    WizardDriver w;
    GoToOptionPage(w, 8);
    QVERIFY(QTest::qWaitForWindowActive(&w.sheet()));
    const std::u16string address = HelpTopicAddress(u"Wz09.htm");
    std::vector<QUrl> expected;
    // The same address is expected twice, once for F1 and once for the button. Without help the
    // list stays empty, and the comparison then proves that neither of them opened anything.
    if (!address.empty()) expected = {QUrl(ToQString(address)), QUrl(ToQString(address))};
    QTest::keyClick(&w.sheet(), Qt::Key_F1);
    w.Button(QWizard::HelpButton)->click();
    QCOMPARE(w.opened_urls_, expected);
  }

  // Masacra picks the alternative watermark; only the exterior pages have
  // one, the interior pages show the header picture.
  void Pictures() {
    const std::filesystem::path normal = FindDataFile("pictures/watermark.png");
    const std::filesystem::path alternative = FindDataFile("pictures/watermark-alt.png");
    if (normal.empty() || alternative.empty()) QSKIP("pictures not found");
    for (int masacra : {0, 1}) {
      WizardDriver w(SettingMap{{{"", "Masacra"}, masacra}});
      // Both images are brought to ARGB32 because a pixmap may keep its pixels in another format
      // than the file, and the comparison should depend on the picture alone.
      const QImage expected =
          QImage(QString::fromStdString((masacra ? alternative : normal).string()))
              .convertToFormat(QImage::Format_ARGB32);
      for (int page : {int(Sheet::kIntroPage), int(Sheet::kFinishPage)}) {
        QCOMPARE(w.page(page)
                     ->pixmap(QWizard::WatermarkPixmap)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32),
                 expected);
      }
      // A page without its own watermark falls back to the one set for the whole wizard, so a null
      // pixmap here also shows that the picture was set on the two outer pages and not on the
      // sheet.
      QVERIFY(w.page(Sheet::kSourcePage)->pixmap(QWizard::WatermarkPixmap).isNull());
    }
  }
};

}  // namespace plk::testing

// The macro supplies a main function with a QApplication, which the widgets need. The moc include
// after it is required because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(plk::testing::WizardPagesTest)
#include "wizard_pages_test.moc"
