// The list loader on its own: a loader over a cache held in memory, reporting
// to a job that records what it is told.
#include "lists/list_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lists/address_map.h"
#include "lists/code_page.h"
#include "test_support/recording_list_job.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::RecordingListJob;
using testing::TempDir;
using testing::WriteBytes;

// A cache in memory: what the loader stores, and what it asks for.
class MemoryListCache : public ListCache {
 public:
  std::u16string Where(const std::u16string& list_path) const override {
    return list_path + u" (memory)";
  }
  bool MayHave(const std::u16string& list_path) const override {
    return kept.count(list_path) != 0;
  }
  bool Load(const std::u16string& list_path, const std::u16string& digest, const MappedListFile&,
            RecordList& records, ListJob&) override {
    ++loads;
    const auto it = kept.find(list_path);
    if (it == kept.end() || it->second.first != digest) return false;
    records = it->second.second;
    return true;
  }
  bool Save(const std::u16string& list_path, const std::u16string& digest,
            const RecordList& records, ListJob&) override {
    kept[list_path] = {digest, records};
    return true;
  }

  std::map<std::u16string, std::pair<std::u16string, RecordList>> kept;
  int loads = 0;
};

class ListLoaderTest : public ::testing::Test {
 protected:
  ListLoaderTest() : loader_(job_, RealFileSystem(), Utf8Codec(), cache_) {}

  static std::shared_ptr<const TextCodec> Utf8Codec() { return CodecForCodePage(kCodePageUtf8); }

  TempDir dir_;
  RecordingListJob job_;
  MemoryListCache cache_;
  ListLoader loader_;
};

TEST_F(ListLoaderTest, ParsesOnceThenLoadsFromTheCache) {
  WriteBytes(dir_ / "list.txt",
             "ann@example.com\r\nnot an address\r\nAnn <ANN@Example.com>\r\nbob@example.org\r\n");
  const std::u16string path = dir_.U16Path("list.txt");
  AddressMap map;
  ASSERT_TRUE(loader_.LoadList(path, map));
  ASSERT_EQ(cache_.kept.size(), 1u);
  const RecordList parsed = loader_.records();
  ASSERT_EQ(parsed.size(), 3u);  // the invalid line has no record
  EXPECT_FALSE(parsed[0].IsDuplicate());
  EXPECT_TRUE(parsed[1].IsDuplicate());  // the same address, other case
  EXPECT_FALSE(parsed[2].IsDuplicate());
  EXPECT_EQ(map.size(), 2u);

  // The same bytes again: the records come from the cache, nothing is parsed.
  job_.Clear();
  AddressMap again;
  ASSERT_TRUE(loader_.LoadList(path, again));
  EXPECT_FALSE(job_.LogContains("Caching file"));
  ASSERT_EQ(loader_.records().size(), parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    EXPECT_EQ(loader_.records()[i].position(), parsed[i].position());
    EXPECT_EQ(loader_.records()[i].flags(), parsed[i].flags());
  }
  EXPECT_EQ(again.size(), 2u);
  EXPECT_NE(loader_.FindLoadedAddress(again, parsed[1], u"Ann <ANN@Example.com>"),
            AddressMap::kNotFound);

  // Other bytes: the cache's digest no longer matches and the list is parsed.
  WriteBytes(dir_ / "list.txt", "carl@example.net\r\n");
  AddressMap changed;
  ASSERT_TRUE(loader_.LoadList(path, changed));
  EXPECT_EQ(loader_.records().size(), 1u);
  EXPECT_EQ(cache_.loads, 3);
}

TEST_F(ListLoaderTest, AListWithoutCacheIsParsedEveryTimeOnOneWorkerOrMany) {
  WriteBytes(dir_ / "copy.txt", "ann@example.com\nAnn <ann@example.com>\nbob@example.org\n");
  const std::u16string path = dir_.U16Path("copy.txt");
  for (const unsigned workers : {1u, 3u}) {
    MemoryListCache cache;
    ListLoader loader(job_, RealFileSystem(), Utf8Codec(), cache, workers);
    loader.SkipCacheFor(path);
    for (int run = 0; run < 2; ++run) {
      job_.Clear();
      AddressMap map;
      ASSERT_TRUE(loader.LoadList(path, map)) << workers;
      EXPECT_TRUE(job_.LogContains("Caching file")) << workers << " run " << run;
      EXPECT_EQ(map.size(), 2u);
      ASSERT_EQ(loader.records().size(), 3u);
      EXPECT_TRUE(loader.records()[1].IsDuplicate());
    }
    // Neither looked for nor written.
    EXPECT_TRUE(cache.kept.empty()) << workers;
    EXPECT_EQ(cache.loads, 0) << workers;
  }
}

TEST_F(ListLoaderTest, NoValidLineOrNoListFails) {
  WriteBytes(dir_ / "junk.txt", "no address\r\nnone here either\r\n");
  AddressMap map;
  EXPECT_FALSE(loader_.LoadList(dir_.U16Path("junk.txt"), map));
  EXPECT_FALSE(loader_.LoadList(dir_.U16Path("missing.txt"), map));
  EXPECT_TRUE(cache_.kept.empty());
}

// The one-thread parse and the parallel one take the same decision for every
// line: the same records with the same duplicate marks, the same invalid
// lines, in the same order, on a list long enough for several chunks, with
// duplicates in other letter case, invalid lines and addresses whose keys
// collide without being the same address.
TEST_F(ListLoaderTest, EveryWorkerCountDecidesEveryLineAlike) {
  const std::string collisions =
      testing::ReadBytes(std::filesystem::path(PLK_TEST_DATA_DIR) / "crc_collision.txt");
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    text += "user" + std::to_string(i % 20000) + "@example.com\n";
    if (i % 7 == 0) text += "Someone <USER" + std::to_string(i % 500) + "@Example.COM>\n";
    if (i % 11 == 0) text += "no address on line " + std::to_string(i) + "\n";
    if (i % 5000 == 0) text += collisions;
  }
  WriteBytes(dir_ / "long.txt", text);
  const std::u16string path = dir_.U16Path("long.txt");
  job_.set_detail_logging(true);

  struct Outcome {
    RecordList records;
    std::size_t distinct = 0;
    std::vector<std::string> details;
    std::vector<std::string> logs;
  };
  std::vector<Outcome> outcomes;
  for (const unsigned workers : {1u, 3u, 4u}) {
    MemoryListCache cache;
    ListLoader loader(job_, RealFileSystem(), Utf8Codec(), cache, workers);
    loader.SkipCacheFor(path);
    job_.Clear();
    AddressMap map;
    ASSERT_TRUE(loader.LoadList(path, map)) << workers;
    Outcome outcome{loader.records(), map.size(), job_.details, {}};
    for (const std::string& line : job_.logs) {
      if (line.rfind("Total loaded", 0) == 0) outcome.logs.push_back(line);
    }
    outcomes.push_back(std::move(outcome));
  }

  // 20,000 addresses and the two of the collision file (which holds each of
  // them twice); every 11th line has none.
  const Outcome& one = outcomes[0];
  EXPECT_EQ(one.distinct, 20002u);
  ASSERT_EQ(one.logs, std::vector<std::string>{"Total loaded: 20002, skipped: 5455"});
  ASSERT_EQ(one.details.size(), 5455u);
  EXPECT_EQ(one.details[1], "INV: Line#20: no address on line 11");
  std::size_t marked = 0;
  for (const AddressLine& record : one.records) marked += record.IsDuplicate() ? 1 : 0;
  EXPECT_EQ(one.records.size() - marked, 20002u);
  for (std::size_t w = 1; w < outcomes.size(); ++w) {
    const Outcome& other = outcomes[w];
    EXPECT_EQ(other.distinct, one.distinct) << w;
    EXPECT_EQ(other.logs, one.logs) << w;
    EXPECT_EQ(other.details, one.details) << w;
    ASSERT_EQ(other.records.size(), one.records.size()) << w;
    for (std::size_t i = 0; i < one.records.size(); ++i) {
      const AddressLine& a = one.records[i];
      const AddressLine& b = other.records[i];
      ASSERT_TRUE(a.position == b.position && a.key == b.key && a.flags == b.flags &&
                  a.address_offset == b.address_offset && a.address_length == b.address_length)
          << "record " << i << " with worker set " << w;
    }
  }
}

// A stop request ends the load on one worker or many: it fails, and no cache
// is written for a list that was not read to its end.
TEST_F(ListLoaderTest, AStoppedLoadFailsAndSavesNoCache) {
  WriteBytes(dir_ / "list.txt", "ann@example.com\nbob@example.org\n");
  job_.RequestStop();
  for (const unsigned workers : {1u, 3u}) {
    MemoryListCache cache;
    ListLoader loader(job_, RealFileSystem(), Utf8Codec(), cache, workers);
    AddressMap map;
    EXPECT_FALSE(loader.LoadList(dir_.U16Path("list.txt"), map)) << workers;
    EXPECT_TRUE(cache.kept.empty()) << workers;
  }
}

// A caller that needs only the duplicate marks: a list loaded from its cache
// file leaves the address table empty, with the same records and the same
// reports as a load that builds it; a list parsed (its cache made for other
// bytes) still fills it.
TEST_F(ListLoaderTest, MarksOnlyFromTheCacheBuildsNoTable) {
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    list += "user" + std::to_string(i % 1700) + (i % 3 == 0 ? "@EXAMPLE.com" : "@example.com");
    list += i % 11 == 0 ? "\r\nnot an address\r\n" : "\r\n";
  }
  WriteBytes(dir_ / "list.txt", list);
  const std::u16string path = dir_.U16Path("list.txt");
  const auto regex_free = [](std::vector<std::string> logs) {
    for (std::string& log : logs) {
      if (log.find("second") != std::string::npos) log = "(time)";
    }
    return logs;
  };
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    std::filesystem::remove(dir_ / "list.txt.plkcache");
    FileListCache cache(RealFileSystem());
    ListLoader loader(job_, RealFileSystem(), Utf8Codec(), cache, workers);
    AddressMap parsed_map;
    ASSERT_TRUE(loader.LoadList(path, parsed_map));  // parses and writes the cache
    ASSERT_EQ(parsed_map.size(), 1700u);

    job_.Clear();
    AddressMap table;
    ASSERT_TRUE(loader.LoadList(path, table, ListLoader::MapNeed::kTable));
    ASSERT_TRUE(job_.LogContains("Loading the file cache"));
    const std::vector<std::string> table_logs = regex_free(job_.logs);
    const RecordList table_records = loader.records();
    EXPECT_EQ(table.size(), 1700u);

    job_.Clear();
    AddressMap marks;
    ASSERT_TRUE(loader.LoadList(path, marks, ListLoader::MapNeed::kMarksOnly));
    EXPECT_EQ(marks.size(), 0u);
    EXPECT_EQ(regex_free(job_.logs), table_logs);
    EXPECT_TRUE(job_.LogContains("1700 hashes loaded, 1300 duplicates"));
    ASSERT_EQ(loader.records().size(), table_records.size());
    for (std::size_t i = 0; i < table_records.size(); ++i) {
      ASSERT_EQ(loader.records()[i].position(), table_records[i].position()) << i;
      ASSERT_EQ(loader.records()[i].flags(), table_records[i].flags()) << i;
    }

    // Other bytes: parsed again, and the parse fills the table.
    WriteBytes(dir_ / "list.txt", list + "new@example.net\r\n");
    job_.Clear();
    AddressMap reparsed;
    ASSERT_TRUE(loader.LoadList(path, reparsed, ListLoader::MapNeed::kMarksOnly));
    EXPECT_TRUE(job_.LogContains("Caching file"));
    EXPECT_EQ(reparsed.size(), 1701u);
    EXPECT_EQ(loader.records().size(), 3001u);
    WriteBytes(dir_ / "list.txt", list);
  }
}

}  // namespace
}  // namespace plk
