// Every action is complete in every table that names it: its options struct,
// its registry row, its plk-cli subcommand, its wizard button and page, and
// its title in the run summary. The tables keyed by options struct (the
// plk-cli options, the option page, the summary's lines) do not build without
// an entry for every struct; this test checks the rest. A row added to the
// registry alone (test_support/fake_action.h) reaches the wizard too.
#include <QRadioButton>
#include <QtTest>

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "actions/action_table.h"
#include "app/string_table.h"
#include "app/text.h"
#include "cli/action_commands.h"
#include "desktop/run_summary.h"
#include "test_support/fake_action.h"
#include "wizard/page_flow.h"
#include "wizard_driver.h"

namespace plk::testing {

class ActionTablesTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryActionHasAnEntryInEveryTable() {
    const ActionRegistry& actions = StandardActions();
    CLI::App app;
    const auto commands = AddActionCommands(app, actions);
    const std::vector<WizardAction> buttons = WizardActions(actions);
    QCOMPARE(static_cast<int>(actions.rows().size()), kActionCount);
    QCOMPARE(static_cast<int>(commands.size()), kActionCount);
    QCOMPARE(static_cast<int>(buttons.size()), kActionCount);
    for (int number = 0; number < kActionCount; ++number) {
      const auto action = static_cast<Action>(number);
      const QByteArray where = QByteArray("action ") + QByteArray::number(number);
      // Its options struct.
      const ActionOptions options = DefaultOptionsOf(action, JobDefaults::kAction);
      QVERIFY2(!std::holds_alternative<std::monostate>(options), where);
      // Its registry row.
      const ActionRow* row = actions.Find(action);
      QVERIFY2(row != nullptr, where);
      QVERIFY2(row->run != nullptr, where);
      QVERIFY2(!row->cli_name.empty() && !row->cli_description.empty(), where);
      QVERIFY2(row->title_id != 0 && !LoadText(row->title_id).empty(), where);
      // Its plk-cli subcommand.
      const CLI::App* command = nullptr;
      for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        if (sub->get_name() == row->cli_name) command = sub;
      }
      QVERIFY2(command != nullptr, where);
      QCOMPARE(command->get_description(), std::string(row->cli_description));
      // Its wizard button, in the order of the numbers, and a page after the
      // file pages that the wizard has.
      QVERIFY2(buttons.at(number).action == action, where);
      QCOMPARE(buttons.at(number).control_id, 500 + number);
      QVERIFY2(buttons.at(number).label == LoadText(row->title_id), where);
      const int page = OptionPageOf(action);
      QVERIFY2(page >= CWizardSheet::kExcludePage && page <= CWizardSheet::kFinishPage, where);
      // Its title in the run summary.
      JobRequest job;
      job.action = action;
      job.options = options;
      const std::u16string summary = BuildRunSummary(job, actions);
      QVERIFY2(summary.find(std::u16string(u"Operation: ") +
                            std::u16string(LoadText(row->title_id))) != std::u16string::npos,
               where);
    }
  }

  // The fake action has a button on the action page and, having no options,
  // goes from its file pages to the finish page; the program's own wizard has
  // no such button.
  void ARegistryRowAloneReachesTheWizard() {
    {
      WizardDriver w;
      w.Show();
      QVERIFY(w.Control<QRadioButton>(Sheet::kActionPage,
                                      WizardDriver::ActionControl(kActionCount).c_str()) ==
              nullptr);
    }
    WizardDriver w({}, Sheet::kIntroPage, WithFakeAction(StandardActions()));
    w.Show();
    const std::vector<int> path = w.WalkToFinish(kActionCount, false);
    const std::vector<int> expected = {Sheet::kIntroPage, Sheet::kActionPage, Sheet::kSourcePage,
                                       Sheet::kFinishPage};
    QVERIFY(path == expected);
    QCOMPARE(w.settings().GetInt("OpType", -1), kActionCount);
    QVERIFY(w.SummaryText().startsWith(QStringLiteral("Source: /lists/source.txt\n")));
    // Another result file: the destination page, then the finish page.
    WizardDriver d({}, Sheet::kIntroPage, WithFakeAction(StandardActions()));
    d.Show();
    const std::vector<int> with_destination = d.WalkToFinish(kActionCount, true);
    const std::vector<int> expected_with_destination = {Sheet::kIntroPage, Sheet::kActionPage,
                                                        Sheet::kSourcePage, Sheet::kDestinationPage,
                                                        Sheet::kFinishPage};
    QVERIFY(with_destination == expected_with_destination);
  }
};

}  // namespace plk::testing

QTEST_MAIN(plk::testing::ActionTablesTest)
#include "action_tables_test.moc"
