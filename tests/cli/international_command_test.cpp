// End-to-end runs of plk-cli with --international: forms of one address
// (letter case, Unicode or xn-- domain) are one address for dedupe, exclude,
// make rich and sort unique; results keep every address as it was read; a
// list's cache of one syntax never serves the other.
#include <gtest/gtest.h>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ProgramResult;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr const char* kExampleList =
    "jürgen@bücher.de\n"
    "JÜRGEN@BÜCHER.DE\n"
    "user@xn--bcher-kva.de\n"
    "jürgen@xn--bcher-kva.de\n"
    "用户@例子.广告\n"
    "mary@gmial.com\n";

class InternationalCommandTest : public testing::CliFixture {
 protected:
  std::string Write(const std::string& name, std::string_view bytes) {
    WriteBytes(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  std::string Out(const std::string& name) const { return (dir_ / name).string(); }
};

TEST_F(InternationalCommandTest, DedupeKeepsTheFirstFormOfEachAddress) {
  const std::string list = Write("list.txt", kExampleList);
  ProgramResult r =
      Run({"dedupe", list, "-o", Out("out.txt"), "--international", "--threads", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"),
            "jürgen@bücher.de\n"
            "user@xn--bcher-kva.de\n"
            "用户@例子.广告\n"
            "mary@gmial.com\n");

  // One worker gives the same bytes as several.
  r = Run({"dedupe", list, "-o", Out("one.txt"), "--international", "--threads", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "one.txt"), ReadBytes(dir_ / "out.txt"));

  // The cache written by that run is not taken by a run without the option,
  // nor the other way round: each run parses the list its own way.
  r = Run({"dedupe", list, "-o", Out("ascii.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string ascii = ReadBytes(dir_ / "ascii.txt");
  EXPECT_EQ(ascii.find("用户"), std::string::npos) << ascii;
  EXPECT_NE(ascii.find("user@xn--bcher-kva.de\n"), std::string::npos) << ascii;
  r = Run({"dedupe", list, "-o", Out("again.txt"), "--international"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "again.txt"), ReadBytes(dir_ / "out.txt"));
  r = Run({"dedupe", list, "-o", Out("ascii2.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "ascii2.txt"), ascii);
}

TEST_F(InternationalCommandTest, ExcludeRichAndSortTreatTheFormsAsOne) {
  const std::string list = Write("list.txt", kExampleList);
  const std::string exclude = Write("exclude.txt", "Jürgen@XN--BCHER-KVA.DE\n");
  ProgramResult r = Run({"exclude", list, exclude, "-o", Out("excluded.txt"), "--international"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "excluded.txt"),
            "user@xn--bcher-kva.de\n"
            "用户@例子.广告\n"
            "mary@gmial.com\n");

  const std::string donor = Write("donor.txt", "Jürgen Müller <JÜRGEN@bücher.de>\n");
  const std::string plain = Write("plain.txt", "jürgen@xn--bcher-kva.de\nmary@gmial.com\n");
  r = Run({"rich", plain, donor, "-o", Out("rich.txt"), "--international"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "rich.txt"),
            "Jürgen Müller <JÜRGEN@bücher.de>\n"
            "mary@gmial.com\n");

  r = Run({"sort", list, "--by", "line", "--unique", "-o", Out("sorted.txt"), "--international"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string sorted = ReadBytes(dir_ / "sorted.txt");
  // One line of the three Jürgen forms is left, beside the other three.
  std::size_t lines = 0;
  for (char c : sorted) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 4u) << sorted;
  EXPECT_NE(sorted.find("jürgen@bücher.de\n"), std::string::npos) << sorted;
  EXPECT_EQ(sorted.find("JÜRGEN@BÜCHER.DE"), std::string::npos) << sorted;
  EXPECT_EQ(sorted.find("jürgen@xn--bcher-kva.de"), std::string::npos) << sorted;
}

TEST_F(InternationalCommandTest, SplitNamesFilesByTheDomainAsRead) {
  const std::string list = Write("list.txt", kExampleList);
  std::filesystem::create_directories(dir_ / "parts");
  ProgramResult r = Run({"split", list, "--by", "sld", "--name", "sld", "--dir", Out("parts"),
                         "--international", "--quiet"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "parts" / "list-bücher.de"), "jürgen@bücher.de\nJÜRGEN@BÜCHER.DE\n");
  EXPECT_EQ(ReadBytes(dir_ / "parts" / "list-xn--bcher-kva.de"),
            "user@xn--bcher-kva.de\njürgen@xn--bcher-kva.de\n");
  EXPECT_EQ(ReadBytes(dir_ / "parts" / "list-例子.广告"), "用户@例子.广告\n");
  EXPECT_EQ(ReadBytes(dir_ / "parts" / "list-gmial.com"), "mary@gmial.com\n");
}

TEST_F(InternationalCommandTest, SaveStoresTheSettingAndRunReadsIt) {
  const std::string list = Write("list.txt", kExampleList);
  ProgramResult r = Run({"dedupe", list, "-o", Out("out.txt"), "--international", "--save"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const ProgramResult shown = Run({"settings", "show"});
  EXPECT_NE(shown.out.find("IntlAddresses = 1 (integer)"), std::string::npos) << shown.out;
  r = Run({"run", "--set", "Destination=" + Out("run.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "run.txt"), ReadBytes(dir_ / "out.txt"));
  // Without the flag a subcommand's job is an ASCII one, and --save says so.
  r = Run({"dedupe", list, "-o", Out("out2.txt"), "--save"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(Run({"settings", "show"}).out.find("IntlAddresses = 0 (integer)"), std::string::npos);
}

}  // namespace
}  // namespace plk
