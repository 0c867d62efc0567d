// What `--save` stores for each action subcommand: exactly the values the
// wizard's pages write for that job, under their names and types, so that the
// wizard and `plk-cli run` read the same job back.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::WriteBytes;

// Stored() reads the settings back through the program itself and takes the scratch folder's path
// out of them, so the table in the test can hold fixed strings although the folder differs from
// run to run.
class SavedJobTest : public testing::CliFixture {
 protected:
  // The stored values, one "Name = value (type)" line each, with the scratch
  // folder's path written as "D".
  std::vector<std::string> Stored() {
    const ProgramResult shown = Run({"settings", "show"});
    std::vector<std::string> lines;
    std::istringstream in(shown.out);
    std::string line;
    std::getline(in, line);  // "# <settings file>"
    const std::string dir = dir_.path().string();
    while (std::getline(in, line)) {
      // Each pass replaces one occurrence and searches again from the start of the line. This ends
      // because "D" is shorter than the path it replaces. With the folder /tmp/x, the line Source
      // = "/tmp/x/list.txt" (string) becomes Source = "D/list.txt" (string).
      for (std::size_t at = line.find(dir); at != std::string::npos; at = line.find(dir)) {
        line.replace(at, dir.size(), "D");
      }
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(SavedJobTest, EachSubcommandStoresTheValuesOfItsJob) {
  struct Case {
    std::vector<std::string> args;  // after the subcommand's SOURCE
    // Leaves out IntlAddresses, which the loop below adds to each case.
    std::vector<std::string> stored;
  };
  const std::string d = dir_.path().string();
  // The stored values are compared as a complete list, so an extra value fails the test just as a
  // missing one does. For example, poor with --in-place must store AnotherDest = 0 and no
  // Destination at all, while sort must store SortRemoveDupes = 1 although no option in its row
  // asks for it.
  const std::vector<std::pair<std::string, Case>> cases = {
      {"dedupe",
       {{"-o", d + "/out.txt"},
        {"AnotherDest = 1 (integer)", "Destination = \"D/out.txt\" (string)",
         "OpType = 0 (integer)", "Source = \"D/list.txt\" (string)"}}},
      {"poor",
       {{"--in-place"},
        {"AnotherDest = 0 (integer)", "OpType = 5 (integer)", "Source = \"D/list.txt\" (string)"}}},
      {"sort",
       {{"-o", d + "/out.txt", "--by", "TLD", "--reverse"},
        {"AnotherDest = 1 (integer)", "Destination = \"D/out.txt\" (string)",
         "OpType = 8 (integer)", "SortRemoveDupes = 1 (integer)", "SortReverse = 1 (integer)",
         "SortType = 3 (integer)", "Source = \"D/list.txt\" (string)"}}},
      {"split",
       {{"--by", "count", "--param", "10", "--dir", d + "/parts"},
        {"AnotherDest = 0 (integer)", "DestinationDir = \"D/parts\" (string)",
         "NameAdd = 0 (integer)", "OpType = 1 (integer)", "Source = \"D/list.txt\" (string)",
         "SplitCriterion = 1 (integer)", "SplitParam = 10 (integer)"}}},
      {"concat",
       {{d + "/second.txt", "-o", d + "/out.txt"},
        {"AnotherDest = 1 (integer)", "ConcatType = 1 (integer)",
         "Destination = \"D/out.txt\" (string)", "FileAdd = \"D/second.txt\" (string)",
         "OpType = 2 (integer)", "Source = \"D/list.txt\" (string)"}}},
      {"exclude",
       {{d + "/second.txt", "-o", d + "/out.txt"},
        {"AnotherDest = 1 (integer)", "Destination = \"D/out.txt\" (string)",
         "Exclude = \"D/second.txt\" (string)", "OpType = 3 (integer)",
         "Source = \"D/list.txt\" (string)"}}},
      {"rich",
       {{d + "/second.txt", "-o", d + "/out.txt", "--names", "replace"},
        {"AnotherDest = 1 (integer)", "ChangeType = 2 (integer)",
         "Destination = \"D/out.txt\" (string)", "Donor = \"D/second.txt\" (string)",
         "OpType = 4 (integer)", "Source = \"D/list.txt\" (string)"}}},
      {"filter",
       {{"-o", d + "/out.txt", "--contain", "spam"},
        {"AnotherDest = 1 (integer)",
         "ApplyEmail = 0 (integer)",
         "Contain = 0 (integer)",
         "ContainS = \"spam\" (string)",
         "DelContain = 1 (integer)",
         "DelDigits = 0 (integer)",
         "DelInvalid = 1 (integer)",
         "DelNContain = 0 (integer)",
         "DelNoMail = 0 (integer)",
         "Destination = \"D/out.txt\" (string)",
         "DnsCacheDays = 7 (integer)",
         "DnsParallel = 64 (integer)",
         "DnsRefresh = 0 (integer)",
         "DnsServer = \"\" (string)",
         "DnsTimeout = 2000 (integer)",
         "DnsTries = 2 (integer)",
         "DnsUnknownMinutes = 60 (integer)",
         "FirstLevel = 1 (integer)",
         "NContain = 1 (integer)",
         "NContainS = \".*com$\" (string)",
         "OpType = 7 (integer)",
         "Source = \"D/list.txt\" (string)"}}},
      {"correct",
       {{"-o", d + "/out.txt", "--keep-invalid"},
        {"AddMailbox = 1 (integer)", "AnotherDest = 1 (integer)", "Custom = \"\" (string)",
         "DelInvalid = 0 (integer)", "Deobfuscate = 0 (integer)",
         "Destination = \"D/out.txt\" (string)", "DnsCacheDays = 7 (integer)",
         "DnsParallel = 64 (integer)", "DnsRefresh = 0 (integer)", "DnsServer = \"\" (string)",
         "DnsTimeout = 2000 (integer)", "DnsTries = 2 (integer)",
         "DnsUnknownMinutes = 60 (integer)", "FirstLevel = 1 (integer)",
         "FixDomainTypos = 0 (integer)", "KnownDomains = 1 (integer)",
         "Mailbox = \"info\" (string)", "OpType = 6 (integer)", "RemoveCustom = 0 (integer)",
         "RemoveIt = 0 (integer)", "RemoveSubject = 1 (integer)",
         "Source = \"D/list.txt\" (string)", "TypoMailCheck = 0 (integer)"}}},
  };
  // The split case writes into this folder, and split fails when its folder does not exist.
  std::filesystem::create_directories(dir_ / "parts");
  for (const auto& [command, c] : cases) {
    // Starting without a settings file makes Stored() show what this case alone has written. On
    // the first pass there may be no file yet; remove() then just returns false.
    std::filesystem::remove(SettingsFile());
    WriteBytes(dir_ / "list.txt", "Al <a@example.org>\nb@example.org\n");
    WriteBytes(dir_ / "second.txt", "Bo <b@example.org>\n");
    // The source has to come before the case's own arguments, since those of concat, exclude and
    // rich begin with the second list, which is told apart by its position alone.
    std::vector<std::string> args = {command, d + "/list.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--save");
    args.push_back("--quiet");
    const ProgramResult r = Run(args);
    // A failure here does not stop the loop, so one run of the test reports on each subcommand,
    // with its name in the message.
    EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.err;
    // Every subcommand stores whether its job accepted international
    // addresses (here not: no --international).
    std::vector<std::string> expected = c.stored;
    expected.push_back("IntlAddresses = 0 (integer)");
    // Only the expected lines are sorted; Stored() keeps the order in which they were printed. The
    // comparison therefore also requires `settings show` to list the values in byte order. In the
    // concat case, for instance, IntlAddresses moves from the end to its place between FileAdd and
    // OpType.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Stored(), expected) << command;
  }
}

}  // namespace
}  // namespace plk
