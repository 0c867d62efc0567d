// The parsed-list cache read while the list's digest is taken (several
// workers): the same result, records, reports and cache file as the load that
// takes the digest first (one worker), whatever state the cache is in; and
// the cache is indeed read before the digest is done.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "lists/address_map.h"
#include "lists/code_page.h"
#include "lists/list_cache.h"
#include "lists/list_loader.h"
#include "test_support/faulty_file_system.h"
#include "test_support/recording_list_job.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ReadBytes;
using testing::RecordingListJob;
using testing::TempDir;
using testing::WriteBytes;

// Duplicates (one in another letter case), names, a quoted name and an
// invalid line.
constexpr char kList[] =
    "a@example.com\n"
    "Jo <b@example.org>\n"
    "not an address\n"
    "A@EXAMPLE.com\n"
    "\"Doe, Jane\" <c@example.net>\n"
    "b@example.org\n"
    "d@example.com\n";

struct Outcome {
  bool loaded = false;
  std::vector<std::string> statuses;
  std::vector<std::string> logs;
  std::vector<std::uint32_t> flags;
  std::vector<std::int64_t> positions;
  std::size_t addresses = 0;
  std::string cache;  // the cache file after the load
  bool out_of_memory = false;
};

// Log lines without their timings, which differ from run to run.
std::vector<std::string> WithoutTimes(const std::vector<std::string>& logs) {
  static const std::regex kSeconds("[0-9]+([.,][0-9]+)? s");
  std::vector<std::string> out;
  for (const std::string& line : logs) out.push_back(std::regex_replace(line, kSeconds, "# s"));
  return out;
}

class CacheReadAheadTest : public ::testing::Test {
 protected:
  std::filesystem::path List() const { return dir_.path() / "list.txt"; }
  std::filesystem::path Cache() const { return dir_.path() / "list.txt.plkcache"; }

  Outcome Load(unsigned workers, FileSystem& fs, bool stop = false) {
    RecordingListJob job;
    if (stop) job.RequestStop();
    FileListCache cache(fs);
    ListLoader loader(job, fs, CodecForCodePage(kCodePageUtf8), cache, workers);
    AddressMap map;
    Outcome outcome;
    outcome.loaded = loader.LoadList(dir_.U16Path("list.txt"), map);
    outcome.statuses = job.statuses;
    outcome.logs = WithoutTimes(job.logs);
    for (const PackedAddressLine& record : loader.records()) {
      outcome.flags.push_back(record.flags());
      outcome.positions.push_back(record.position());
    }
    outcome.addresses = map.size();
    outcome.cache = ReadBytes(Cache());
    outcome.out_of_memory = job.out_of_memory();
    return outcome;
  }

  // A good cache of kList, made by a load.
  std::string GoodCache() {
    WriteBytes(List(), kList);
    std::filesystem::remove(Cache());
    Load(1, RealFileSystem());
    return ReadBytes(Cache());
  }

  TempDir dir_;
};

TEST_F(CacheReadAheadTest, EveryStateOfTheCacheGivesTheReportsAndResultOfOneWorker) {
  const std::string good = GoodCache();
  ASSERT_GT(good.size(), 80u);
  std::string bad_record = good;
  bad_record[72] = static_cast<char>(bad_record[72] + 1);  // the first position: no line start
  std::string bad_checksum = good;
  bad_checksum.back() = static_cast<char>(bad_checksum.back() ^ 1);
  std::string other_bytes = good;  // a cache of another list: another digest
  other_bytes[4] = other_bytes[4] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string cache;  // empty: none
    bool stop;
    const char* expected_log;  // a line the reports must hold (unless stopped)
  };
  const std::vector<Case> cases = {
      {"valid cache", good, false, "Loading the file cache"},
      {"cache of other bytes", other_bytes, false, "Caching file"},
      {"damaged record", bad_record, false, "is damaged and is rebuilt"},
      {"damaged checksum", bad_checksum, false, "is damaged and is rebuilt"},
      {"unreadable header", good.substr(0, 2), false, "is damaged and is rebuilt"},
      {"no cache", "", false, "Caching file"},
      {"stopped", good, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Outcome> outcomes;
    for (const unsigned workers : {1u, 3u}) {
      WriteBytes(List(), kList);
      std::filesystem::remove(Cache());
      if (!c.cache.empty()) WriteBytes(Cache(), c.cache);
      outcomes.push_back(Load(workers, RealFileSystem(), c.stop));
    }
    const Outcome& one = outcomes[0];
    const Outcome& many = outcomes[1];
    if (c.stop) {
      // A stop ends the load on either path and leaves the cache as it was.
      EXPECT_FALSE(one.loaded);
      EXPECT_FALSE(many.loaded);
      EXPECT_EQ(many.cache, good);
      EXPECT_FALSE(many.out_of_memory);
      continue;
    }
    EXPECT_TRUE(one.loaded);
    EXPECT_TRUE(many.loaded);
    EXPECT_EQ(many.statuses, one.statuses);
    EXPECT_EQ(many.logs, one.logs);
    EXPECT_EQ(many.flags, one.flags);
    EXPECT_EQ(many.positions, one.positions);
    EXPECT_EQ(many.addresses, one.addresses);
    EXPECT_EQ(many.cache, one.cache);
    EXPECT_FALSE(many.out_of_memory);
    EXPECT_EQ(many.cache, good);  // a good cache is left behind
    EXPECT_EQ(many.flags.size(), 6u);
    EXPECT_EQ(many.addresses, 4u);
    bool found = false;
    for (const std::string& line : many.logs) {
      found |= line.find(c.expected_log) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.expected_log;
  }
}

// The second open of the list (the first is the loader's own, before the
// digest is started; the second is the digest's) waits until the cache file
// has been opened, for at most two seconds: in vain when the digest is taken
// before the cache is looked at.
class CacheFirstFileSystem : public testing::FaultyFileSystem {
 public:
  explicit CacheFirstFileSystem(std::filesystem::path list) : list_(std::move(list)) {}
  std::unique_ptr<FileHandle> Open(const std::filesystem::path& path, int flags, mode_t mode,
                                   int* error) override {
    if (path.extension() == ".plkcache") {
      const std::lock_guard<std::mutex> lock(mutex_);
      cache_opened_ = true;
      opened_.notify_all();
    } else if (path == list_) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (++list_opens_ == 2 &&
          !opened_.wait_for(lock, std::chrono::seconds(2), [&] { return cache_opened_; })) {
        digest_waited_in_vain_ = true;
      }
    }
    return FaultyFileSystem::Open(path, flags, mode, error);
  }
  bool digest_waited_in_vain() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return digest_waited_in_vain_;
  }

 private:
  const std::filesystem::path list_;
  int list_opens_ = 0;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool cache_opened_ = false;
  bool digest_waited_in_vain_ = false;
};

TEST_F(CacheReadAheadTest, TheCacheIsReadWhileTheDigestIsTaken) {
  const std::string good = GoodCache();
  CacheFirstFileSystem fs(List());
  const Outcome outcome = Load(3, fs);
  EXPECT_TRUE(outcome.loaded);
  EXPECT_FALSE(fs.digest_waited_in_vain());
  EXPECT_EQ(outcome.cache, good);
  EXPECT_EQ(outcome.flags.size(), 6u);
}

}  // namespace
}  // namespace plk
