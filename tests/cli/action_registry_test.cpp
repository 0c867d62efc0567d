// The action registry is the one place an action is declared: a test build of
// plk-cli that adds one row (tests/cli/fake_action_cli.cpp) gets a subcommand,
// stored jobs and runs for it with no other change.
#include <gtest/gtest.h>

#include "actions/action_table.h"
#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::RunProgram;
using testing::WriteBytes;

class FakeActionTest : public testing::CliFixture {
 protected:
  ProgramResult RunFake(const std::vector<std::string>& args) {
    return RunProgram(PLK_FAKE_CLI_PATH, args,
                      {{"XDG_CONFIG_HOME", (dir_ / "config").string()},
                       {"XDG_DATA_HOME", (dir_ / "data").string()},
                       {"TMPDIR", (dir_ / "tmp").string()},
                       {"LC_ALL", "C.UTF-8"}});
  }
};

TEST_F(FakeActionTest, AnAddedRowReachesTheCommandLineAndTheEngine) {
  const ProgramResult help = RunFake({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Copy the list (a test action)"), std::string::npos) << help.out;

  WriteBytes(dir_ / "list.txt", "b@x.org\r\na@x.org\r\n");
  const std::string list = (dir_ / "list.txt").string();
  const std::string out = (dir_ / "out.txt").string();
  ProgramResult r = RunFake({"fake", list, "-o", out, "--save"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The fake action copied '" + list + "'"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "b@x.org\r\na@x.org\r\n");

  // The saved job names the new action; `run` finds it through the registry.
  std::filesystem::remove(dir_ / "out.txt");
  r = RunFake({"run"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "b@x.org\r\na@x.org\r\n");

  // The program itself has no such action: the same job ends aborted and
  // touches nothing.
  std::filesystem::remove(dir_ / "out.txt");
  r = Run({"run"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Operation aborted!"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  EXPECT_EQ(Run({"fake", list, "-o", out}).exit_code, 2);  // no such subcommand
}

TEST(ActionRegistry, EveryActionHasOneRowWithItsNameAndTitle) {
  const ActionRegistry& actions = StandardActions();
  ASSERT_EQ(actions.rows().size(), 10u);
  for (int number = 0; number < 10; ++number) {
    const ActionRow* row = actions.Find(static_cast<Action>(number));
    ASSERT_NE(row, nullptr) << number;
    EXPECT_NE(row->run, nullptr);
    // The table of operation names, and the report's title after it.
    EXPECT_EQ(row->title_id, number < 9 ? 193 + number : 550);
    EXPECT_EQ(actions.FindByCliName(row->cli_name), row);
    // Split writes a folder of files, the report no list at all.
    EXPECT_EQ(row->writes_one_result,
              row->action != Action::kSplit && row->action != Action::kReport);
  }
  EXPECT_EQ(actions.Find(static_cast<Action>(10)), nullptr);
  EXPECT_EQ(actions.FindByCliName(""), nullptr);
}

}  // namespace
}  // namespace plk
