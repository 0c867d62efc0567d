/*
 * Drives the duplicate-removal action end to end: a test writes a list, calls Run, then checks the
 * result, the log and the list cache. Runs within one test share a folder, so the cache written by
 * one Run is the input of the next, and the tests that alter the cache depend on that order. Log
 * checks after a repeated Run hold only if the reporter covers just the latest run. Log texts and
 * cache offsets are spelled out literally, so a change to either in the action has to be made here
 * as well.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "address/address_line.h"
#include "engine/job_request.h"
#include "lists/list_cache.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

// The action number that Run takes.
constexpr int kDedupe = 0;

// EnableLog is set in the constructor, before a test body runs, because many checks look for log
// lines.
class RemoveDuplicatesTest : public ActionFixture {
 protected:
  RemoveDuplicatesTest() { settings_.SetInt("EnableLog", 1); }
  std::string CachePath() const { return (dir_ / "source.txt.plkcache").string(); }
};

TEST_F(RemoveDuplicatesTest, KeepsTheFirstLineOfEveryAddressNormalised) {
  UseSource(testing::CrLfLines(
      "  a@example.org  \r\n"            // 1 blanks around: written bare
      "John <b@example.org>\r\n"         // 2
      "A@Example.ORG\r\n"                // 3 same address as line 1, other case
      "\r\n"                             // 4 empty
      "no address here\r\n"              // 5
      "b@example.org (second copy)\r\n"  // 6 same address as line 2: the name plays no part
      "\"Doe, Jane\" <c@example.org>\r\n"
      "c@example.org\r\n"));
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_EQ(Read("out.txt"),
            "a@example.org\r\n"
            "John <b@example.org>\r\n"
            "\"Doe, Jane\" <c@example.org>\r\n");
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{
                "INV: Line#4: ", "INV: Line#5: no address here", "DUP: Line#3: A@Example.ORG",
                "DUP: Line#6: b@example.org (second copy)", "DUP: Line#8: c@example.org"}));
  EXPECT_TRUE(reporter_.LogContains("3 lines are saved successfully"));
  EXPECT_TRUE(reporter_.LogContains("5 duplicated/invalid emails are filtered out"));
  // Six lines hold an address but only three addresses differ, so "loaded" counts distinct
  // addresses. "Skipped" counts just the two INV lines; the filtered total above adds the three
  // duplicates to them: 2 + 3 = 5.
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 3, skipped: 2"));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(RemoveDuplicatesTest, CleanListComesBackWhole) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_TRUE(reporter_.LogContains("0 duplicated/invalid emails are filtered out"));
}

TEST_F(RemoveDuplicatesTest, ResultReplacesTheSourceWithoutAnotherDestination) {
  UseSource(testing::CrLfLines("a@example.org\nA@EXAMPLE.ORG\n"));
  settings_.SetInt("AnotherDest", 0);
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));
}

// The two sources fail differently: the first has no content, the second has lines but no address
// in them. The second must not leave a cache behind either.
TEST_F(RemoveDuplicatesTest, EmptyOrAddresslessSourceFailsWithoutOutput) {
  UseSource(testing::CrLfLines(""));
  EXPECT_FALSE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Empty file '" + (dir_ / "source.txt").string() + "'"));
  EXPECT_FALSE(Exists("out.txt"));

  UseSource(testing::CrLfLines("nothing\r\nhere\r\n"));
  EXPECT_FALSE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 0, skipped: 2"));
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_FALSE(Exists("source.txt.plkcache"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
}

TEST_F(RemoveDuplicatesTest, SecondRunComesFromTheCacheWithTheSameOutput) {
  UseSource(testing::CrLfLines("a@example.org\nno address\nA@example.org\nb@example.org\n"));
  EXPECT_TRUE(Run(kDedupe));
  const std::string first = Read("out.txt");
  EXPECT_TRUE(reporter_.LogContains("Caching file '"));
  EXPECT_TRUE(Exists("source.txt.plkcache"));

  EXPECT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache '" + CachePath() + "'"));
  EXPECT_TRUE(reporter_.LogContains("3 cached elements loaded"));
  EXPECT_TRUE(reporter_.LogContains("2 hashes loaded, 1 duplicates"));
  EXPECT_FALSE(reporter_.LogContains("Caching file '"));
  EXPECT_EQ(Read("out.txt"), first);
}

TEST_F(RemoveDuplicatesTest, CacheLayoutIsByteExact) {
  UseSource("a@example.org\nJo <b@example.org>\n");
  EXPECT_TRUE(Run(kDedupe));
  const std::string cache = Read("source.txt.plkcache");
  // Marker, digest, record count, then the records: 20 bytes for a bare address, 24 for one with a
  // name, whose extra 4 bytes locate the name. That puts the first record at 72 and the second at
  // 92.
  ASSERT_EQ(cache.size(), 4u + 64u + 4u + 20u + 24u + 4u);  // the last 4: the checksum
  EXPECT_EQ(cache.substr(0, 4), std::string("\xFF\xFE\xFF\x20", 4));
  // The header is the list's MD5 in lower-case hexadecimal, as UTF-16LE.
  std::string header;
  // Each digit takes two bytes, low byte first, so 64 bytes give 32 digits and every high byte has
  // to be zero.
  for (std::size_t i = 4; i < 68; i += 2) {
    header.push_back(cache[i]);
    EXPECT_EQ(cache[i + 1], '\0');
  }
  EXPECT_EQ(header.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(cache.substr(68, 4), std::string("\x02\0\0\0", 4));
  // Second record: position 14, flags 5, address 4..17, name 0..2.
  const std::string second = cache.substr(92, 24);
  EXPECT_EQ(second.substr(0, 8), std::string("\x0E\0\0\0\0\0\0\0", 8));
  EXPECT_EQ(second.substr(12, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(second.substr(16, 4), std::string("\x04\0\x0D\0", 4));
  EXPECT_EQ(second.substr(20, 4), std::string("\0\0\x02\0", 4));
}

TEST_F(RemoveDuplicatesTest, ChangedListOrForeignHeaderIsParsedAgain) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
  EXPECT_TRUE(Run(kDedupe));
  // One byte changed: another digest, a fresh parse, a rewritten cache.
  UseSource(testing::CrLfLines("a@example.org\nc@example.org\n"));
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Caching file '"));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\nc@example.org\r\n");
  // This third run proves that the rewritten cache is accepted, so the rejection further down can
  // only come from the altered header.
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));

  // A header written in upper case is another header.
  std::string cache = Read("source.txt.plkcache");
  // Steps over the low bytes only. Digits stay as they are under toupper, so the digest of this
  // list must contain at least one letter for the header to differ.
  for (std::size_t i = 4; i < 68; i += 2) cache[i] = static_cast<char>(std::toupper(cache[i]));
  testing::WriteBytes(dir_ / "source.txt.plkcache", cache);
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_FALSE(reporter_.LogContains("Loading the file cache"));
  EXPECT_TRUE(reporter_.LogContains("Caching file '"));
}

TEST_F(RemoveDuplicatesTest, DamagedCacheIsTreatedAsAbsent) {
  const std::string list = "a@example.org\nJo <b@example.org>\nA@example.org\nc@example.org\n";
  UseSource(testing::CrLfLines(list));
  ASSERT_TRUE(Run(kDedupe));
  const std::string good_output = Read("out.txt");
  const std::string good_cache = Read("source.txt.plkcache");
  ASSERT_GT(good_cache.size(), 80u);

  // Overwrites bytes in place, keeping the length. A plain literal becomes a string_view that ends
  // at its first zero byte, which is why values starting with zero are passed as a std::string
  // with an explicit length.
  auto with = [&](std::size_t at, std::string_view bytes) {
    std::string c = good_cache;
    c.replace(at, bytes.size(), bytes);
    return c;
  };
  // Offsets used: 68 is the count, 72 the first record's position, 84 its flags, 88 its address.
  // The position case passes only two bytes, but the first position is 0, so it becomes 65535. The
  // address case gives start 0 and length 240 on a line of 13 characters.
  const struct {
    const char* what;
    std::string cache;
  } damaged[] = {
      {"empty", ""},
      {"garbage", std::string(500, '\x7F')},
      {"truncated header", good_cache.substr(0, 30)},
      {"truncated record", good_cache.substr(0, good_cache.size() - 3)},
      {"trailing bytes", good_cache + "xyz"},
      {"count zero", with(68, std::string("\0\0\0\0", 4))},
      {"count negative", with(68, "\xFF\xFF\xFF\xFF")},
      {"count too large", with(68, "\xFF\xFF\xFF\x7F")},
      {"position past the end", with(72, "\xFF\xFF\x00\x00")},
      {"unknown flag", with(84, "\x40")},
      {"address past its line", with(88, std::string("\x00\x00\xF0\x00", 4))},
  };
  // Each run repairs the cache, so it has to be damaged anew for every case.
  for (const auto& d : damaged) {
    testing::WriteBytes(dir_ / "source.txt.plkcache", d.cache);
    EXPECT_TRUE(Run(kDedupe)) << d.what;
    EXPECT_TRUE(reporter_.LogContains("Caching file '")) << d.what;
    EXPECT_EQ(Read("out.txt"), good_output) << d.what;
    EXPECT_EQ(Read("source.txt.plkcache"), good_cache) << d.what;  // rewritten
  }
}

// A cache whose digest still matches but one of whose records no longer
// begins a line: the cache is not used, the list is parsed again and no line
// is lost - also when the lines are decided in chunks by several workers.
TEST_F(RemoveDuplicatesTest, CachedRecordOffALineStartIsNotUsed) {
  // 120,000 lines of 20 bytes: several chunks; every record is 20 bytes, the
  // one of line `kDamaged` (from 0) lies in the second chunk.
  constexpr std::size_t kLines = 120000;
  constexpr std::size_t kDamaged = 70000;
  std::string list;
  for (std::size_t i = 0; i < kLines; ++i) {
    char line[32];
    // The padding keeps every line at 19 characters plus the line feed, so line n, counted from 0,
    // starts at byte 20 * n.
    std::snprintf(line, sizeof line, "u%06zu@example.org", i);
    list += std::string(line) + "\n";
  }
  const std::string expected = list;  // an LF list stays LF; nothing is a duplicate
  UseSource(list);
  ASSERT_TRUE(Run(kDedupe));
  const std::string good = Read("source.txt.plkcache");
  ASSERT_EQ(good.size(), 72u + 20u * kLines + 4u);
  // The record's position (int64 at its start) one byte into its line.
  std::string cache = good;
  const std::size_t at = 72 + 20 * kDamaged;
  ASSERT_EQ(static_cast<unsigned char>(cache[at]), (20 * kDamaged) & 0xFF);
  cache[at] = static_cast<char>(cache[at] + 1);
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    testing::WriteBytes(dir_ / "source.txt.plkcache", cache);
    WriteJobThreads(threads, store_);
    ASSERT_TRUE(Run(kDedupe));
    EXPECT_TRUE(reporter_.LogContains("is damaged and is rebuilt"));
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both strings, each over
    // two megabytes.
    EXPECT_TRUE(Read("out.txt") == expected);
    EXPECT_TRUE(reporter_.LogContains("120000 lines are saved successfully"));
    EXPECT_TRUE(Read("source.txt.plkcache") == good);
  }
}

TEST_F(RemoveDuplicatesTest, ThreeLineListKeepsItsMarksThroughTheCache) {
  UseSource(testing::CrLfLines("x@example.org\nno address\nX@EXAMPLE.org\n"));
  ASSERT_TRUE(Run(kDedupe));
  ASSERT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("2 cached elements loaded"));
  EXPECT_TRUE(reporter_.LogContains("1 hashes loaded, 1 duplicates"));
  EXPECT_EQ(Read("out.txt"), "x@example.org\r\n");
}

// The cache is named after its list, so copy.txt does not pick up the one beside source.txt.
TEST_F(RemoveDuplicatesTest, CopyUnderAnotherNameGetsItsOwnCache) {
  UseSource(testing::CrLfLines("a@example.org\n"));
  ASSERT_TRUE(Run(kDedupe));
  settings_.SetString("Source", File("copy.txt", "a@example.org\n"));
  ASSERT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Caching file '"));
  EXPECT_TRUE(Exists("copy.txt.plkcache"));
}

TEST_F(RemoveDuplicatesTest, DifferentAddressesWithTheSameKeyAreNeverMerged) {
  // The two addresses of this fixture share their CRC-32 key.
  ASSERT_EQ(AddressKey(u"ahlkraftgs@example.org"), AddressKey(u"oagctxirrm@example.org"));
  const std::string list =
      testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / "crc_collision.txt");
  const std::string expected = "ahlkraftgs@example.org\r\nAnn <OAGCTXIRRM@example.org>\r\n";
  UseSource(testing::CrLfLines(list));
  ASSERT_TRUE(Run(kDedupe));  // fresh parse
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_TRUE(reporter_.LogContains("Total loaded: 2, skipped: 0"));
  ASSERT_TRUE(Run(kDedupe));  // from the cache
  EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));
  // Two hashes are counted although both addresses have the same key, so the figure follows the
  // addresses and not the keys.
  EXPECT_TRUE(reporter_.LogContains("2 hashes loaded, 2 duplicates"));
  EXPECT_EQ(Read("out.txt"), expected);
}

TEST_F(RemoveDuplicatesTest, UnwritableCacheOnlyCostsTime) {
  UseSource(testing::CrLfLines("a@example.org\na@example.org\n"));
  testing::FaultyFileSystem fs;         // as in a write-protected folder
  fs.refuse_paths_containing = ".plk";  // the cache and its temporary file
  // The fixture keeps only a pointer, so fs has to outlive the Run below.
  fs_ = &fs;
  EXPECT_TRUE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("Unable to write the cache file '"));
  EXPECT_EQ(Read("out.txt"), "a@example.org\r\n");
}

TEST_F(RemoveDuplicatesTest, StopLeavesTheDestinationAndNoTemporaryFile) {
  std::string list;
  // Numbers wrap at 20000, so the last 10,000 lines repeat the first 10,000 and give the run
  // duplicates to report.
  for (int i = 0; i < 30000; ++i) list += "user" + std::to_string(i % 20000) + "@example.org\n";
  UseSource(testing::CrLfLines(list));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // Asks for the stop from inside the run, at a detail report. The old content of out.txt lets the
  // check below tell an untouched file from a replaced one.
  hook_ = [](JobRun& job, const Report& report) {
    if (report.kind == testing::ReportKind::kLog && report.detail) job.RequestStop();
  };
  EXPECT_FALSE(Run(kDedupe));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  // The summary is still sent with the counts so far.
  EXPECT_TRUE(reporter_.LogContains("lines are saved successfully"));
}

TEST_F(RemoveDuplicatesTest, ListChangedBeforeTheSecondPassIsNotCommitted) {
  UseSource(testing::CrLfLines("a@example.org\nb@example.org\n"));
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  hook_ = [this](JobRun&, const Report& report) {
    // Matches the status text exactly; if the action words it differently, the list is never
    // changed and the run succeeds, which fails this test.
    if (report.kind == testing::ReportKind::kStatus && report.text == u"Saving result file") {
      testing::WriteBytes(dir_ / "source.txt", "a@example.org\nb@example.org\nc@example.org\n");
    }
  };
  EXPECT_FALSE(Run(kDedupe));
  EXPECT_TRUE(reporter_.LogContains("was changed while it was being processed"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  // The result is kept aside for the user, and the log says where.
  const std::filesystem::path kept = KeptResult();
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(
      reporter_.LogContains("The results are kept in the temporary file '" + kept.string() + "'"));
}

}  // namespace
}  // namespace plk
