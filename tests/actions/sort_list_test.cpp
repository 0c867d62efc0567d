/*
 * Drives the whole sort action from a source list to a result file and checks what a user would
 * see: the written lines, the log, the statuses and the temporary files left behind. A test stores
 * its list with UseSource, picks key, direction and duplicate handling with Use, and then calls
 * Run, which returns true when a sorted result was delivered. The checks then read the result file
 * and the messages held by reporter_. Settings stay in the fixture between runs, so tests that
 * loop over cases set them again before the next Run. Stops and changes to the source are hooked
 * to a status text with OnStatus, which ties them to one phase of the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "actions/sort_key.h"
#include "address/address_line.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

// The action number that the tests here pass to Run.
constexpr int kSort = 8;

// Adds to the fixture the sort settings and two readers, one for the result text and one for the
// log. The tests depend on the reporter starting afresh for a run: several compare its details or
// look for absent messages inside a loop over cases.
class SortListTest : public ActionFixture {
 protected:
  // Detail logging is on by default here because the DUP lines are reported as details; the test
  // that switches it off expects no details at all.
  SortListTest() { settings_.SetInt("EnableLog", 1); }

  // Sets all three sort settings together, so a case in a loop inherits none of them from the case
  // before. The type is stored as a plain number, which lets a test pass a value that no sort key
  // has.
  void Use(SortKey sort_type, bool reverse, bool unique) {
    settings_.SetInt("SortType", static_cast<int>(sort_type));
    settings_.SetInt("SortReverse", reverse ? 1 : 0);
    settings_.SetInt("SortRemoveDupes", unique ? 1 : 0);
  }

  // Splits at CR LF and marks a last piece that lacks it, so a missing line end fails the
  // comparison instead of going unnoticed: "a\r\nb" gives "a" and "b<no CR LF>". A bare LF stays
  // inside its line, and empty text gives no lines.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start) + "<no CR LF>");
        break;
      }
      lines.push_back(text.substr(start, end - start));
      // Steps over both the CR and the LF. When the text ends in CR LF, start reaches its size and
      // the loop ends without adding an empty last line.
      start = end + 2;
    }
    return lines;
  }

  // Whether `wanted` occur among the log messages in this order.
  bool LogsInOrder(const std::vector<std::string>& wanted) const {
    // Index of the next message still to be found. One log message advances it by at most one, so
    // a text wanted twice needs two messages, while other messages may lie between the wanted
    // ones.
    std::size_t next = 0;
    for (const std::string& log : reporter_.Logs()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // That lets a caller ask for "Load time " without knowing the time that follows.
      if (next < wanted.size() && log.rfind(wanted[next], 0) == 0) ++next;
    }
    return next == wanted.size();
  }
};

// Source lines 1 to 8; line 4 holds no address and line 6 repeats the
// address of line 2. Each kept line is written in its normalised form.
const char kList[] =
    "Zed <zed@Beta.org>\n"        // 1
    "\"Ann\" <ann@alpha.com>\n"   // 2
    "bob@mail.example.org\n"      // 3
    "no address\n"                // 4
    "carl@example.org (Boss)\n"   // 5
    "ANN@ALPHA.COM\n"             // 6
    "dave@x.co.uk\n"              // 7
    "Eve <eve@Example.org>  \n";  // 8
const std::map<int, std::string> kWritten = {
    {1, "Zed <zed@Beta.org>"},   {2, "\"Ann\" <ann@alpha.com>"}, {3, "bob@mail.example.org"},
    {5, "carl@example.org"},     {6, "ANN@ALPHA.COM"},           {7, "dave@x.co.uk"},
    {8, "Eve <eve@Example.org>"}};

// Derives the expectations for all four combinations of direction and duplicate handling from one
// ascending table per key, which makes 20 runs for the five keys.
TEST_F(SortListTest, EveryKeyInBothDirectionsWithAndWithoutDuplicates) {
  // Ascending order of the source lines by each key; lines in one group have
  // equal keys and may come out in any order among themselves.
  const struct {
    SortKey type;
    std::vector<std::vector<int>> groups;
  } cases[] = {
      // "\"ann\" <ann..." < "ann@..." < "bob..." < "carl..." < "dave..." < "eve <..." < "zed <..."
      {SortKey::kLine, {{2}, {6}, {3}, {5}, {7}, {8}, {1}}},
      {SortKey::kAddress, {{2, 6}, {3}, {5}, {7}, {8}, {1}}},
      // alpha.com, beta.org, example.org, "example.org (boss)", mail.example.org, x.co.uk
      {SortKey::kDomain, {{2, 6}, {1}, {8}, {5}, {3}, {7}}},
      // com, org, "org (boss)", uk
      {SortKey::kFirstLevel, {{2, 6}, {1, 3, 8}, {5}, {7}}},
      // alpha.com, beta.org, co.uk, example.org (mail.example.org too),
      // "example.org (boss)"
      {SortKey::kSecondLevel, {{2, 6}, {1}, {7}, {3, 8}, {5}}},
  };
  for (const auto& c : cases) {
    for (const bool reverse : {false, true}) {
      for (const bool unique : {false, true}) {
        SCOPED_TRACE("type " + std::to_string(static_cast<int>(c.type)) +
                     (reverse ? " reverse" : "") + (unique ? " unique" : ""));
        std::vector<std::vector<int>> groups;
        for (auto group : c.groups) {
          if (unique) std::erase(group, 6);
          if (!group.empty()) groups.push_back(group);
        }
        // Reverses the order of the groups only. The order inside a group does not matter, since
        // both sides are sorted before they are compared.
        if (reverse) std::reverse(groups.begin(), groups.end());

        UseSource(testing::CrLfLines(kList));
        Use(c.type, reverse, unique);
        ASSERT_TRUE(Run(kSort));
        const std::vector<std::string> lines = Lines(Read("out.txt"));
        std::size_t at = 0;
        for (const auto& group : groups) {
          // Must stop the test here if lines are missing, because the iterators built next would
          // otherwise run past the end of the vector.
          ASSERT_LE(at + group.size(), lines.size());
          std::vector<std::string> got(lines.begin() + at, lines.begin() + at + group.size());
          std::vector<std::string> want;
          for (int n : group) want.push_back(kWritten.at(n));
          std::sort(got.begin(), got.end());
          std::sort(want.begin(), want.end());
          EXPECT_EQ(got, want) << "from place " << at;
          at += group.size();
        }
        // Together with the checks above, this shows that no extra lines follow the last group: 7
        // lines are expected with duplicates kept and 6 without.
        EXPECT_EQ(at, lines.size());
        // The DUP line names the later line; its number counts records
        // (valid lines), so source line 6 is record 5.
        const std::vector<std::string> dup = {"DUP: Line#5: ANN@ALPHA.COM"};
        std::vector<std::string> details = reporter_.Details();
        // Keeps just the details that begin with DUP, so details of other kinds do not affect the
        // comparison.
        std::erase_if(details, [](const std::string& d) { return d.rfind("DUP", 0) != 0; });
        EXPECT_EQ(details, unique ? dup : std::vector<std::string>{});
        EXPECT_TRUE(
            reporter_.LogContains(std::to_string(lines.size()) + " lines are saved successfully"));
        EXPECT_TRUE(reporter_.LogContains(std::string(unique ? "1" : "0") +
                                          " duplicated/invalid emails are filtered out"));
        EXPECT_EQ(TempFilesLeft(), 0u);
      }
    }
  }
}

// The log is checked for order only and may hold further messages, but the statuses are compared
// as a complete list, so a status added to the action has to be added here too. The list is too
// short for the rate statuses, which first come at 10,000 lines.
TEST_F(SortListTest, MessagesOfARunInOrder) {
  UseSource(testing::CrLfLines(kList));
  Use(SortKey::kAddress, false, true);
  ASSERT_TRUE(Run(kSort));
  const std::string source = (dir_ / "source.txt").string();
  EXPECT_TRUE(
      LogsInOrder({"Caching file '" + source + "'", "Load time ",
                   "Total loaded: 6, skipped: 1",  // the loader: 1 invalid line
                   "Save cache", "Processing the source file '" + source + "'",
                   "Temporary file is created", "Load time ",
                   "Total loaded: 6, skipped: 1",  // the action: 1 duplicate
                   "Sorting...", "Sort time ", "Saving to the temporary file...",
                   "6 lines are saved successfully", "1 duplicated/invalid emails are filtered out",
                   "Save time ", "Moving temporary file to '" + (dir_ / "out.txt").string() + "'",
                   "Total time "}));
  std::vector<std::string> statuses = reporter_.Statuses();
  // Drops the statuses about the cache, leaving those of the phases that follow one another in the
  // run.
  std::erase_if(statuses, [](const std::string& s) {
    return s == "Checking cache file..." || s == "Caching file";
  });
  EXPECT_EQ(statuses, (std::vector<std::string>{"Loading source file", "Processing source file",
                                                "Sorting...", "Sorting done!", "Saving result file",
                                                "Cleanup...", "Complete!"}));
  EXPECT_EQ(reporter_.Progress().back(), 100);
}

// Compares the output byte for byte, so the lines of a row must have distinct keys; otherwise
// their order would not be fixed. A row that drops duplicates also needs distinct addresses, which
// is why the trailing-blanks row, with one address in two letter cases, keeps them.
TEST_F(SortListTest, SingleRulesOfTheKeys) {
  const struct {
    const char* what;
    SortKey type;
    bool reverse;
    bool unique;
    const char* list;
    // The written lines can hide what decided their order. In the domain row "(zz)" and "(aa)" are
    // not written, yet they put b before a, because the key comes from the source line.
    const char* written;
  } cases[] = {
      {"keys are lower-cased", SortKey::kAddress, false, true,
       "B@example.org\nc@example.org\na@example.org\n",
       "a@example.org\r\nB@example.org\r\nc@example.org\r\n"},
      {"lower-cased beyond ASCII", SortKey::kLine, false, true,
       // Unlowered, "Ö" (0xD6) would come before "ö" (0xF6).
       "Öve <p@example.org>\nzed@example.org\nölaf <o@example.org>\n",
       "zed@example.org\r\nölaf <o@example.org>\r\nÖve <p@example.org>\r\n"},
      {"a quote or '<' first sorts before letters", SortKey::kLine, false, true,
       "zed@example.org\n<amy@example.org>\n\"Bob\" <bob@example.org>\nann@example.org\n",
       "\"Bob\" <bob@example.org>\r\namy@example.org\r\nann@example.org\r\nzed@example.org\r\n"},
      // Kept, the blanks would sort after the unit 0x01.
      {"trailing blanks do not count", SortKey::kLine, false, false,
       "ann <a@example.org>\x01\nAnn <A@example.org>   \t\n",
       "Ann <A@example.org>\r\nann <a@example.org>\r\n"},
      {"the domain key holds what follows the address", SortKey::kDomain, false, true,
       "a@example.org (zz)\nb@example.org (aa)\nc@example.org\n",
       "c@example.org\r\nb@example.org\r\na@example.org\r\n"},
      {"first-level domain", SortKey::kFirstLevel, true, true,
       "a@example.org\nb@example.com\nc@example.net\n",
       "a@example.org\r\nc@example.net\r\nb@example.com\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseSource(testing::CrLfLines(c.list));
    Use(c.type, c.reverse, c.unique);
    EXPECT_TRUE(Run(kSort));
    EXPECT_EQ(Read("out.txt"), c.written);
  }
  // An unknown type leaves every key empty: every line is still written, in
  // some order.
  UseSource(testing::CrLfLines("b@example.org\na@example.org\nc@example.org\n"));
  // Duplicates are dropped here, yet all three lines must survive with equal empty keys: a
  // duplicate is decided by the address and not by the sort key.
  Use(static_cast<SortKey>(9), false, true);
  ASSERT_TRUE(Run(kSort));
  std::vector<std::string> lines = Lines(Read("out.txt"));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));
}

// The action needs two lines after duplicates have been dropped. One line left ends the run as
// aborted, before the sort starts and with no result file, even though that line is valid.
TEST_F(SortListTest, FewerThanTwoLinesToSortWritesNothing) {
  const struct {
    const char* list;
    bool unique;
  } cases[] = {
      {"no address\na@example.org\n", true},
      {"no address\na@example.org\n", false},
      {"a@example.org\nJo <A@Example.org>\n", true},  // one address twice, duplicates dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    UseSource(testing::CrLfLines(c.list));
    Use(SortKey::kAddress, false, c.unique);
    EXPECT_FALSE(Run(kSort));
    EXPECT_TRUE(LogsInOrder({"Total loaded: 1",
                             "Nothing to sort. Source file empty or not "
                             "contain any valid email",
                             "Save time "}));
    EXPECT_FALSE(reporter_.LogContains("Sorting..."));
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file"));
    EXPECT_FALSE(Exists("out.txt"));
    EXPECT_EQ(TempFilesLeft(), 0u);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  }
  // The same address twice, duplicates kept: two lines, sorted.
  UseSource(testing::CrLfLines("a@example.org\nJo <A@Example.org>\n"));
  // Same list as the last case above, so the duplicate setting alone turns an aborted run into a
  // sorted one.
  Use(SortKey::kAddress, false, false);
  EXPECT_TRUE(Run(kSort));
  EXPECT_EQ(Lines(Read("out.txt")).size(), 2u);
}

// Here the run ends earlier than with a single valid line: the loader finds nothing, so the action
// neither starts its own pass over the source nor logs that there is nothing to sort.
TEST_F(SortListTest, ListWithoutValidLinesEndsAfterTheLoader) {
  UseSource(testing::CrLfLines("nothing\r\nhere\r\n"));
  Use(SortKey::kDomain, false, true);
  EXPECT_FALSE(Run(kSort));
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 0, skipped: 2"));
  EXPECT_FALSE(reporter_.LogContains("Processing the source file"));
  EXPECT_FALSE(reporter_.LogContains("Nothing to sort"));
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");

  // The settings from above still apply. A file of no bytes gets a message of its own, different
  // from that for a file without valid lines.
  UseSource(testing::CrLfLines(""));
  EXPECT_FALSE(Run(kSort));
  EXPECT_TRUE(reporter_.LogContains("Empty file '"));
  EXPECT_FALSE(reporter_.LogContains("Nothing to sort"));
}

TEST_F(SortListTest, CollidingKeysStayTwoAddressesAndTheCacheGivesTheSameOutput) {
  // The rest of the test has meaning only while these two addresses share an AddressKey. If that
  // function changes, another colliding pair is needed.
  ASSERT_EQ(AddressKey(u"ahlkraftgs@example.org"), AddressKey(u"oagctxirrm@example.org"));
  UseSource(testing::CrLfLines(
      testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / "crc_collision.txt")));
  Use(SortKey::kAddress, true, true);
  // Descending by address puts "oagctxirrm" before "ahlkraftgs"; the display name "Ann" plays no
  // part. Both addresses survive, so an equal AddressKey alone does not make a duplicate.
  const std::string expected = "Ann <OAGCTXIRRM@example.org>\r\nahlkraftgs@example.org\r\n";
  ASSERT_TRUE(Run(kSort));  // fresh parse
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"DUP: Line#3: AHLKRAFTGS@EXAMPLE.ORG",
                                                           "DUP: Line#4: oagctxirrm@example.org"}));
  // The source is unchanged since the first run, so its cache is used. Output and counts must not
  // depend on which way the lines were loaded.
  ASSERT_TRUE(Run(kSort));  // from the cache
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 2, skipped: 2"));
}

// The setting silences the DUP details but neither the filtering nor its count in the log. The
// lower-case "b" in the output shows that the first of the two lines was kept.
TEST_F(SortListTest, DuplicatesAreDroppedAlsoWithoutDetailLog) {
  settings_.SetInt("EnableLog", 0);
  UseSource(testing::CrLfLines("b@example.org\nB@example.org\na@example.org\n"));
  Use(SortKey::kAddress, false, true);
  ASSERT_TRUE(Run(kSort));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_TRUE(reporter_.Details().empty());
  EXPECT_TRUE(reporter_.LogContains("1 duplicated/invalid emails are filtered out"));
}

TEST_F(SortListTest, Utf16ListIsReadBackAtItsPositions) {
  // UTF-16LE with a byte-order mark; the first line begins behind the mark.
  std::string list = "\xFF\xFE";
  // Writes each unit low byte first, so 0x00D6 becomes D6 00. Behind the 2-byte mark the first
  // line takes 21 units with its CR LF, or 42 bytes, so the second begins at byte 44 and the third
  // at byte 68. The result is expected in UTF-8.
  for (const char16_t c :
       std::u16string(u"\u00d6ve <b@example.org>\r\nno address\r\na@example.org\r\n")) {
    list.push_back(static_cast<char>(c & 0xFF));
    list.push_back(static_cast<char>(c >> 8));
  }
  UseSource(list);
  Use(SortKey::kAddress, false, true);
  ASSERT_TRUE(Run(kSort));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\n\u00d6ve <b@example.org>\r\n");
}

// With AnotherDest at 0 the result takes the place of the source, and no separate destination file
// may appear.
TEST_F(SortListTest, ResultReplacesTheSourceInPlace) {
  UseSource(testing::CrLfLines("b@example.org\na@example.org\n"));
  settings_.SetInt("AnotherDest", 0);
  Use(SortKey::kAddress, false, true);
  ASSERT_TRUE(Run(kSort));
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));
}

std::string LongList(int lines) {
  std::string list;
  for (int i = 0; i < lines; ++i) {
    list += "user" + std::to_string((i * 7919) % lines) + "@example" + std::to_string(i % 13) +
            ".org\n";
  }
  return list;
}

TEST_F(SortListTest, StopInEveryPhaseLeavesTheDestinationAndNoTemporaryFile) {
  const struct {
    // Only the beginning of the status in the file-processing and saving rows, where a rate
    // follows the number.
    const char* status;  // the stop is requested on this status
    const char* logged;  // the last phase that ran logs this
    const char* not_logged;
  } cases[] = {
      {"Processing file: 10000", "Total loaded: ", "Sorting..."},
      {"Sorting...", "Sort time ", "Saving to the temporary file..."},
      {"Saving file: 10000", "lines are saved successfully", "Moving temporary file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Long enough for the statuses at 10,000 lines to appear with work still left to stop.
    UseSource(testing::CrLfLines(LongList(30000)));
    // An existing destination with known content makes an unwanted replacement visible.
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    Use(SortKey::kAddress, false, true);
    // The stop is requested from inside the status report, so it arrives at the same point of the
    // run whatever the speed of the machine.
    OnStatus(c.status, [](JobRun& job) { job.RequestStop(); });
    EXPECT_FALSE(Run(kSort));
    EXPECT_TRUE(reporter_.LogContains(c.logged));
    EXPECT_FALSE(reporter_.LogContains(c.not_logged));
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file"));
    EXPECT_EQ(Read("out.txt"), "old\r\n");
    EXPECT_EQ(TempFilesLeft(), 0u);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  }
}

// A file system whose attributes of one file can be frozen, as on a share
// that reports stale attributes: then only the failed read shows the change.
class FrozenStatFileSystem : public testing::FaultyFileSystem {
 public:
  std::filesystem::path frozen_path;
  FileStatus frozen;
  FileStatus Stat(const std::filesystem::path& path, bool follow) override {
    // While frozen_path is empty, and for other paths throughout, the call passes through to the
    // base class.
    if (!frozen_path.empty() && path == frozen_path) return frozen;
    return FaultyFileSystem::Stat(path, follow);
  }
};

// A line that can no longer be read where the loader found it (the source was
// cut short meanwhile) fails the run: never a partial result in place of the
// list.
TEST_F(SortListTest, SourceCutShortDuringTheRunIsNeverCommitted) {
  // One change comes before the action's own pass over the source and the other between sorting
  // and saving, so both phases that read lines again have to notice it.
  for (const char* status : {"Processing source file", "Sorting done!"}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(std::string(status) + (in_place ? " in place" : ""));
      UseSource(testing::CrLfLines(LongList(3000)));  // several pages
      // Set in both directions because the value from the previous round would otherwise remain.
      settings_.SetInt("AnotherDest", in_place ? 0 : 1);
      testing::WriteBytes(dir_ / "out.txt", "old\r\n");
      Use(SortKey::kAddress, false, true);
      FrozenStatFileSystem fs;
      fs_ = &fs;
      OnStatus(status, [this, &fs](JobRun&) {
        // The attributes must be taken before the path is set, or Stat would return the still
        // unfilled frozen value, and before the file is cut, or they would show the new size. The
        // 100 bytes left hold just four whole lines of the 3000.
        fs.frozen = fs.Stat(dir_ / "source.txt", true);
        fs.frozen_path = dir_ / "source.txt";
        std::filesystem::resize_file(dir_ / "source.txt", 100);
      });
      EXPECT_FALSE(Run(kSort));
      // The file system is local to this round, so the fixture must let go of it before it is
      // destroyed. An ASSERT that failed between setting and clearing the pointer would leave it
      // dangling.
      fs_ = nullptr;
      EXPECT_TRUE(reporter_.LogContains("Unable to read the line at position "));
      EXPECT_TRUE(reporter_.LogContains("of '" + (dir_ / "source.txt").string() + "' again"));
      EXPECT_FALSE(reporter_.LogContains("Moving temporary file"));
      EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
      EXPECT_EQ(Read("out.txt"), "old\r\n");
      EXPECT_EQ(Read("source.txt").size(), 100u);  // as the other program left it
      EXPECT_EQ(TempFilesLeft(), 0u);
    }
  }
}

// Unlike the test above, the attributes are not frozen, so the change is noticed and reported as
// such. The finished result is then kept instead of deleted, and the destination stays as it was.
TEST_F(SortListTest, SourceGrownDuringTheRunIsNeverCommitted) {
  UseSource(testing::CrLfLines("b@example.org\na@example.org\n"));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  Use(SortKey::kAddress, false, true);
  OnStatus("Sorting done!", [this](JobRun&) {
    testing::WriteBytes(dir_ / "source.txt", "b@example.org\na@example.org\nc@example.org\n");
  });
  EXPECT_FALSE(Run(kSort));
  EXPECT_TRUE(reporter_.LogContains("was changed while it was being processed"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  // The result is kept aside for the user, and the log says where.
  const std::filesystem::path kept = KeptResult();
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(
      reporter_.LogContains("The results are kept in the temporary file '" + kept.string() + "'"));
}

TEST_F(SortListTest, LongListFromTheCacheMatchesTheFreshSort) {
  UseSource(testing::CrLfLines(LongList(25000)));
  Use(SortKey::kDomain, true, false);
  ASSERT_TRUE(Run(kSort));
  const std::string first = Read("out.txt");
  EXPECT_TRUE(reporter_.LogContains("25000 lines are saved successfully"));
  // Rate statuses of both loops came after their 10,000th and 20,000th line.
  std::vector<std::string> rates;
  for (const std::string& s : reporter_.Statuses()) {
    // The rate differs from run to run, so the text is cut before the " (" that precedes it. With
    // 25,000 lines, each of the three loops reports at 10,000 and 20,000 and not at its end.
    if (s.find("lines/sec") != std::string::npos) rates.push_back(s.substr(0, s.find(" (")));
  }
  EXPECT_EQ(rates, (std::vector<std::string>{"Caching file: 10000", "Caching file: 20000",
                                             "Processing file: 10000", "Processing file: 20000",
                                             "Saving file: 10000", "Saving file: 20000"}));
  ASSERT_TRUE(Run(kSort));
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));
  // Equal keys may come out in another order; the lines per key may not.
  std::vector<std::string> a = Lines(first);
  std::vector<std::string> b = Lines(Read("out.txt"));
  ASSERT_EQ(a.size(), b.size());
  // Takes the text from the '@' on, which stands for the sort key. LongList puts one '@' in each
  // address; without one, substr would throw.
  auto domain = [](const std::string& line) { return line.substr(line.find('@')); };
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(domain(a[i]), domain(b[i])) << i;
  // The loop above fixed the domain at each place; sorting both lists now shows that they hold the
  // same lines, whatever the order among equal domains.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace plk
