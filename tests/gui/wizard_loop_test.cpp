// The loop over wizards and runs, with scripted wizards.
#include <QTest>

#include <vector>

#include "gui/wizard_loop.h"

namespace plk {

class WizardLoopTest : public QObject {
  Q_OBJECT

 private slots:
  void followsFinishCancelAndTheReturnBox() {
    constexpr int kWelcome = 0;
    constexpr int kAction = 1;
    struct Case {
      const char* name;
      std::vector<WizardPass> passes;  // what each wizard shown returns
      int runs;
      std::vector<int> start_pages;
    };
    const std::vector<Case> cases = {
        {"cancel on the first wizard", {{false, false}}, 0, {kWelcome}},
        {"finish without the return box", {{true, false}, {true, true}}, 1, {kWelcome}},
        {"return box, then cancel", {{true, true}, {false, true}}, 1, {kWelcome, kAction}},
        {"return box twice, then finish without it",
         {{true, true}, {true, true}, {true, false}, {true, true}},
         3,
         {kWelcome, kAction, kAction}},
        // A cancelled wizard ends the loop whatever its box says.
        {"cancel with the box ticked", {{false, true}}, 0, {kWelcome}},
    };
    for (const Case& c : cases) {
      std::vector<int> shown;
      int jobs = 0;
      std::size_t next = 0;
      const int runs = RunWizardLoop(
          [&](int start_page) {
            shown.push_back(start_page);
            return next < c.passes.size() ? c.passes[next++] : WizardPass{};
          },
          [&] {
            // A job runs only after a Finish, before the next wizard.
            QCOMPARE(jobs, static_cast<int>(shown.size()) - 1);
            ++jobs;
          },
          kWelcome, kAction);
      QVERIFY2(runs == c.runs, c.name);
      QVERIFY2(jobs == c.runs, c.name);
      QVERIFY2(shown == c.start_pages, c.name);
    }
  }
};

}  // namespace plk

QTEST_MAIN(plk::WizardLoopTest)
#include "wizard_loop_test.moc"
