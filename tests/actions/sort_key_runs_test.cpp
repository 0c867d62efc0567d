#include "actions/sort_key_runs.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "actions/sort_key_table.h"
#include "app/text.h"
#include "test_support/faulty_file_system.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

// Keys with many equal ones, prefixes of one another, and units of every
// stored length (one, two and three bytes).
std::vector<std::u16string> MakeKeys(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  const std::u16string pieces[] = {u"a",     u"ab", u"abc", u"B",           u"\u00e9", u"\u4e2d",
                                   u"z.org", u"",   u"@",   u"example.org", u"x\uffff"};
  std::vector<std::u16string> keys;
  for (std::size_t i = 0; i < count; ++i) {
    std::u16string key;
    const std::size_t parts = random() % 4;
    for (std::size_t p = 0; p < parts; ++p) key += pieces[random() % std::size(pieces)];
    // Now and then a long key, beyond the two words of an item.
    if (random() % 16 == 0) key += std::u16string(20 + random() % 40, u'k');
    keys.push_back(key);
  }
  return keys;
}

class SortKeyRunsTest : public ::testing::Test {
 protected:
  std::size_t FilesLeft() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                                  std::filesystem::directory_iterator()));
  }

  // The records in the order of one table of all the keys.
  static std::vector<std::uint32_t> InMemoryOrder(const std::vector<std::u16string>& keys,
                                                  bool descending) {
    SortKeyTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(table.Add(keys[i], static_cast<std::uint32_t>(i)));
    }
    EXPECT_TRUE(table.Sort(descending));
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < table.size(); ++i) order.push_back(table.record(i));
    return order;
  }

  static SortKeyTable TableOf(const std::vector<std::u16string>& keys, bool descending) {
    SortKeyTable table;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(table.Add(keys[i], static_cast<std::uint32_t>(i)));
    }
    EXPECT_TRUE(table.Sort(descending));
    return table;
  }

  // Writes the keys as runs of `run` consecutive records (each sorted), and
  // reads the merged order back in pieces of `piece`.
  static bool RunOrder(SortKeyRuns& runs, const std::vector<std::u16string>& keys, std::size_t run,
                       bool descending, std::vector<std::uint32_t>& order,
                       std::size_t piece = 1000) {
    SortKeyTable table;
    auto never = [] { return false; };
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!table.Add(keys[i], static_cast<std::uint32_t>(i))) return false;
      if (table.size() == run || i + 1 == keys.size()) {
        if (!table.Sort(descending, 2) || !runs.AddRun(table, never)) return false;
        table.Reset();
      }
    }
    if (!runs.StartMerge()) return false;
    order.clear();
    std::vector<std::uint32_t> next;
    do {
      if (!runs.Next(piece, next)) return false;
      order.insert(order.end(), next.begin(), next.end());
    } while (!next.empty());
    return true;
  }

  testing::TempDir dir_;
  testing::ScopedEnv tmp_env_{"TMPDIR", dir_.path().string()};
};

TEST_F(SortKeyRunsTest, MergedRunsGiveTheOrderOfOneTable) {
  const struct {
    std::size_t keys;
    std::size_t run;       // keys per run
    std::size_t max_runs;  // runs kept before some are merged
    std::size_t fan_in;    // runs merged then
    std::size_t budget;
  } cases[] = {
      {5000, 5000, 128, 32, 1 << 20},  // one run
      {5000, 700, 128, 32, 1 << 20},   // several runs, one merge
      {5000, 300, 4, 3, 1 << 20},      // 17 runs: merged while they are written
      {1000, 1, 3, 2, 1 << 20},        // a key a run
      {20000, 999, 5, 5, 0},           // the smallest buffers: entries cross them
  };
  for (const auto& c : cases) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::to_string(c.keys) + " keys in runs of " + std::to_string(c.run) +
                   ", at most " + std::to_string(c.max_runs) + (descending ? ", descending" : ""));
      const std::vector<std::u16string> keys = MakeKeys(c.keys, static_cast<unsigned>(c.run));
      SortKeyRuns runs(RealFileSystem(), c.budget, descending, c.max_runs, c.fan_in);
      std::vector<std::uint32_t> order;
      ASSERT_TRUE(RunOrder(runs, keys, c.run, descending, order)) << runs.error();
      EXPECT_EQ(runs.keys(), c.keys);
      EXPECT_LE(runs.runs(), c.max_runs);
      EXPECT_EQ(FilesLeft(), runs.runs());
      EXPECT_EQ(order, InMemoryOrder(keys, descending));
      runs.Close();
      EXPECT_EQ(FilesLeft(), 0u);
    }
  }
}

TEST_F(SortKeyRunsTest, NoRunsGiveNothing) {
  SortKeyRuns runs(RealFileSystem(), 1 << 20, false);
  ASSERT_TRUE(runs.StartMerge());
  std::vector<std::uint32_t> next = {7};
  ASSERT_TRUE(runs.Next(10, next));
  EXPECT_TRUE(next.empty());
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(SortKeyRunsTest, FailuresAreReportedAndLeaveNoFile) {
  const std::vector<std::u16string> keys = MakeKeys(30000, 1);
  // A full temporary folder while the runs are written, and while some of
  // them are merged.
  for (const long long room : {0LL, 1000LL, 300000LL, 900000LL}) {
    SCOPED_TRACE("room " + std::to_string(room));
    testing::FaultyFileSystem fs;
    fs.write_budget = room;
    {
      SortKeyRuns runs(fs, 1 << 16, false, 4, 4);
      std::vector<std::uint32_t> order;
      EXPECT_FALSE(RunOrder(runs, keys, 1000, false, order));
      EXPECT_EQ(runs.error(), ENOSPC);
      EXPECT_EQ(std::filesystem::path(Utf16ToUtf8(runs.path())).parent_path(), dir_.path());
      EXPECT_FALSE(runs.stopped());
    }
    EXPECT_EQ(FilesLeft(), 0u);
  }
  // A read that fails while the runs are merged.
  {
    testing::FaultyFileSystem fs;
    SortKeyRuns runs(fs, 1 << 16, false);
    ASSERT_TRUE(runs.AddRun(TableOf(keys, false), [] { return false; }));
    ASSERT_TRUE(runs.StartMerge());
    fs.counting = true;
    fs.fail_call = 3;
    std::vector<std::uint32_t> next;
    bool ok = true;
    for (int i = 0; i < 100 && ok; ++i) ok = runs.Next(1000, next);
    EXPECT_FALSE(ok);
    EXPECT_EQ(runs.error(), EIO);
  }
  EXPECT_EQ(FilesLeft(), 0u);
  // A folder where no file can be made.
  testing::ScopedEnv missing("TMPDIR", (dir_.path() / "missing").string());
  SortKeyRuns runs(RealFileSystem(), 1 << 16, false);
  SortKeyTable table;
  ASSERT_TRUE(table.Add(u"a", 0));
  EXPECT_FALSE(runs.AddRun(table, [] { return false; }));
  EXPECT_EQ(runs.error(), ENOENT);
}

TEST_F(SortKeyRunsTest, StopEndsTheRunWriteAndTheMerge) {
  const SortKeyTable table = TableOf(MakeKeys(100000, 2), false);
  {
    SortKeyRuns runs(RealFileSystem(), 1 << 16, false);
    int asked = 0;
    EXPECT_FALSE(runs.AddRun(table, [&asked] { return ++asked == 2; }));
    EXPECT_TRUE(runs.stopped());
    EXPECT_EQ(runs.error(), 0);
  }
  EXPECT_EQ(FilesLeft(), 0u);
  {
    // The third run makes the first two be merged: stopped inside.
    SortKeyRuns runs(RealFileSystem(), 1 << 16, false, 2, 2);
    bool armed = false;
    int asked = 0;
    auto stop = [&armed, &asked] { return armed && ++asked == 2; };
    ASSERT_TRUE(runs.AddRun(table, stop));
    ASSERT_TRUE(runs.AddRun(table, stop));
    armed = true;
    EXPECT_FALSE(runs.AddRun(table, stop));
    EXPECT_TRUE(runs.stopped());
    EXPECT_EQ(runs.keys(), 200000u);
    EXPECT_EQ(asked, 2);  // within the merge, before the new run
  }
  EXPECT_EQ(FilesLeft(), 0u);
}

}  // namespace
}  // namespace plk
