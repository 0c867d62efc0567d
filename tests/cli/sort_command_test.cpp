// End-to-end tests of `plk-cli sort`.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;

// The tests run the program and judge it by its exit code, its messages and the bytes of the file
// it wrote. Path() gives the program the same file that the test then reads under dir_.
class SortCommandTest : public testing::CliFixture {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
};

TEST_F(SortCommandTest, SampleListByAddressUniqueAndFromTheCache) {
  std::filesystem::copy_file(std::filesystem::path(PLK_SOURCE_DIR) / "examples" / "sample-list.txt",
                             dir_ / "sample.txt");
  // The order follows the address alone, not the text of the line: "Carol White" in quotes stands
  // under c for carol.white, and Bob's line under b. The lines themselves are written with their
  // names.
  const std::string expected =
      "ann.lee@example.net\n"
      "Bob <bob+news@mail.example.com>\n"
      "\"Carol White\" <carol.white@example.org>\n"
      "dave_1979@example.co.uk\n"
      "Eve Adams <eve.adams@example.net>\n"
      "grace.hopper@example.edu\n"
      "heidi@example.info\n"
      "john.smith@example.org\n"
      "Mary Jones <mary.jones@example.com>\n";
  // The second pass finds the cache that the first one wrote and must give the same nine lines. It
  // writes to another file, so it cannot pass on the first one's output.
  for (const char* out : {"out.txt", "out2.txt"}) {
    const ProgramResult r = Run({"sort", Path("sample.txt"), "-o", Path(out), "--by", "address"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ReadBytes(dir_ / out), expected);
    EXPECT_NE(r.out.find("9 lines are saved successfully"), std::string::npos) << r.out;
  }
}

TEST_F(SortCommandTest, OptionsBecomeTheAppSettings) {
  testing::WriteBytes(dir_ / "list.txt",
                      "a@example.org\nb@example.net\nA@EXAMPLE.ORG\nc@mail.example.com\n");
  const struct {
    std::vector<std::string> options;
    const char* written;
    bool then_a_tie;  // two more lines with one key follow
  } cases[] = {
      // Defaults: by domain, ascending, duplicates dropped.
      {{}, "b@example.net\na@example.org\nc@mail.example.com\n", false},
      {{"--by", "tld", "--reverse"},
       "a@example.org\nb@example.net\nc@mail.example.com\n",
       false},
      {{"--by", "sld", "--no-unique"}, "c@mail.example.com\nb@example.net\n", true},
      {{"--by", "line", "--unique", "--reverse"},
       "c@mail.example.com\nb@example.net\na@example.org\n",
       false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"sort", Path("list.txt"), "-o", Path("out.txt"), "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string out = ReadBytes(dir_ / "out.txt");
    const std::string head(c.written);
    EXPECT_EQ(out.substr(0, head.size()), head);
    if (c.then_a_tie) {
      // substr throws when its start lies past the end. The limit turns an output that is too
      // short into a failed comparison instead of an exception.
      const std::string tail = out.substr(std::min(head.size(), out.size()));
      // Both lines have the same sort key, so either order is accepted.
      EXPECT_TRUE(tail == "a@example.org\nA@EXAMPLE.ORG\n" ||
                  tail == "A@EXAMPLE.ORG\na@example.org\n")
          << tail;
    } else {
      EXPECT_EQ(out, head);
    }
  }

  // --save stores the three values the sort reads.
  ProgramResult r = Run({"sort", Path("list.txt"), "--in-place", "--save", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ProgramResult shown = Run({"settings", "show"});
  // The run above named no key, direction or handling of duplicates, so these are the defaults,
  // which --save writes out as well.
  for (const char* value : {"OpType = 8 (integer)", "SortType = 2 (integer)",
                            "SortReverse = 0 (integer)", "SortRemoveDupes = 1 (integer)"}) {
    EXPECT_NE(shown.out.find(value), std::string::npos) << value << "\n" << shown.out;
  }
  // The settings file is kept from the run before, so each of the three values has to be
  // overwritten: the type goes from 2 to 1, the reverse flag from 0 to 1 and the dropping of
  // duplicates from 1 to 0.
  r = Run({"sort", Path("list.txt"), "--in-place", "--save", "--by", "address", "--reverse",
           "--no-unique", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  shown = Run({"settings", "show"});
  for (const char* value :
       {"SortType = 1 (integer)", "SortReverse = 1 (integer)", "SortRemoveDupes = 0 (integer)"}) {
    EXPECT_NE(shown.out.find(value), std::string::npos) << value << "\n" << shown.out;
  }
}

TEST_F(SortCommandTest, UsageErrorsHelpAndNothingToSort) {
  testing::WriteBytes(dir_ / "list.txt", "a@example.org\nA@example.org\n");
  // Three usage errors, each with exit code 2: no destination, an unknown sort key, and two
  // destinations at once.
  EXPECT_EQ(Run({"sort", Path("list.txt")}).exit_code, 2);
  EXPECT_EQ(Run({"sort", Path("list.txt"), "--in-place", "--by", "name"}).exit_code, 2);
  EXPECT_EQ(Run({"sort", Path("list.txt"), "-o", Path("x.txt"), "--in-place"}).exit_code, 2);

  const ProgramResult help = Run({"sort", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* text : {"--by", "line", "address", "domain", "tld", "sld", "--reverse",
                           "--unique", "--no-unique", "(default)"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
  EXPECT_NE(help.out.find("=domain"), std::string::npos) << help.out;

  // One address twice, duplicates dropped: nothing to sort, nothing written.
  const ProgramResult r = Run({"sort", Path("list.txt"), "-o", Path("out.txt")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Nothing to sort. Source file empty or not contain any valid email"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
  // The same list can be sorted once both lines are kept, so it was the dropped duplicate that
  // left nothing to sort.
  EXPECT_EQ(Run({"sort", Path("list.txt"), "-o", Path("out.txt"), "--no-unique"}).exit_code, 0);
}

TEST_F(SortCommandTest, SmallMemoryBudgetGivesTheSameResultAndMessages) {
  std::string list;
  for (int i = 0; i < 60000; ++i) {
    list += (i % 3 == 0 ? "Name " + std::to_string(i % 97) + " <" : std::string("<")) + "user" +
            std::to_string((i * 7919) % 20000) + "@example" + std::to_string(i % 13) + ".org>\n";
  }
  testing::WriteBytes(dir_ / "list.txt", list);
  // Durations aside, and the loader's lines (the first run writes the cache).
  auto messages = [](const std::string& out) {
    // Everything before the first message of the sort is cut off. If that message is missing,
    // substr throws and the test fails.
    const std::string action = out.substr(out.find("Processing the source file"));
    return std::regex_replace(action, std::regex(R"(\d+\.\d\d second)"), "#");
  };
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    // One destination, so that the messages name the same files.
    const ProgramResult memory = Run({"sort", Path("list.txt"), "-o", Path("out.txt"), "--by",
                                      "line", "--no-unique", "--threads", threads});
    // The result is read now because the next run writes to the same file.
    const std::string in_memory = ReadBytes(dir_ / "out.txt");
    // A line takes at least 21 bytes, so the 60000 lines come to more than 1.2 million and do not
    // fit a budget of 1M.
    const ProgramResult spilled =
        Run({"sort", Path("list.txt"), "-o", Path("out.txt"), "--by", "line", "--no-unique",
             "--threads", threads, "--memory", "1M"});
    ASSERT_EQ(memory.exit_code, 0) << memory.out << memory.err;
    EXPECT_EQ(spilled.exit_code, 0) << spilled.out << spilled.err;
    // Compared inside EXPECT_TRUE, so that a difference does not print two lists of more than a
    // megabyte each.
    EXPECT_TRUE(ReadBytes(dir_ / "out.txt") == in_memory);
    EXPECT_EQ(messages(spilled.out), messages(memory.out));
    // Whatever the sort put in the temporary folder must be gone when the program ends.
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"));
  }
}

}  // namespace
}  // namespace plk
