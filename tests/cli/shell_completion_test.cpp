// The shell completions made at build time: bash's completes the subcommands
// (the registry's actions among them), a subcommand's options and an
// option's choices; zsh's and fish's are checked by their shells where those
// are installed.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The words bash's completion offers for `line` (the words typed, the last
// one being completed), with the completion script of `program`.
std::vector<std::string> BashCompletions(const std::string& script,
                                         const std::vector<std::string>& line) {
  // The single quotes let an empty word survive as an array element: {"plk-cli", ""} gives
  // COMP_WORDS=( 'plk-cli' ''). Neither the words nor the script's path may contain a single quote
  // themselves.
  std::string words;
  for (const std::string& word : line) words += " '" + word + "'";
  // Bash fills COMP_WORDS and COMP_CWORD before it calls a completion function. Setting them by
  // hand and calling _plk_cli directly does the same without an interactive shell. COMP_CWORD
  // counts from 0, so three words give 2, and `line` must hold at least one word.
  const std::string command = "source '" + script + "'; COMP_WORDS=(" + words +
                              "); COMP_CWORD=" + std::to_string(line.size() - 1) +
                              "; _plk_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const ProgramResult r = testing::RunProgram("/bin/bash", {"--norc", "-c", command});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The exit code is that of the closing printf, so an error inside the completion function may
  // show up only on standard error.
  EXPECT_EQ(r.err, "");
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string word; std::getline(lines, word);) {
    // With nothing to offer, printf still prints one blank line. Dropping it makes the result an
    // empty list.
    if (!word.empty()) offered.push_back(word);
  }
  return offered;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(ShellCompletionTest, BashCompletesSubcommandsOptionsAndChoices) {
  const std::string script = PLK_BASH_COMPLETION;
  // The last word of `line` is the one being completed. `offered` need not be complete: further
  // words pass unless `not_offered` names them.
  struct Case {
    std::vector<std::string> line;
    std::vector<std::string> offered;
    std::vector<std::string> not_offered;
  };
  const Case cases[] = {
      {{"plk-cli", "d"}, {"dedupe"}, {"split", "run"}},
      {{"plk-cli", ""},
       {"dedupe", "split", "concat", "exclude", "rich", "poor", "correct", "filter", "sort", "report",
        "run", "settings"},
       {}},
      {{"plk-cli", "split", "--"},
       {"--dir", "--by", "--param", "--name", "--summary", "--quiet"},
       {"--output", "--in-place"}},
      {{"plk-cli", "dedupe", "list.txt", "--"}, {"--output", "--in-place", "--summary"}, {"--dir"}},
      {{"plk-cli", "split", "--by", ""}, {"size", "count", "tld", "sld", "mailbox"}, {"--dir"}},
      {{"plk-cli", "dedupe", "--summary", ""}, {"json"}, {}},
      {{"plk-cli", "report", "--format", ""}, {"text", "json", "csv", "html"}, {"--dir"}},
      {{"plk-cli", "settings", ""}, {"show", "set", "unset"}, {"dedupe"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> offered = BashCompletions(script, c.line);
    const std::string typed = c.line.back();
    for (const std::string& word : c.offered) {
      // Reading line[1] relies on each case having at least two words.
      EXPECT_TRUE(Has(offered, word)) << c.line[1] << " '" << typed << "': " << word;
    }
    for (const std::string& word : c.not_offered) {
      EXPECT_FALSE(Has(offered, word)) << c.line[1] << " '" << typed << "': " << word;
    }
  }
}

TEST(ShellCompletionTest, BashCompletesFileNamesForLists) {
  TempDir dir;
  WriteBytes(dir / "members.txt", "a@x.org\n");
  const std::vector<std::string> offered =
      BashCompletions(PLK_BASH_COMPLETION, {"plk-cli", "dedupe", (dir / "mem").string()});
  EXPECT_TRUE(Has(offered, (dir / "members.txt").string()));
}

TEST(ShellCompletionTest, AnActionAddedToTheRegistryIsCompleted) {
  // The program with one more action made its own script, with no edit.
  TempDir dir;
  const ProgramResult made =
      testing::RunProgram(PLK_FAKE_CLI_PATH, {"--completion-script", "bash"});
  ASSERT_EQ(made.exit_code, 0);
  // BashCompletions sources a script from a file, so the printed script is saved first.
  WriteBytes(dir / "plk-cli", made.out);
  const ProgramResult help = testing::RunProgram(PLK_FAKE_CLI_PATH, {"--help"});
  const std::vector<std::string> all = BashCompletions((dir / "plk-cli").string(), {"plk-cli", ""});
  // Every subcommand the help lists is offered.
  std::istringstream lines(help.out);
  bool in_list = false;
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    // A line that is not indented begins a new section of the help, and only the one with the
    // subcommands is read.
    if (!line.empty() && line[0] != ' ') {
      in_list = line.starts_with("SUBCOMMANDS:") || line.starts_with("Subcommands:");
      continue;
    }
    // A subcommand's name starts after exactly two spaces. A third space marks the continuation of
    // a description, which is skipped.
    if (!in_list || line.size() < 3 || line[2] == ' ') continue;
    // Takes the text from column 2 up to the next space. If the name ends the line, find returns
    // npos, the count stays far too large and substr stops at the end of the line.
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_TRUE(Has(all, name)) << name;
    ++listed;
  }
  // Without this count the test would pass with nothing compared if the heading in the help were
  // worded differently.
  EXPECT_GE(listed, 12);  // nine actions, the added one, run, settings
  EXPECT_EQ(testing::RunProgram(PLK_FAKE_CLI_PATH, {"--completion-script", "tcsh"}).exit_code, 2);
}

TEST(ShellCompletionTest, ZshAndFishScriptsParse) {
  struct Shell {
    const char* path;
    std::vector<std::string> check;  // the arguments that only parse a script
    const char* script;
  };
  const Shell shells[] = {{"/usr/bin/zsh", {"-n"}, PLK_ZSH_COMPLETION},
                          {"/usr/bin/fish", {"--no-execute"}, PLK_FISH_COMPLETION}};
  int checked = 0;
  for (const Shell& shell : shells) {
    // Comes before the check for the shell, so that an empty or missing script fails even where
    // neither shell is installed.
    EXPECT_FALSE(ReadBytes(shell.script).empty()) << shell.script;
    if (!std::filesystem::exists(shell.path)) continue;
    std::vector<std::string> args = shell.check;
    args.push_back(shell.script);
    const ProgramResult r = testing::RunProgram(shell.path, args);
    EXPECT_EQ(r.exit_code, 0) << shell.path << ": " << r.err;
    ++checked;
  }
  // One installed shell is enough for the test to count as run.
  if (checked == 0) GTEST_SKIP() << "neither zsh nor fish is installed";
}

}  // namespace
}  // namespace plk
