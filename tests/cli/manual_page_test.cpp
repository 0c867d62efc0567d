// The manual page plk-cli.1, made from the help texts at build time, tells
// every subcommand and every option the program has, and its version.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;

class ManualPageTest : public testing::CliFixture {
 protected:
  // The subcommands a help text lists.
  std::vector<std::string> Subcommands(std::vector<std::string> args) {
    args.push_back("--help");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    bool in_list = false;
    for (std::string line; std::getline(lines, line);) {
      // A line that is not indented is a heading: it opens the list if it is one of the two
      // spellings and closes it otherwise. Blank lines fall through and leave the state as it is.
      if (!line.empty() && line[0] != ' ') {
        in_list = line.starts_with("SUBCOMMANDS:") || line.starts_with("Subcommands:");
        continue;
      }
      std::smatch m;
      // Exactly two spaces must come before the name, so description lines that are indented
      // further are not taken for subcommands.
      if (in_list && std::regex_search(line, m, std::regex("^  ([a-z]+)"))) names.push_back(m[1]);
    }
    return names;
  }
  // Every long option a help text names.
  std::set<std::string> Options(std::vector<std::string> args) {
    args.push_back("--help");
    // The text is kept in a named string because the regex iterators below point into it;
    // iterating over the temporary result would leave them dangling.
    const std::string out = Run(args).out;
    std::set<std::string> options;
    // A letter must follow the two dashes, and inner dashes belong to the name, so --no-check-tld
    // is taken whole.
    const std::regex option("--[a-zA-Z][a-zA-Z-]*");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), option);
         it != std::sregex_iterator(); ++it) {
      options.insert(it->str());
    }
    return options;
  }
};

#ifdef PLK_CLI_MAN_PAGE
TEST_F(ManualPageTest, EverySubcommandAndOptionIsOnThePage) {
  std::string page = ReadBytes(PLK_CLI_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  // roff writes a minus sign as "\-".
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");

  const std::vector<std::string> top = Subcommands({});
  // The lower bounds here and below keep the test from passing emptily: if the help layout changed
  // and no names were found, the loops would check nothing.
  EXPECT_GE(top.size(), 11u);  // nine actions, run, settings
  std::vector<std::vector<std::string>> all;
  for (const std::string& name : top) {
    all.push_back({name});
    for (const std::string& sub : Subcommands({name})) all.push_back({name, sub});
  }
  EXPECT_GE(all.size(), 14u);  // settings show, set, unset
  for (const auto& command : all) {
    std::string title = "plk-cli";
    for (const std::string& word : command) title += " " + word;
    SCOPED_TRACE(title);
    // Each command needs a heading of its own with the full path, such as .SS "plk-cli settings
    // show", while its options may stand anywhere on the page.
    EXPECT_NE(page.find(".SS \"" + title + "\""), std::string::npos);
    for (const std::string& option : Options(command)) {
      EXPECT_NE(page.find(option), std::string::npos) << option;
    }
  }
  for (const std::string& option : Options({})) EXPECT_NE(page.find(option), std::string::npos);
  EXPECT_NE(page.find(".TH PLK-CLI \"1\""), std::string::npos);
  EXPECT_NE(page.find("4.4.426"), std::string::npos);
}

TEST_F(ManualPageTest, ExamplesSectionShowsAPipeline) {
  std::string page = ReadBytes(PLK_CLI_MAN_PAGE);
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  const std::size_t section = page.find(".SH EXAMPLES");
  ASSERT_NE(section, std::string::npos);
  const std::size_t next = page.find(".SH ", section + 1);
  // If EXAMPLES is the last section, next is npos and the length is huge; substr cuts it at the
  // end of the page.
  const std::string examples = page.substr(section, next - section);
  EXPECT_NE(examples.find("zcat list.gz | plk-cli dedupe - -o - | gzip > clean.gz"),
            std::string::npos)
      << examples;
  EXPECT_NE(examples.find("--summary json"), std::string::npos) << examples;
}
#endif

// The whole output is compared, so nothing else may be printed. The number is also written out in
// the manual page test, and both must change with the version.
TEST_F(ManualPageTest, VersionOption) {
  const ProgramResult r = Run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "plk-cli (Postlark) 4.4.426\n");
}

}  // namespace
}  // namespace plk
