#include "actions/split_list.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "actions/output_file_cache.h"
#include "actions/split_naming.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

constexpr int kSplit = 1;

// ---- Names and address values ----

TEST(SplitNaming, AddressParts) {
  const struct {
    std::u16string address, mailbox, first_level, second_level;
  } cases[] = {
      {u"john@example.org", u"john", u"org", u"example.org"},
      {u"a.b@mail.example.co.uk", u"a.b", u"uk", u"co.uk"},
      {u"x@Mail.Example.COM", u"x", u"COM", u"Example.COM"},
      {u"..@example.com", u"..", u"com", u"example.com"},
      {u"x@..com", u"x", u"com", u".com"},
      {u"no-at-sign.org", u"no-at-sign.org", u"org", u"no-at-sign.org"},
      {u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    const AddressParts parts = SplitAddressParts(c.address);
    EXPECT_EQ(parts.mailbox, c.mailbox) << Utf16ToUtf8(c.address);
    EXPECT_EQ(parts.first_level, c.first_level) << Utf16ToUtf8(c.address);
    EXPECT_EQ(parts.second_level, c.second_level) << Utf16ToUtf8(c.address);
  }
}

TEST(SplitNaming, StemNameAndPath) {
  EXPECT_EQ(FileStem(u"/data/clients.txt"), u"clients");
  EXPECT_EQ(FileStem(u"/data/clients.v2.txt"), u"clients.v2");
  EXPECT_EQ(FileStem(u"/data/clients"), u"clients");
  EXPECT_EQ(FileStem(u"/data/.list"), u".list");
  EXPECT_EQ(FileStem(u"/data/.list.txt"), u".list");
  EXPECT_EQ(FileStem(u"/data.d/clients"), u"clients");
  EXPECT_EQ(FileStem(u"clients.txt"), u"clients");

  // Suffixes come from the list's data: none can add a path component.
  EXPECT_EQ(OutputFileName(u"c", u"007"), u"c-007");
  EXPECT_EQ(OutputFileName(u"c", u".."), u"c-..");
  EXPECT_EQ(OutputFileName(u"c", u"."), u"c-.");
  EXPECT_EQ(OutputFileName(u"c", u"../x"), u"c-.._x");
  EXPECT_EQ(OutputFileName(u"c", u"a/b"), u"c-a_b");
  EXPECT_EQ(OutputFileName(u"c", std::u16string(u"a\0b", 3)), u"c-a_b");
  EXPECT_EQ(OutputFileName(u"c", u""), u"c-");

  EXPECT_EQ(JoinOutputPath(u"/out", u"c-000"), u"/out/c-000");
  EXPECT_EQ(JoinOutputPath(u"/out/", u"c-000"), u"/out/c-000");
  EXPECT_EQ(JoinOutputPath(u"/", u"c-000"), u"/c-000");
  EXPECT_EQ(JoinOutputPath(u"", u"c-000"), u"c-000");
}

// ---- The action ----

class SplitListTest : public ActionFixture {
 protected:
  SplitListTest() {
    settings_.SetInt("EnableLog", 1);
    std::filesystem::create_directories(dir_ / "out");
    settings_.SetString("DestinationDir", dir_.U16Path("out"));
  }
  // The lists here have CR LF line ends, and so have the split files; how LF
  // lists are split is in line_end_test.cpp.
  void UseList(std::string_view bytes, const std::string& name = "clients.txt") {
    const bool utf16 = bytes.starts_with("\xFF\xFE");
    settings_.SetString("Source",
                        File(name, utf16 ? std::string(bytes) : testing::CrLfLines(bytes)));
  }
  void Use(int criterion, int param, int name_add) {
    settings_.SetInt("SplitCriterion", criterion);
    settings_.SetInt("SplitParam", param);
    settings_.SetInt("NameAdd", name_add);
  }
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Out(const std::string& name) const { return Read("out/" + name); }
  std::string OutPath(const std::string& name) const { return (dir_ / "out" / name).string(); }
  std::string Closed(const std::string& name, int chars, int lines) const {
    return "File '" + OutPath(name) + "' closed.\r\n" + std::to_string(chars) + " bytes in " +
           std::to_string(lines) + " lines saved.";
  }
  bool HasDetail(const std::string& text) const {
    const auto details = reporter_.Details();
    return std::find(details.begin(), details.end(), text) != details.end();
  }
  bool HasLog(const std::string& text) const {
    const auto logs = reporter_.Logs();
    return std::find(logs.begin(), logs.end(), text) != logs.end();
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

TEST_F(SplitListTest, ByCountThreeFilesNumberedFromZero) {
  // The counter names a file first and goes up afterwards, so the first file
  // is clients-000.
  const std::string list =
      "a@example.org\nb@example.org\nc@example.org\nd@example.org\n"
      "e@example.org\nf@example.org\ng@example.org\n";
  UseList(list);
  Use(1, 3, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));
  EXPECT_EQ(Out("clients-000"), Lines({"a@example.org", "b@example.org", "c@example.org"}));
  EXPECT_EQ(Out("clients-001"), Lines({"d@example.org", "e@example.org", "f@example.org"}));
  EXPECT_EQ(Out("clients-002"), Lines({"g@example.org"}));

  // Closing a file for the next is a log message; the last one only a
  // detail line.
  EXPECT_TRUE(HasLog(Closed("clients-000", 45, 3)));
  EXPECT_TRUE(HasLog(Closed("clients-001", 45, 3)));
  EXPECT_FALSE(HasLog(Closed("clients-002", 15, 1)));
  EXPECT_TRUE(HasDetail(Closed("clients-002", 15, 1)));
  for (const char* name : {"clients-000", "clients-001", "clients-002"}) {
    EXPECT_TRUE(HasDetail("Output file '" + OutPath(name) + "' created.")) << name;
  }
  EXPECT_TRUE(HasLog("7 lines are saved successfully"));
  EXPECT_TRUE(HasLog("3 output files has been created"));
  EXPECT_FALSE(reporter_.LogContains("with errors are saved as is"));
  EXPECT_EQ(reporter_.Statuses().back(), "Complete!");
  EXPECT_TRUE(reporter_.LogContains("Save time "));
  // Nothing else: the source is untouched, no temporary file, no cache.
  EXPECT_EQ(Read("clients.txt"), testing::CrLfLines(list));
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_FALSE(Exists("clients.txt.plkcache"));
}

TEST_F(SplitListTest, BySizeBoundaryIsAtOrBelowTheLimit) {
  // "<x...x> <a@example.org>" formats to the name's length + 16 characters.
  auto line_of = [](std::size_t formatted) {
    return std::string(formatted - 16, 'x') + " <a@example.org>";
  };
  const struct {
    const char* what;
    std::vector<std::size_t> lengths;
    std::vector<std::vector<std::size_t>> files;  // line lengths per file
  } cases[] = {
      // Each line counts with its CR LF: 512 + 512 = 1024, the second line
      // still fits.
      {"exactly 1024", {510, 510, 20}, {{510, 510}, {20}}},
      {"one over", {510, 511}, {{510}, {511}}},
      {"longer than the limit alone", {2000, 20, 20}, {{2000}, {20, 20}}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    std::string list;
    for (std::size_t n : c.lengths) list += line_of(n) + "\r\n";
    UseList(list);
    Use(0, 1, 0);
    EXPECT_TRUE(Run(kSplit)) << c.what;
    const auto files = OutFiles();
    ASSERT_EQ(files.size(), c.files.size()) << c.what;
    for (std::size_t f = 0; f < files.size(); ++f) {
      std::vector<std::string> expected;
      for (std::size_t n : c.files[f]) expected.push_back(line_of(n));
      EXPECT_EQ(Out(files[f]), Lines(expected)) << c.what << " file " << f;
    }
  }
}

// The limit is on the bytes of the file as written (a character of two bytes
// counts twice), invalid lines included: no file passes it unless one line
// alone does, and the log's counts are those of the file.
TEST_F(SplitListTest, BySizeCountsTheBytesAndLinesOfTheFile) {
  const std::string wide_name = [] {
    std::string name;
    for (int i = 0; i < 300; ++i) name += "\xC3\xA9";  // 300 x U+00E9, 600 bytes
    return name;
  }();
  const std::string wide = wide_name + " <a@example.org>";  // 616 bytes
  const std::string valid(500, 'x');
  const std::string invalid(600, 'y');  // no address
  UseList(wide + "\n" + wide + "\n" + valid + " <b@example.org>\n" + invalid + "\nc@example.org\n");
  Use(0, 1, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(),
            (std::vector<std::string>{"clients-000", "clients-001", "clients-002", "clients-003"}));
  EXPECT_EQ(Out("clients-000"), wide + "\r\n");
  EXPECT_EQ(Out("clients-001"), wide + "\r\n");
  // The invalid line would take the third file past 1 KB: it goes, as it
  // is, ahead of the next address in the next file.
  EXPECT_EQ(Out("clients-002"), valid + " <b@example.org>\r\n");
  EXPECT_EQ(Out("clients-003"), invalid + "\r\nc@example.org\r\n");
  for (const auto& name : OutFiles()) EXPECT_LE(Out(name).size(), 1024u) << name;
  EXPECT_TRUE(HasLog(Closed("clients-000", 618, 1)));
  EXPECT_TRUE(HasLog(Closed("clients-002", 518, 1)));
  EXPECT_TRUE(HasDetail(Closed("clients-003", 617, 2)));
  EXPECT_TRUE(HasLog("4 lines are saved successfully"));
}

TEST_F(SplitListTest, ParamZeroGivesEveryAddressItsOwnFile) {
  for (int criterion : {0, 1}) {
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    UseList("a@example.org\nb@example.org\nc@example.org\n");
    Use(criterion, 0, 0);
    EXPECT_TRUE(Run(kSplit)) << criterion;
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}))
        << criterion;
    EXPECT_EQ(Out("clients-002"), "c@example.org\r\n") << criterion;
  }
}

TEST_F(SplitListTest, ByFirstLevelDomainNamedByIt) {
  UseList("a@one.com\nb@two.com\nc@one.org\n");
  Use(2, 0, 1);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-com", "clients-org"}));
  EXPECT_EQ(Out("clients-com"), Lines({"a@one.com", "b@two.com"}));
  EXPECT_TRUE(HasLog("2 output files has been created"));

  // Unsorted: the lines of one domain are gathered by appending, and the
  // name counts once.
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  UseList("a@one.com\nb@one.org\nc@two.COM\nd@two.org\n");
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-com", "clients-org"}));
  EXPECT_EQ(Out("clients-com"), Lines({"a@one.com", "c@two.COM"}));
  EXPECT_EQ(Out("clients-org"), Lines({"b@one.org", "d@two.org"}));
  EXPECT_TRUE(HasLog("2 output files has been created"));
  EXPECT_TRUE(HasLog("4 lines are saved successfully"));
  // Three closes for the next file, as log messages; the last a detail.
  EXPECT_TRUE(HasLog(Closed("clients-com", 11, 1)));
  EXPECT_TRUE(HasLog(Closed("clients-org", 11, 1)));
  EXPECT_TRUE(HasDetail(Closed("clients-org", 11, 1)));
}

TEST_F(SplitListTest, TextCriterionFollowsOnlyTheNamingOfItsOwnKind) {
  // Criterion 2 named by number: the first-level reference is never filled,
  // so every valid line begins a new file.
  UseList("a@one.com\nb@two.com\nc@three.com\n");
  Use(2, 0, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));

  // Criterion 4 named by first-level domain: the mailbox reference stays
  // empty too; each line reopens clients-com and appends to it.
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  Use(4, 0, 1);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-com"}));
  EXPECT_EQ(Out("clients-com"), Lines({"a@one.com", "b@two.com", "c@three.com"}));
  EXPECT_TRUE(HasLog("1 output files has been created"));
  EXPECT_TRUE(HasLog(Closed("clients-com", 11, 1)));
}

TEST_F(SplitListTest, BySecondLevelDomainAndByMailbox) {
  UseList("a@mail.example.com\nb@Example.COM\nc@example.org\nd@news.example.org\n");
  Use(3, 0, 2);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-example.com", "clients-example.org"}));
  EXPECT_EQ(Out("clients-example.com"), Lines({"a@mail.example.com", "b@Example.COM"}));
  EXPECT_EQ(Out("clients-example.org"), Lines({"c@example.org", "d@news.example.org"}));

  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  UseList("Info@a.com\ninfo@b.org\nsales@a.com\nSales@c.net\n");
  Use(4, 0, 3);
  EXPECT_TRUE(Run(kSplit));
  // The first address of each file gives the name, lower-cased.
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-info", "clients-sales"}));
  EXPECT_EQ(Out("clients-info"), Lines({"Info@a.com", "info@b.org"}));
  EXPECT_EQ(Out("clients-sales"), Lines({"sales@a.com", "Sales@c.net"}));
}

// Values that differ only in case are one value: one file each, named in
// lower case, whatever the case of the address that opens it; a value that
// comes back in another case goes into the same file.
TEST_F(SplitListTest, MixedCaseValuesGiveOneLowerCaseFileEach) {
  const struct {
    const char* what;
    int criterion;
    int name_add;
    const char* list;
    std::vector<std::string> files;
    std::vector<std::string> first_file_lines;
  } cases[] = {
      {"second-level domain",
       3,
       2,
       "a@Mail.EXAMPLE.com\nb@other.NET\nc@example.COM\nd@News.Other.net\ne@eXample.Com\n",
       {"clients-example.com", "clients-other.net"},
       {"a@Mail.EXAMPLE.com", "c@example.COM", "e@eXample.Com"}},
      {"mailbox",
       4,
       3,
       "Info@a.com\nSALES@b.org\ninfo@c.net\nsales@d.com\niNFO@e.org\n",
       {"clients-info", "clients-sales"},
       {"Info@a.com", "info@c.net", "iNFO@e.org"}},
      {"first-level domain",
       2,
       1,
       "a@one.COM\nb@two.Org\nc@three.com\nd@four.ORG\n",
       {"clients-com", "clients-org"},
       {"a@one.COM", "c@three.com"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    reporter_.Clear();
    UseList(c.list);
    Use(c.criterion, 0, c.name_add);
    EXPECT_TRUE(Run(kSplit));
    EXPECT_EQ(OutFiles(), c.files);
    EXPECT_EQ(Out(c.files[0]), Lines(c.first_file_lines));
    EXPECT_TRUE(HasLog(std::to_string(c.files.size()) + " output files has been created"));
  }
}

TEST_F(SplitListTest, AddressFormsGiveTheSameValues) {
  UseList("John <a@example.com>\n<b@example.com>\nc@example.com (work)\n\"Doe\" <d@example.com>\n");
  Use(2, 0, 1);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-com"}));
  EXPECT_EQ(Out("clients-com"), Lines({"John <a@example.com>", "b@example.com", "c@example.com",
                                       "\"Doe\" <d@example.com>"}));
  EXPECT_TRUE(HasLog("1 output files has been created"));
}

TEST_F(SplitListTest, ExistingFilesAreAppendedToAndNotCounted) {
  // clients-000 exists: part 0 is appended to it, parts 1 and 2 are new. Its
  // last line has no line end: it gets one before the appended lines.
  testing::WriteBytes(dir_ / "out" / "clients-000", "old");
  UseList("a@example.org\nb@example.org\nc@example.org\n");
  Use(1, 1, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));
  EXPECT_EQ(Out("clients-000"), "old\r\na@example.org\r\n");
  EXPECT_EQ(Out("clients-001"), "b@example.org\r\n");
  EXPECT_EQ(Out("clients-002"), "c@example.org\r\n");
  EXPECT_TRUE(HasLog("2 output files has been created"));
  // The per-file count starts afresh for an appended file.
  EXPECT_TRUE(HasLog(Closed("clients-000", 15, 1)));

  // Only clients-001 exists: 000 and 002 are created, 001 appended to.
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  testing::WriteBytes(dir_ / "out" / "clients-001", "old\r\n");
  UseList("a@example.org\nb@example.org\nc@example.org\n");
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));
  EXPECT_EQ(Out("clients-000"), "a@example.org\r\n");
  EXPECT_EQ(Out("clients-001"), "old\r\nb@example.org\r\n");
  EXPECT_TRUE(HasLog("2 output files has been created"));

  // A second run over the same folder appends part k to part k and creates
  // nothing.
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  UseList("a@example.org\nb@example.org\nc@example.org\nd@example.org\ne@example.org\n");
  Use(1, 2, 0);
  ASSERT_TRUE(Run(kSplit));
  EXPECT_TRUE(HasLog("3 output files has been created"));
  ASSERT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001", "clients-002"}));
  EXPECT_EQ(Out("clients-000"),
            Lines({"a@example.org", "b@example.org", "a@example.org", "b@example.org"}));
  EXPECT_EQ(Out("clients-001"),
            Lines({"c@example.org", "d@example.org", "c@example.org", "d@example.org"}));
  EXPECT_EQ(Out("clients-002"), Lines({"e@example.org", "e@example.org"}));
  EXPECT_TRUE(HasLog("0 output files has been created"));
}

TEST_F(SplitListTest, InvalidLinesGoAsTheyAreIntoTheOpenFile) {
  UseList(
      "  junk one  \r\n"    // 1 before any address: kept for the first file
      "\r\n"                // 2 empty: nothing
      " \t\v \r\n"          // 3 blanks only: nothing
      "%20\r\n"             // 4 an escaped blank only: nothing
      "first@a.com\r\n"     // 5
      "bad%20line\r\n"      // 6 decoded and trimmed
      "second@b.com\r\n");  // 7
  Use(1, 1, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000", "clients-001"}));
  EXPECT_EQ(Out("clients-000"), Lines({"junk one", "first@a.com", "bad line"}));
  EXPECT_EQ(Out("clients-001"), Lines({"second@b.com"}));
  EXPECT_EQ(reporter_.Details().front(), "INV: Line#1: junk one");
  EXPECT_TRUE(HasDetail("INV: Line#6: bad line"));
  EXPECT_FALSE(reporter_.Details()[1].starts_with("INV"));
  // The counts are those of the file: its bytes and all its lines.
  EXPECT_TRUE(HasLog(Closed("clients-000", 10 + 13 + 10, 3)));
  EXPECT_TRUE(HasLog("2 lines are saved successfully"));
  EXPECT_TRUE(
      HasLog("2 lines are saved successfully and 2 line(s) with errors are saved as is\r\n"
             "Maybe you should clean source file at first"));
  EXPECT_TRUE(HasLog("2 output files has been created"));
}

TEST_F(SplitListTest, ListWithoutAnyAddressCreatesNoFile) {
  UseList("nothing\r\nhere\r\n");
  Use(0, 250, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"INV: Line#1: nothing", "INV: Line#2: here"}));
  EXPECT_TRUE(HasLog("0 output files has been created"));
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
}

TEST_F(SplitListTest, Utf16SourceKeepsItsLeadingInvalidLines) {
  // The lines before the first address are read again from the source; the
  // byte-order mark at its start is skipped again.
  std::string list = "\xFF\xFE";
  for (char c : std::string("junk\r\na@b.com\r\n")) list += std::string{c, '\0'};
  UseList(list);
  Use(0, 250, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(Out("clients-000"), Lines({"junk", "a@b.com"}));
}

TEST_F(SplitListTest, EscapesAreDecodedBeforeEverything) {
  // UTF-8 (the fixture's code page): a multi-byte run becomes one character,
  // written back in UTF-8.
  UseList(
      "john%40example.org\r\nJ%C3%B6rg %3Cj%40example.com%3E\r\nEuro%u20AC <e@example.com>\r\n"
      "%FF%FE <s@example.com>\r\n");
  Use(0, 250, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(Out("clients-000"),
            Lines({"john@example.org", "J\xC3\xB6rg <j@example.com>",
                   "Euro\xE2\x82\xAC <e@example.com>", "\xFF\xFE <s@example.com>"}));

  // Windows-1252: the same escapes stand for other characters.
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  settings_.SetInt("CodePage", 1252);
  UseList(
      "J%F6rg <j@example.com>\r\nEuro%u20AC <e@example.com>\r\n%C3%B6 <o@example.com>\r\n"
      "Greek%u03A9 <g@example.com>\r\n");
  EXPECT_TRUE(Run(kSplit));
  // "%C3%B6" is two characters in 1252 and comes back as the same bytes;
  // what 1252 lacks is written as "#".
  EXPECT_EQ(Out("clients-000"), Lines({"J\xF6rg <j@example.com>", "Euro\x80 <e@example.com>",
                                       "\xC3\xB6 <o@example.com>", "Greek# <g@example.com>"}));
  EXPECT_TRUE(HasDetail("Output file '" + OutPath("clients-000") + "' created."));
}

TEST_F(SplitListTest, EscapedTrailingTextIsTrimmedAndReported) {
  UseList("%09%20broken%20line%0B\r\n%3Ca@example.com%3E\r\n");
  Use(0, 250, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(reporter_.Details().front(), "INV: Line#1: broken line");
  EXPECT_EQ(Out("clients-000"), Lines({"broken line", "a@example.com"}));
}

TEST_F(SplitListTest, DestinationFolderWithOrWithoutSeparatorAndEmpty) {
  UseList("a@example.org\n");
  Use(0, 250, 0);
  settings_.SetString("DestinationDir", dir_.U16Path("out") + u"/");
  ASSERT_TRUE(Run(kSplit));
  const auto with_separator = reporter_.Details();
  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  settings_.SetString("DestinationDir", dir_.U16Path("out"));
  ASSERT_TRUE(Run(kSplit));
  EXPECT_EQ(reporter_.Details(), with_separator);
  EXPECT_TRUE(HasDetail("Output file '" + OutPath("clients-000") + "' created."));

  // An empty folder: the bare name, in the current directory.
  std::filesystem::create_directories(dir_ / "cwd");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "cwd");
  settings_.SetString("DestinationDir", u"");
  const bool ok = Run(kSplit);
  std::filesystem::current_path(previous);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("cwd/clients-000"), "a@example.org\r\n");
  EXPECT_TRUE(HasDetail("Output file 'clients-000' created."));
}

TEST_F(SplitListTest, NamesFromTheDataStayInTheFolder) {
  // Mailboxes of dots, and escaped slashes that can never be part of an
  // address: every file lands in the output folder, nothing outside it.
  UseList(
      "..@example.com\n.@example.com\na%2F..%2F..%2Fx@example.com\n%2E%2E%2Fevil@example.com\n");
  Use(4, 0, 3);
  std::filesystem::create_directories(dir_ / "out" / "deep");
  settings_.SetString("DestinationDir", dir_.U16Path("out/deep"));
  EXPECT_TRUE(Run(kSplit));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "out" / "deep")) {
    EXPECT_TRUE(e.is_regular_file()) << e.path();
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"clients-.", "clients-..", "clients-evil", "clients-x"}));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"deep"}));
  EXPECT_EQ(Read("out/deep/clients-.."), "..@example.com\r\n");
  EXPECT_EQ(Read("out/deep/clients-x"), "x@example.com\r\n");
  EXPECT_EQ(Read("out/deep/clients-."), ".@example.com\r\n");
  EXPECT_EQ(Read("out/deep/clients-evil"), "evil@example.com\r\n");
}

TEST_F(SplitListTest, StemAndOtherValues) {
  // A name that only begins with "." keeps it; an unknown naming gives no
  // suffix; an unknown criterion never begins a second file.
  UseList("a@example.org\nb@example.net\n", ".hidden");
  Use(7, 0, 9);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{".hidden-"}));
  EXPECT_EQ(Out(".hidden-"), Lines({"a@example.org", "b@example.net"}));

  std::filesystem::remove_all(dir_ / "out");
  std::filesystem::create_directories(dir_ / "out");
  UseList("a@example.org\n", "clients.v2.txt");
  Use(0, 250, 0);
  EXPECT_TRUE(Run(kSplit));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients.v2-000"}));
}

TEST_F(SplitListTest, FileThatCannotBeCreatedLeavesTheFolderAsItWas) {
  // The second name is taken by a folder.
  std::filesystem::create_directories(dir_ / "out" / "clients-org");
  UseList("a@example.com\nb@example.org\nc@example.net\n");
  Use(2, 0, 1);
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(
      HasLog("Unable to create output file '" + OutPath("clients-org") + "': Is a directory"));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-org"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out" / "clients-org"));
  // Nothing was saved, and the log does not say otherwise.
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
  EXPECT_FALSE(reporter_.LogContains("output files has been created"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");

  // A folder that does not exist.
  settings_.SetString("DestinationDir", dir_.U16Path("missing"));
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(HasLog("Unable to create output file '" +
                     (dir_ / "missing" / "clients-com").string() + "': No such file or directory"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(SplitListTest, FailedWriteIsReportedNotTakenForSuccess) {
  testing::FaultyFileSystem fs;
  fs.write_budget = 20;  // a full disk after 20 bytes
  fs_ = &fs;
  UseList("a@example.org\nb@example.org\nc@example.org\n");
  Use(1, 1, 0);
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '" + OutPath("clients-001") + "'"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  // The part written in full is not kept either.
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(SplitListTest, UnsortedListWithMoreValuesThanOpenFilesWritesWhatReopeningWrote) {
  // More second-level domains than files stay open, in random order, with
  // invalid lines between them and one domain's file there before the run.
  // Every file must hold exactly what closing and reopening it at every
  // change wrote: its lines in list order, appended to what it held, and the
  // log must tell the same closes in the same order.
  const int kDomains = static_cast<int>(OutputFileCache::DefaultCapacity()) * 3 + 7;
  std::mt19937 random(1214);
  std::string list = "junk before\n";
  std::vector<std::string> domains;
  std::vector<std::string> lines;
  for (int i = 0; i < 4000; ++i) {
    if (i % 97 == 5) {
      lines.push_back("junk " + std::to_string(i));
      domains.push_back("");
      continue;
    }
    // Most lines from a few domains, as in real lists, the rest from many.
    const unsigned pick = random() % 5 == 0 ? random() % kDomains : random() % 10;
    const std::string domain = "d" + std::to_string(pick) + ".com";
    lines.push_back("u" + std::to_string(i) + "@" + domain);
    domains.push_back(domain);
  }
  for (const std::string& line : lines) list += line + "\n";
  UseList(list);
  testing::WriteBytes(dir_ / "out" / "clients-d3.com", "earlier@d3.com\r\n");
  Use(3, 0, 2);
  testing::FaultyFileSystem fs;  // only to count the opens
  fs_ = &fs;
  ASSERT_TRUE(Run(kSplit));

  // What reopening every file wrote, and the closes it logged.
  std::map<std::string, std::string> expected;
  expected["clients-d3.com"] = "earlier@d3.com\r\n";
  std::vector<std::string> closes;
  std::string current;
  // The counts of a close are the bytes and all lines written to the file.
  int chars = 0, written = 0, changes = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string text = lines[i];
    if (domains[i].empty()) {
      expected[current] += text + "\r\n";
      chars += static_cast<int>(text.size()) + 2;
      ++written;
      continue;
    }
    const std::string name = "clients-" + domains[i];
    if (name != current) {
      if (!current.empty()) closes.push_back(Closed(current, chars, written));
      if (current.empty()) {
        expected[name] += "junk before\r\n";
        chars = 13;
        written = 1;
      } else {
        chars = 0;
        written = 0;
      }
      current = name;
      ++changes;
    }
    expected[name] += text + "\r\n";
    chars += static_cast<int>(text.size()) + 2;
    ++written;
  }
  std::vector<std::string> names;
  for (const auto& [name, bytes] : expected) names.push_back(name);
  ASSERT_EQ(OutFiles(), names);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(Out(name), bytes) << name;

  std::vector<std::string> logged_closes;
  for (const std::string& log : reporter_.Logs()) {
    if (log.starts_with("File '")) logged_closes.push_back(log);
  }
  EXPECT_EQ(logged_closes, closes);
  EXPECT_TRUE(HasDetail(Closed(current, chars, written)));
  EXPECT_TRUE(HasLog(std::to_string(names.size() - 1) + " output files has been created"));

  // Files stayed open between lines: far fewer opens than changes of file,
  // but more than files, since the bound made some close early. The parts
  // are written to their temporary files.
  std::size_t output_opens = 0;
  for (const auto& open : fs.opens) {
    if (open.path.parent_path() == dir_ / "out" &&
        TempFileOwnerPid(open.path.filename().string()) && (open.flags & O_ACCMODE) != O_RDONLY) {
      ++output_opens;
    }
  }
  EXPECT_GT(output_opens, names.size());
  EXPECT_LT(output_opens, static_cast<std::size_t>(changes) / 2);
}

// Counts the status reads, which resolving a path takes one of per
// component.
class StatCountingFileSystem : public testing::FaultyFileSystem {
 public:
  int stats = 0;
  FileStatus Stat(const std::filesystem::path& path, bool follow) override {
    ++stats;
    return FaultyFileSystem::Stat(path, follow);
  }
};

TEST_F(SplitListTest, ReopenedPartsAreReachedWithoutResolvingTheirPathAgain) {
  // Far more values than files stay open, in random order: most lines
  // reopen their part. The folder is resolved once; a reopen reads no status
  // at all, so the split reads a few a part however often each is reopened.
  const int kDomains = static_cast<int>(OutputFileCache::DefaultCapacity()) * 3 + 7;
  std::mt19937 random(1219);
  std::string list;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 4000; ++i) {
    const std::string domain = "d" + std::to_string(random() % kDomains) + ".com";
    const std::string line = "u" + std::to_string(i) + "@" + domain;
    list += line + "\n";
    expected["clients-" + domain] += line + "\r\n";
  }
  UseList(list);
  Use(3, 0, 2);
  StatCountingFileSystem fs;
  fs_ = &fs;
  ASSERT_TRUE(Run(kSplit));
  for (const auto& [name, bytes] : expected) EXPECT_EQ(Out(name), bytes) << name;

  std::size_t reopens = 0;
  for (const auto& open : fs.opens) {
    if (TempFileOwnerPid(open.path.filename().string()) && (open.flags & O_ACCMODE) == O_WRONLY &&
        (open.flags & O_EXCL) == 0) {
      ++reopens;
    }
  }
  const std::size_t parts = expected.size();
  ASSERT_GT(reopens, 5 * parts);  // the case this is about
  EXPECT_LT(static_cast<std::size_t>(fs.stats), 6 * parts + 50);
}

TEST_F(SplitListTest, PartWhoseTemporaryFileVanishedFailsTheSplit) {
  // The first part is closed to make room for others, then its temporary
  // file is removed behind the split's back. Starting it again empty would
  // lose its first line and still report success; the split fails instead
  // and the folder stays as it was.
  const int kOthers = static_cast<int>(OutputFileCache::DefaultCapacity()) + 2;
  std::string list = "first@d0.com\n";
  for (int i = 1; i <= kOthers; ++i) list += "a@d" + std::to_string(i) + ".com\n";
  list += "second@d0.com\n";
  UseList(list);
  Use(3, 0, 2);
  const std::string last =
      "Output file '" + OutPath("clients-d" + std::to_string(kOthers) + ".com") + "' created.";
  bool removed = false;
  hook_ = [&](JobRun&, const Report& report) {
    if (!report.detail || Utf16ToUtf8(report.text) != last) return;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "out")) {
      if (TempFileOwnerPid(e.path().filename().string()) &&
          testing::ReadBytes(e.path()) == "first@d0.com\r\n") {
        removed = std::filesystem::remove(e.path());
      }
    }
  };
  EXPECT_FALSE(Run(kSplit));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(reporter_.LogContains("Unable to create output file '" + OutPath("clients-d0.com")));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(SplitListTest, FailedWriteToAFileKeptOpenIsReported) {
  testing::FaultyFileSystem fs;
  fs.write_budget = 40;  // a full disk after 40 bytes
  fs_ = &fs;
  UseList("a@one.com\nb@two.org\nc@three.com\nd@four.org\ne@five.net\n");
  Use(2, 0, 1);
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(SplitListTest, MissingOrEmptySourceFails) {
  settings_.SetString("Source", dir_.U16Path("missing.txt"));
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(reporter_.LogContains("Unable to open source file '"));
  UseList("");
  EXPECT_FALSE(Run(kSplit));
  EXPECT_TRUE(reporter_.LogContains("Empty source file '"));
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(SplitListTest, StopLeavesTheFolderAsItWasWithoutSummary) {
  testing::WriteBytes(dir_ / "out" / "clients-000", "old\r\n");
  std::string list;
  for (int i = 0; i < 50; ++i) list += "user" + std::to_string(i) + "@example.org\n";
  UseList(list);
  Use(1, 10, 0);
  hook_ = [this](JobRun& job, const Report& report) {
    if (report.detail &&
        Utf16ToUtf8(report.text) == "Output file '" + OutPath("clients-001") + "' created.") {
      job.RequestStop();
    }
  };
  EXPECT_FALSE(Run(kSplit));
  // The line that began the second file was written; the run ended after it
  // and put none of its parts in place.
  EXPECT_TRUE(HasDetail(Closed("clients-001", 20, 1)));
  EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clients-000"}));
  EXPECT_EQ(Out("clients-000"), "old\r\n");
  EXPECT_FALSE(reporter_.LogContains("output files has been created"));
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(Read("clients.txt"), testing::CrLfLines(list));
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// ---- A split that does not complete leaves the folder as it was ----

// Every file of a folder (hidden ones too) with its bytes and mode.
std::map<std::string, std::string> FolderState(const std::filesystem::path& folder) {
  std::map<std::string, std::string> state;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    state[e.path().filename().string()] =
        std::to_string(st.st_mode & 07777) + ":" + testing::ReadBytes(e.path());
  }
  return state;
}

class SplitAtomicTest : public SplitListTest {
 protected:
  // Two parts appended to (one without a last line end, one of mode 0640)
  // and two new ones.
  void MakeFolder() {
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::create_directories(dir_ / "out");
    testing::WriteBytes(dir_ / "out" / "clients-001", "old one\r\n");
    std::filesystem::permissions(dir_ / "out" / "clients-001", std::filesystem::perms(0640));
    testing::WriteBytes(dir_ / "out" / "clients-003", "old three");
    testing::WriteBytes(dir_ / "out" / "notes.txt", "not a part\r\n");
    UseList(
        "a@example.org\nb@example.org\nc@example.org\nd@example.org\n"
        "e@example.org\nf@example.org\ng@example.org\n");
    Use(1, 2, 0);
  }
};

TEST_F(SplitAtomicTest, EveryFailedCallLeavesTheFolderAsItWas) {
  MakeFolder();
  const auto before = FolderState(dir_ / "out");
  testing::FaultyFileSystem counter;
  counter.counting = true;
  fs_ = &counter;
  ASSERT_TRUE(Run(kSplit));
  const auto after = FolderState(dir_ / "out");
  ASSERT_EQ(Out("clients-001"), "old one\r\nc@example.org\r\nd@example.org\r\n");
  ASSERT_EQ(Out("clients-003"), "old three\r\ng@example.org\r\n");
  ASSERT_EQ(after.at("clients-001").substr(0, 4), std::to_string(0640) + ":");
  const int calls = counter.calls;
  ASSERT_GT(calls, 20);

  int failed_runs = 0;
  for (int call = 1; call <= calls; ++call) {
    SCOPED_TRACE("failing call " + std::to_string(call));
    MakeFolder();
    testing::FaultyFileSystem fs;
    fs.counting = true;
    fs.fail_call = call;
    fs_ = &fs;
    const bool done = Run(kSplit);
    failed_runs += done ? 0 : 1;
    EXPECT_EQ(FolderState(dir_ / "out"), done ? after : before);
    if (!done) {
      EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    }
  }
  // Most calls matter: writes, reads, closes, renames of every part.
  EXPECT_GT(failed_runs, calls / 2);
}

// The existing parts are copied into their temporary files by the file
// system's copy; a copy that fails, reading or writing, fails the split
// under the part's name and leaves the folder as it was.
TEST_F(SplitAtomicTest, FailedCopyOfAnExistingPartLeavesTheFolderAsItWas) {
  MakeFolder();
  testing::FaultyFileSystem counter;
  fs_ = &counter;
  ASSERT_TRUE(Run(kSplit));
  EXPECT_EQ(counter.copies, 2);  // the two parts appended to
  EXPECT_EQ(Out("clients-003"), "old three\r\ng@example.org\r\n");

  struct Case {
    int error;
    bool reading;
    const char* message;
  };
  const Case cases[] = {{ENOSPC, false, "Unable to write to file '"},
                        {EIO, true, "Unable to read file '"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MakeFolder();
    const auto before = FolderState(dir_ / "out");
    testing::FaultyFileSystem fs;
    fs.copy_error = c.error;
    fs.copy_fails_reading = c.reading;
    fs_ = &fs;
    EXPECT_FALSE(Run(kSplit));
    EXPECT_TRUE(reporter_.LogContains(c.message + OutPath("clients-001") + "'"));
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_EQ(FolderState(dir_ / "out"), before);
  }
}

TEST_F(SplitAtomicTest, KilledSplitLeavesTheFolderAsItWasAndTheNextRunCleansUp) {
  MakeFolder();
  const auto before = FolderState(dir_ / "out");
  ASSERT_TRUE(Run(kSplit));
  const auto after = FolderState(dir_ / "out");

  MakeFolder();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed while the third part is being written: two parts (one new, one
    // appended to) are complete by then.
    hook_ = [this](JobRun&, const Report& report) {
      if (report.detail &&
          Utf16ToUtf8(report.text) == "Output file '" + OutPath("clients-002") + "' created.") {
        ::kill(::getpid(), SIGKILL);
      }
    };
    Run(kSplit);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The parts' files are as they were; only the killed run's temporary files
  // lie beside them.
  auto killed = FolderState(dir_ / "out");
  std::size_t temps = 0;
  for (auto it = killed.begin(); it != killed.end();) {
    if (TempFileOwnerPid(it->first)) {
      ++temps;
      it = killed.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_GT(temps, 0u);
  EXPECT_EQ(killed, before);

  // The next run removes them and finds the folder as it was.
  ASSERT_TRUE(Run(kSplit));
  EXPECT_EQ(FolderState(dir_ / "out"), after);
}

}  // namespace
}  // namespace plk
