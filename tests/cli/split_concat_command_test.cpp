// End-to-end tests of `plk-cli split` and `plk-cli concat`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// SetUp puts the source list in a folder of its own, so Files() shows exactly what a run has added
// beside it. The split tests send their output to further folders under dir_ and compare the
// complete list of names there, which also catches a file too many.
class SplitConcatCommandTest : public testing::CliFixture {
 protected:
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  // A directory iterator gives the entries in no fixed order, so the names are sorted before they
  // are compared with a written-out list. The folder must exist, or the iterator throws.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "tmp");
    std::filesystem::create_directories(dir_ / "lists");
    // Five addresses with three top-level domains: two in com, two in org and one in net. A split
    // by tld therefore makes three files, and so does a split by a count of 2, with 2, 2 and 1
    // addresses.
    WriteBytes(dir_ / "lists" / "clients.txt",
               "a@one.com\nb@two.com\nc@one.org\nd@two.org\ne@three.net\n");
  }
};

TEST_F(SplitConcatCommandTest, SplitDefaultsToOneFileBesideTheSource) {
  // By size, 250 KB, numbered: the small list fits one file next to it.
  const ProgramResult r = Run({"split", P("lists/clients.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The output takes the source's name without its extension. "clients-000" sorts before
  // "clients.txt" because '-' comes before '.' in ASCII.
  EXPECT_EQ(Files("lists"), (std::vector<std::string>{"clients-000", "clients.txt"}));
  EXPECT_EQ(ReadBytes(dir_ / "lists" / "clients-000"),
            "a@one.com\nb@two.com\nc@one.org\nd@two.org\ne@three.net\n");
  EXPECT_NE(r.out.find("1 output files has been created"), std::string::npos) << r.out;
}

TEST_F(SplitConcatCommandTest, SplitOptionsChooseCriterionParameterAndNaming) {
  std::filesystem::create_directories(dir_ / "out");
  ProgramResult r =
      Run({"split", P("lists/clients.txt"), "--dir", P("out"), "--by", "count", "--param", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));
  // The second file holds the third and fourth addresses, so the numbering starts at 000 and the
  // order of the source is kept.
  EXPECT_EQ(ReadBytes(dir_ / "out" / "clients-001"), "c@one.org\nd@two.org\n");

  // This run also shows that a criterion is accepted in capitals and a folder with a slash at its
  // end. With --name tld the files are named after their group instead of a number.
  std::filesystem::create_directories(dir_ / "bytld");
  r = Run(
      {"split", P("lists/clients.txt"), "--dir", P("bytld") + "/", "--by", "TLD", "--name", "tld"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Files("bytld"),
            (std::vector<std::string>{"clients-com", "clients-net", "clients-org"}));
  EXPECT_EQ(ReadBytes(dir_ / "bytld" / "clients-org"), "c@one.org\nd@two.org\n");

  // A folder that does not exist: the job fails and says so.
  r = Run({"split", P("lists/clients.txt"), "--dir", P("nowhere")});
  // Split does not create the folder. The job had already started, so the exit code is 1 and the
  // message stands on standard output, naming the first file it tried to create.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Unable to create output file '" + P("nowhere/clients-000") + "'"),
            std::string::npos)
      << r.out << r.err;
}

// A size or count of 0 would give every address a file of its own: refused
// before the run, nothing written. The other criteria take no parameter.
TEST_F(SplitConcatCommandTest, SplitRefusesAZeroSizeOrCountBeforeTheRun) {
  std::filesystem::create_directories(dir_ / "out");
  for (const char* by : {"size", "count"}) {
    const ProgramResult r =
        Run({"split", P("lists/clients.txt"), "--dir", P("out"), "--by", by, "--param", "0"});
    // Exit code 2 with the message on standard error marks a refusal of the arguments, unlike the
    // missing folder above, which ends with 1.
    EXPECT_EQ(r.exit_code, 2) << by;
    EXPECT_NE(r.err.find("The size or the number of emails of an output file must be 1 or more"),
              std::string::npos)
        << by << r.err;
    EXPECT_TRUE(Files("out").empty()) << by;
  }
  // The tld criterion does not use the parameter, so the same 0 is let through. The folder is
  // still empty from the refused runs, and the list of names shows this run's files alone.
  const ProgramResult r = Run({"split", P("lists/clients.txt"), "--dir", P("out"), "--by", "tld",
                               "--name", "tld", "--param", "0"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"clients-com", "clients-net", "clients-org"}));
}

// A parameter that is no whole number, or too large for one, is named in a
// message that gives the allowed range; nothing is written.
TEST_F(SplitConcatCommandTest, SplitRefusesAParameterThatIsNoWholeNumber) {
  std::filesystem::create_directories(dir_ / "out");
  // "-1" must be taken as the value of --param and not as another option. "12kb" would pass as 12
  // if reading stopped at the first letter. 2147483648 is one more than the largest allowed value,
  // and the number with twenty digits does not even fit 64 bits.
  for (const char* param : {"-1", "abc", "12kb", "2147483648", "99999999999999999999", ""}) {
    const ProgramResult r =
        Run({"split", P("lists/clients.txt"), "--dir", P("out"), "--by", "size", "--param", param});
    EXPECT_EQ(r.exit_code, 2) << param;
    // The message must quote the parameter as it was typed, so a number that is too large may not
    // be shown cut down to the limit.
    EXPECT_NE(r.err.find(std::string("The size or the number of emails of an output file must be "
                                     "a whole number from 1 to 2147483647, not '") +
                         param + "'"),
              std::string::npos)
        << param << r.err;
    EXPECT_TRUE(Files("out").empty()) << param;
  }
}

TEST_F(SplitConcatCommandTest, SplitUsageAndSavedSettings) {
  EXPECT_EQ(Run({"split"}).exit_code, 2);
  EXPECT_EQ(Run({"split", P("lists/clients.txt"), "--by", "weight"}).exit_code, 2);
  // "size" is a criterion for --by but not a way of naming: the two options accept different
  // words.
  EXPECT_EQ(Run({"split", P("lists/clients.txt"), "--name", "size"}).exit_code, 2);
  EXPECT_EQ(Run({"split", P("lists/clients.txt"), "--param", "-1"}).exit_code, 2);
  // Split writes a folder of files, never one result.
  EXPECT_EQ(Run({"split", P("lists/clients.txt"), "-o", P("x.txt")}).exit_code, 2);
  EXPECT_EQ(Run({"split", P("lists/clients.txt"), "--in-place"}).exit_code, 2);

  const ProgramResult help = Run({"split", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* text : {"--dir", "--by", "--param", "--name", "size", "250", "number"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }

  std::filesystem::create_directories(dir_ / "out");
  // Splitting by mailbox does not use --param, yet the 7 has to be stored. The naming is by sld,
  // so the criterion and the naming are seen to be stored separately.
  ASSERT_EQ(Run({"split", P("lists/clients.txt"), "--dir", P("out"), "--by", "mailbox", "--param",
                 "7", "--name", "sld", "--save", "--quiet"})
                .exit_code,
            0);
  const ProgramResult shown = Run({"settings", "show"});
  // Only the values that these options set are looked for here, each as a piece of the printed
  // text; other stored values do not disturb the check.
  for (const std::string& text : std::vector<std::string>{
           "OpType = 1 (integer)", "SplitCriterion = 4 (integer)", "SplitParam = 7 (integer)",
           "NameAdd = 2 (integer)", "AnotherDest = 0 (integer)",
           "DestinationDir = \"" + P("out") + "\""}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
  }
}

TEST_F(SplitConcatCommandTest, ConcatModesAndDestinations) {
  // Together the lists have five lines: two addresses, two empty lines and "12345". The default
  // mode keeps three and skips the two empty ones, "all" keeps all five, and "min6" also drops
  // "12345", which has only five characters.
  WriteBytes(dir_ / "a.txt", "a@example.org\n\n12345\n");
  WriteBytes(dir_ / "b.txt", "b@example.org\n\n");
  // Default mode: the non-empty lines.
  ProgramResult r = Run({"concat", P("a.txt"), P("b.txt"), "-o", P("out.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\n12345\nb@example.org\n");
  EXPECT_NE(r.out.find("3 line(s) saved successfully, 2 line(s) skipped regarding the settings"),
            std::string::npos)
      << r.out;

  // The runs share out.txt, so each one also has to replace the result of the one before instead
  // of adding to it.
  r = Run({"concat", P("a.txt"), P("b.txt"), "-o", P("out.txt"), "--mode", "all"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\n\n12345\nb@example.org\n\n");

  r = Run({"concat", P("a.txt"), P("b.txt"), "-o", P("out.txt"), "--mode", "min6"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\nb@example.org\n");

  // In place, and with a second file that is missing: the source alone.
  r = Run({"concat", P("a.txt"), P("missing.txt"), "--in-place", "--mode", "nonempty"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "a.txt"), "a@example.org\n12345\n");
  EXPECT_NE(r.out.find("Unable to open second file '" + P("missing.txt") + "'"), std::string::npos);
  // Nothing may stay behind in the temporary folder after a job that rewrote its own source.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
}

TEST_F(SplitConcatCommandTest, ConcatUsageAndSavedSettings) {
  WriteBytes(dir_ / "a.txt", "a@example.org\n");
  WriteBytes(dir_ / "b.txt", "b@example.org\n");
  EXPECT_EQ(Run({"concat", P("a.txt"), "-o", P("out.txt")}).exit_code, 2);  // no SECOND
  EXPECT_EQ(Run({"concat", P("a.txt"), P("b.txt")}).exit_code, 2);          // no destination
  EXPECT_EQ(Run({"concat", P("a.txt"), P("b.txt"), "-o", P("o"), "--mode", "some"}).exit_code, 2);
  const ProgramResult help = Run({"concat", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* text : {"SECOND", "--mode", "nonempty", "min6", "--in-place"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }

  // Relative paths are stored absolute.
  const ProgramResult r =
      testing::RunProgram("/bin/sh",
                          {"-c", "cd '" + dir_.path().string() + "' && exec '" + PLK_CLI_PATH +
                                     "' concat a.txt b.txt -o out.txt --mode MIN6 --save --quiet"},
                          {{"XDG_CONFIG_HOME", (dir_ / "config").string()},
                           {"XDG_DATA_HOME", (dir_ / "data").string()},
                           {"TMPDIR", (dir_ / "tmp").string()},
                           {"LC_ALL", "C.UTF-8"}});
  // The program ran through a shell whose cd made dir_ its working folder, without changing that
  // of the test. The folders passed in its environment have to be the ones Run uses, because
  // `settings show` below must find the settings saved here.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\nb@example.org\n");
  const ProgramResult shown = Run({"settings", "show"});
  // The command line had only "b.txt" and "out.txt", while the stored values are expected with the
  // full path from P(). ConcatType = 2 comes from "MIN6", so the mode is accepted in capitals as
  // well.
  for (const std::string& text : std::vector<std::string>{
           "OpType = 2 (integer)", "ConcatType = 2 (integer)", "FileAdd = \"" + P("b.txt") + "\"",
           "AnotherDest = 1 (integer)", "Destination = \"" + P("out.txt") + "\""}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
  }
}

}  // namespace
}  // namespace plk
