#include "lists/list_cache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lists/mapped_list_file.h"
#include "test_support/recording_list_job.h"
#include "test_support/replace_faults.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Writes a cache of `count` records for the list at `list`.
bool WriteCache(FileSystem& fs, const std::u16string& list, int count) {
  ListCacheWriter writer(fs);
  if (!writer.Create(CachePathFor(list))) return false;
  writer.WriteHeader(u"0123456789abcdef0123456789abcdef");
  writer.WriteCount(count);
  for (int i = 0; i < count; ++i) {
    AddressLine record;
    record.position = i * 20;
    record.key = 0x1000u + static_cast<std::uint32_t>(i);
    record.flags = (i % 2 == 0) ? std::uint32_t{kNameFlag} : 0u;
    record.address_length = 12;
    record.name_length = 4;
    writer.WriteRecord(record);
  }
  return writer.Commit();
}

TEST(ListCacheWriter, CacheIsTheOldOneOrTheNewOneWhicheverCallFails) {
  TempDir dir;
  const std::u16string list = dir.U16Path("list.txt");
  const std::filesystem::path cache = PathFromUtf16(CachePathFor(list));
  ASSERT_TRUE(WriteCache(RealFileSystem(), list, 2));
  const std::string old_cache = testing::ReadBytes(cache);
  testing::ExpectWholeOrNothingAtEveryFault(
      cache, old_cache, [&](FileSystem& fs) { return WriteCache(fs, list, 5); });
}

TEST(ListCacheWriter, ReadsBackWhatItWroteAndANewCacheGetsTheUsualMode) {
  TempDir dir;
  const std::u16string list = dir.U16Path("list.txt");
  ASSERT_TRUE(WriteCache(RealFileSystem(), list, 3));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(PathFromUtf16(CachePathFor(list)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  ListCacheReader reader(RealFileSystem());
  ASSERT_TRUE(reader.Open(CachePathFor(list)));
  std::u16string header;
  std::int32_t count = 0;
  ASSERT_TRUE(reader.ReadHeader(header));
  EXPECT_EQ(header, u"0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(reader.ReadCount(count));
  ASSERT_EQ(count, 3);
  for (int i = 0; i < count; ++i) {
    AddressLine record;
    ASSERT_TRUE(reader.ReadRecord(record));
    EXPECT_EQ(record.key, 0x1000u + static_cast<std::uint32_t>(i));
  }
  EXPECT_FALSE(reader.AtEnd());  // the checksum follows the records
  EXPECT_TRUE(reader.ReadChecksum());
  EXPECT_TRUE(reader.AtEnd());
}

// A long list of bare addresses, one record per line, and a sound cache file
// (its checksum matches) of those records, or of records damaged on purpose.
class LongCacheTest : public ::testing::Test {
 protected:
  static constexpr int kLines = 60000;            // several stretches of the check
  static constexpr std::int64_t kLineBytes = 21;  // "u000000@example.com\r\n"
  static constexpr char16_t kDigest[] = u"0123456789abcdef0123456789abcdef";

  void MakeList(int lines) {
    lines_ = lines;
    std::string list;
    for (int i = 0; i < lines; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "u%06d@example.com\r\n", i);
      list += line;
    }
    WriteBytes(dir_ / "list.txt", list);
    list_ = dir_.U16Path("list.txt");
  }

  RecordList Records() const {
    RecordList records;
    for (int i = 0; i < lines_; ++i) {
      AddressLine record;
      record.position = i * kLineBytes;
      record.key = static_cast<std::uint32_t>(i);
      record.address_length = static_cast<std::uint16_t>(kLineBytes - 2);
      records.push_back(record);
    }
    return records;
  }

  void WriteCacheOf(const RecordList& records) {
    WriteCacheOf(std::vector<AddressLine>(records.begin(), records.end()));
  }
  void WriteCacheOf(const std::vector<AddressLine>& records) {
    ListCacheWriter writer(RealFileSystem());
    ASSERT_TRUE(writer.Create(CachePathFor(list_)));
    writer.WriteHeader(kDigest);
    writer.WriteCount(static_cast<std::int32_t>(records.size()));
    for (const AddressLine& record : records) writer.WriteRecord(record);
    ASSERT_TRUE(writer.Commit());
  }

  TempDir dir_;
  int lines_ = 0;
  std::u16string list_;
  testing::RecordingListJob job_;
};

// The resident size in KB of this process's mapping that starts at `address`
// (/proc/self/smaps), or -1 when there is none.
long ResidentKb(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  char start[32];
  std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(address));
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    if (line.rfind(start, 0) == 0) inside = true;
    if (inside && line.rfind("Rss:", 0) == 0) {
      std::istringstream in(line.substr(4));
      long kb = -1;
      in >> kb;
      return kb;
    }
  }
  return -1;
}

// The check of the records reads every line of the list; it must not leave
// the list resident in the mapping that the rest of the job keeps.
TEST_F(LongCacheTest, ACheckedLoadLeavesNoneOfTheListResident) {
  MakeList(15 * kLines);  // about 19 MB
  const RecordList records = Records();
  WriteCacheOf(records);
  MappedListFile text;
  ASSERT_TRUE(text.Open(list_, nullptr));
  FileListCache cache(RealFileSystem());
  RecordList loaded;
  ASSERT_TRUE(cache.Load(list_, kDigest, text, loaded, job_));
  ASSERT_EQ(loaded.size(), records.size());
  EXPECT_EQ(loaded.back().position(), records.back().position());
  const long resident = ResidentKb(text.data());
  ASSERT_GE(resident, 0);
  // Opening the mapping may bring a few large pages of the file in; the
  // check must not add the rest of the list.
  EXPECT_LE(resident, 4096) << "of " << lines_ * kLineBytes / 1024 << " KB";
}

// A record that does not fit the list is found wherever it lies in a long
// cache, at the first record, at the last, or around the places where the
// check of one stretch of records ends and the next begins.
TEST_F(LongCacheTest, ARecordThatMissesItsLineIsFoundAnywhere) {
  MakeList(kLines);
  const std::string damaged = "is damaged and is rebuilt";
  for (const int index : {0, 1, 16383, 16384, 16385, 32767, 32768, 49151, kLines - 2, kLines - 1}) {
    for (const bool position : {true, false}) {
      SCOPED_TRACE(std::to_string(index) + (position ? " position" : " span"));
      RecordList records = Records();
      AddressLine changed = records[static_cast<std::size_t>(index)];
      if (position) {
        changed.position += 1;  // not where a line begins
      } else {
        changed.address_offset = 2;  // past the CR
      }
      records[static_cast<std::size_t>(index)] = changed;
      WriteCacheOf(records);
      MappedListFile text;
      ASSERT_TRUE(text.Open(list_, nullptr));
      job_.Clear();
      RecordList loaded;
      EXPECT_FALSE(FileListCache(RealFileSystem()).Load(list_, kDigest, text, loaded, job_));
      EXPECT_TRUE(loaded.empty());
      EXPECT_TRUE(job_.LogContains(damaged));
    }
  }
  WriteCacheOf(Records());  // and the sound cache loads
  MappedListFile text;
  ASSERT_TRUE(text.Open(list_, nullptr));
  RecordList loaded;
  EXPECT_TRUE(FileListCache(RealFileSystem()).Load(list_, kDigest, text, loaded, job_));
  EXPECT_EQ(loaded.size(), static_cast<std::size_t>(kLines));
}

// A cache record whose position or address length the record list cannot
// hold is damage, even where the value cut to the record's bits would fit
// the list: it is never read as another record. Both ways of loading agree.
TEST_F(LongCacheTest, ARecordTheRecordListCannotHoldIsDamage) {
  MakeList(100);
  const std::string damaged = "is damaged and is rebuilt";
  for (const bool position : {true, false}) {
    SCOPED_TRACE(position ? "position" : "address length");
    const RecordList sound = Records();
    std::vector<AddressLine> records(sound.begin(), sound.end());
    if (position) {
      records[7].position += PackedAddressLine::kPositionLimit;
    } else {
      records[7].address_length = static_cast<std::uint16_t>(records[7].address_length + 256);
    }
    WriteCacheOf(records);
    MappedListFile text;
    ASSERT_TRUE(text.Open(list_, nullptr));
    FileListCache cache(RealFileSystem());
    job_.Clear();
    RecordList loaded;
    EXPECT_FALSE(cache.Load(list_, kDigest, text, loaded, job_));
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(job_.LogContains(damaged));

    job_.Clear();
    const CacheReadAhead ahead = cache.ReadAhead(list_, text, loaded, job_);
    EXPECT_TRUE(job_.logs.empty());  // nothing is told before the digest is known
    EXPECT_FALSE(ahead.intact);
    EXPECT_FALSE(cache.FinishLoad(list_, kDigest, ahead, text, loaded, job_));
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(job_.LogContains(damaged));
  }
}

}  // namespace
}  // namespace plk
