// End-to-end runs of `plk-cli exclude`, `plk-cli rich` and `plk-cli poor`.
#include <gtest/gtest.h>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs three list commands in a scratch folder: one drops the lines whose address is in a second
// list, one takes names from a donor list and one reduces lines to their bare address. The tests
// write their input, run the program and compare exit codes, messages and the exact bytes of the
// result. With --save a run also stores its options, which a later "settings show" in the same
// test reads back.
class ExcludeRichPoorCommandTest : public testing::CliFixture {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, std::string_view bytes) {
    WriteBytes(dir_ / name, bytes);
    return Path(name);
  }
  // The same file, named relative to the working folder the program inherits.
  std::string Relative(const std::string& name) const {
    // The file need not exist yet, as with out.txt: std::filesystem::relative accepts a path whose
    // last part is missing.
    return std::filesystem::relative(dir_ / name).string();
  }
};

TEST_F(ExcludeRichPoorCommandTest, Exclude) {
  const std::string source = Write("list.txt", "a@example.org\nb@example.org\nc@example.org\n");
  const std::string exclude = Write("exclude.txt", "B@Example.org\n");
  // Relative paths work: the job gets them absolute.
  ProgramResult r =
      Run({"exclude", Relative("list.txt"), Relative("exclude.txt"), "-o", Relative("out.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@example.org\nc@example.org\n");
  EXPECT_NE(r.out.find("1 lines was excluded (was present in exclude file)"), std::string::npos)
      << r.out;
  // The cache is placed beside the exclude list and stays there after the run.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "exclude.txt.plkcache"));

  // In place, stored for the wizard with --save.
  r = Run({"exclude", source, exclude, "--in-place", "--save", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The first run wrote to out.txt, so list.txt still had its three lines until this one replaced
  // it.
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "a@example.org\nc@example.org\n");
  const ProgramResult shown = Run({"settings", "show"});
  EXPECT_NE(shown.out.find("OpType = 3 (integer)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Exclude = \"" + exclude + "\""), std::string::npos) << shown.out;

  // Usage errors and a failing job.
  EXPECT_EQ(Run({"exclude", source, "--in-place"}).exit_code, 2);  // no EXCLUDE
  EXPECT_EQ(Run({"exclude", source, exclude}).exit_code, 2);       // no destination
  // A job that starts and then fails gives 1, unlike the usage errors above. The new name out2.txt
  // is needed for the last check, because out.txt still exists from the first run.
  r = Run({"exclude", source, Path("missing.txt"), "-o", Path("out2.txt")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Unable to open file for cache: '" + Path("missing.txt") + "'"),
            std::string::npos)
      << r.out << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out2.txt"));
}

TEST_F(ExcludeRichPoorCommandTest, RichNamesOption) {
  const std::string source = Write("list.txt", "Al <a@example.org>\nb@example.org\n");
  const std::string donor = Write("donor.txt", "Alice <a@example.org>\nBo <B@example.org>\n");
  const struct {
    std::vector<std::string> names;
    std::string output;
  } cases[] = {
      {{}, "Al <a@example.org>\nBo <B@example.org>\n"},  // add, the default
      {{"--names", "add"}, "Al <a@example.org>\nBo <B@example.org>\n"},
      {{"--names", "longest"}, "Alice <a@example.org>\nBo <B@example.org>\n"},
      {{"--names", "replace"}, "Alice <a@example.org>\nBo <B@example.org>\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"rich", source, donor, "-o", Path("out.txt")};
    args.insert(args.end(), c.names.begin(), c.names.end());
    // Neighbouring cases expect the same bytes, so an old out.txt could pass for the result of a
    // run that wrote nothing.
    std::filesystem::remove(dir_ / "out.txt");
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(ReadBytes(dir_ / "out.txt"), c.output) << args.back();
  }
  EXPECT_EQ(Run({"rich", source, donor, "-o", Path("out.txt"), "--names", "all"}).exit_code, 2);
  EXPECT_EQ(Run({"rich", source, "-o", Path("out.txt")}).exit_code, 2);  // no DONOR

  const ProgramResult help = Run({"rich", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--names"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("=add"), std::string::npos) << help.out;

  EXPECT_EQ(
      Run({"rich", source, donor, "-o", Path("out.txt"), "--names", "longest", "--save", "--quiet"})
          .exit_code,
      0);
  const ProgramResult shown = Run({"settings", "show"});
  EXPECT_NE(shown.out.find("OpType = 4 (integer)"), std::string::npos) << shown.out;
  // The choice is stored as a number, 1 for "longest". Renumbering the choices would change the
  // meaning of settings already saved.
  EXPECT_NE(shown.out.find("ChangeType = 1 (integer)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Donor = \"" + donor + "\""), std::string::npos) << shown.out;
}

TEST_F(ExcludeRichPoorCommandTest, RichWithNothingToAddFailsAndWritesNothing) {
  const std::string source = Write("list.txt", "Al <a@example.org>\n");
  const std::string donor = Write("donor.txt", "Alice <a@example.org>\n");
  // Al already has a name and the default only fills in missing ones. That counts as a failed job,
  // not as an unchanged copy: the reason goes to stdout and the abort line to stderr.
  const ProgramResult r = Run({"rich", source, donor, "-o", Path("out.txt")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("No new names were found in the donor file"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Operation aborted!"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
}

TEST_F(ExcludeRichPoorCommandTest, Poor) {
  // The quoted name holds a comma, the address mixes upper and lower case and the lines end in
  // CRLF. Only the name may go, and the line without an address must pass through as read.
  const std::string source =
      Write("list.txt", "\"Smith, John\" <John.Smith@Example.org>\r\nno address\r\n");
  ProgramResult r = Run({"poor", source, "-o", Path("out.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "John.Smith@Example.org\r\nno address\r\n");
  r = Run({"poor", Relative("list.txt"), "--in-place", "--quiet"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), "John.Smith@Example.org\r\nno address\r\n");
  EXPECT_EQ(Run({"poor", source}).exit_code, 2);
}

}  // namespace
}  // namespace plk
