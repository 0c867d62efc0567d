#include "lists/list_cache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace plk
