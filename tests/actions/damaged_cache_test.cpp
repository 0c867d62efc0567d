// A parsed-list cache damaged on disk never changes a result: whatever was
// done to its bytes, a run gives the bytes of a run without a cache, says the
// cache was rebuilt, and leaves a good cache behind.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "address/address_line.h"
#include "app/text.h"
#include "lists/list_cache.h"
#include "test_support/action_fixture.h"

namespace plk {
namespace {

using testing::ActionFixture;

constexpr int kDedupe = 0;
constexpr int kSort = 8;
constexpr std::size_t kFirstRecord = 72;  // markers, length, 32 units, count

// Duplicates, a name, an invalid line and a quoted name: every record form.
constexpr char kList[] =
    "d@example.com\r\n"
    "Jo <b@example.org>\r\n"
    "not an address\r\n"
    "D@EXAMPLE.com\r\n"
    "\"Doe, Jane\" <c@example.net>\r\n"
    "a@example.org\r\n"
    "b@example.org\r\n";

// A list whose lines begin elsewhere: its records describe no line of kList.
constexpr char kOtherList[] =
    "x@example.com\r\n"
    "a much longer line <yy@example.org>\r\n"
    "zzzzzz@example.net\r\n";

struct Field {
  std::size_t offset;  // in the cache file
  std::size_t size;
};

// Where the fields of each record of a well-formed cache lie.
std::vector<std::vector<Field>> RecordFields(const std::string& cache) {
  std::vector<std::vector<Field>> records;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(cache[at]); };
  const std::uint32_t count = byte(68) | byte(69) << 8 | byte(70) << 16 | byte(71) << 24;
  std::size_t at = kFirstRecord;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::vector<Field> fields = {{at, 8}, {at + 8, 4}, {at + 12, 4}, {at + 16, 4}};
    const bool named = (byte(at + 12) & kNameFlag) != 0;
    if (named) fields.push_back({at + 20, 4});
    records.push_back(fields);
    at += named ? 24 : 20;
  }
  return records;
}

struct Mutation {
  std::string what;
  std::string cache;
};

class DamagedCacheTest : public ActionFixture, public ::testing::WithParamInterface<int> {
 protected:
  DamagedCacheTest() {
    settings_.SetInt("EnableLog", 1);
    settings_.SetInt("SortType", 1);  // by address
    settings_.SetInt("SortReverse", 0);
    settings_.SetInt("SortRemoveDupes", 1);
  }
  std::string CacheName() const { return "source.txt.plkcache"; }
  std::string Rebuilt() const {
    return "The cache '" + (dir_ / CacheName()).string() + "' is damaged and is rebuilt";
  }

  // Every kind of damage the cache of kList can suffer on disk.
  std::vector<Mutation> Mutations(const std::string& good) {
    std::vector<Mutation> out;
    const auto records = RecordFields(good);
    const char* names[] = {"position", "key", "flags", "address span", "name span"};
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (std::size_t f = 0; f < records[r].size(); ++f) {
        const Field field = records[r][f];
        // The lowest and the highest bit of every byte of the field.
        for (std::size_t b = 0; b < field.size; ++b) {
          for (int bit : {0, 7}) {
            std::string c = good;
            c[field.offset + b] = static_cast<char>(c[field.offset + b] ^ (1 << bit));
            out.push_back({"record " + std::to_string(r) + " " + names[f] + " byte " +
                               std::to_string(b) + " bit " + std::to_string(bit),
                           c});
          }
        }
      }
      std::string moved = good;  // the position one byte further
      moved[records[r][0].offset] = static_cast<char>(moved[records[r][0].offset] + 1);
      out.push_back({"record " + std::to_string(r) + " position + 1", moved});
      std::string mark = good;  // the duplicate mark flipped
      mark[records[r][2].offset] = static_cast<char>(mark[records[r][2].offset] ^ kDuplicateMark);
      out.push_back({"record " + std::to_string(r) + " duplicate mark flipped", mark});
    }
    for (std::size_t cut :
         {std::size_t{0}, std::size_t{3}, std::size_t{40}, kFirstRecord - 4, kFirstRecord,
          kFirstRecord + 10, good.size() - 24, good.size() - 4, good.size() - 1}) {
      out.push_back({"truncated to " + std::to_string(cut), good.substr(0, cut)});
    }
    out.push_back({"a byte more", good + "x"});
    std::mt19937 random(20261219);
    std::string noise = good;  // the records replaced by random bytes
    for (std::size_t i = kFirstRecord; i < noise.size(); ++i) {
      noise[i] = static_cast<char>(random());
    }
    out.push_back({"random records", noise});
    std::string all(good.size(), '\0');
    for (char& c : all) c = static_cast<char>(random());
    all[0] = '\x7F';
    out.push_back({"random file", all});
    return out;
  }

  // Another list's records under this list's digest, written as a sound
  // cache file (its checksum matches its bytes).
  std::string ForeignCache(const std::string& good) {
    settings_.SetString("Source", File("other.txt", kOtherList));
    EXPECT_TRUE(Run(GetParam()));
    ListCacheReader reader(RealFileSystem());
    EXPECT_TRUE(reader.Open(dir_.U16Path("other.txt.plkcache")));
    std::u16string header;
    std::int32_t count = 0;
    EXPECT_TRUE(reader.ReadHeader(header) && reader.ReadCount(count));
    std::vector<AddressLine> records(static_cast<std::size_t>(count));
    for (AddressLine& record : records) EXPECT_TRUE(reader.ReadRecord(record));
    std::u16string digest;
    for (std::size_t i = 4; i < 68; i += 2) digest.push_back(static_cast<char16_t>(good[i]));
    ListCacheWriter writer(RealFileSystem());
    const std::u16string path = dir_.U16Path("foreign.plkcache");
    EXPECT_TRUE(writer.Create(path));
    writer.WriteHeader(digest);
    writer.WriteCount(count);
    for (const AddressLine& record : records) writer.WriteRecord(record);
    EXPECT_TRUE(writer.Commit());
    UseSource(kList);
    return Read("foreign.plkcache");
  }
};

TEST_P(DamagedCacheTest, EveryDamageGivesTheResultOfARunWithoutACache) {
  UseSource(kList);
  ASSERT_TRUE(Run(GetParam()));  // no cache yet: the reference
  const std::string expected = Read("out.txt");
  const std::string good = Read(CacheName());
  ASSERT_TRUE(Run(GetParam()));  // the good cache is used as it is
  ASSERT_TRUE(reporter_.LogContains("Loading the file cache"));
  ASSERT_FALSE(reporter_.LogContains(Rebuilt()));
  ASSERT_EQ(Read("out.txt"), expected);

  std::vector<Mutation> mutations = Mutations(good);
  mutations.push_back({"another list's cache with this list's digest", ForeignCache(good)});
  for (const Mutation& m : mutations) {
    SCOPED_TRACE(m.what);
    ASSERT_NE(m.cache, good);
    testing::WriteBytes(dir_ / CacheName(), m.cache);
    testing::WriteBytes(dir_ / "out.txt", "");
    EXPECT_TRUE(Run(GetParam()));
    EXPECT_EQ(Read("out.txt"), expected);
    EXPECT_TRUE(reporter_.LogContains(Rebuilt()));
    EXPECT_TRUE(reporter_.LogContains("Caching file '"));
    EXPECT_EQ(Read(CacheName()), good);  // rewritten
  }
}

INSTANTIATE_TEST_SUITE_P(DedupeAndSort, DamagedCacheTest, ::testing::Values(kDedupe, kSort),
                         [](const auto& info) {
                           return std::string(info.param == kDedupe ? "Dedupe" : "Sort");
                         });

// The file ends with the CRC-32 of every byte before it.
TEST(ListCacheChecksum, TheLastFourBytesAreTheCrc32OfTheRest) {
  testing::TempDir dir;
  ListCacheWriter writer(RealFileSystem());
  const std::u16string path = dir.U16Path("list.txt.plkcache");
  ASSERT_TRUE(writer.Create(path));
  writer.WriteHeader(u"0123456789abcdef0123456789abcdef");
  writer.WriteCount(1);
  AddressLine record;
  record.address_length = 13;
  writer.WriteRecord(record);
  ASSERT_TRUE(writer.Commit());
  const std::string bytes = testing::ReadBytes(PathFromUtf16(path));
  ASSERT_EQ(bytes.size(), kFirstRecord + 20 + 4);
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 4));
  std::string tail;
  for (int i = 0; i < 4; ++i) tail.push_back(static_cast<char>(crc >> (8 * i)));
  EXPECT_EQ(bytes.substr(bytes.size() - 4), tail);
}

}  // namespace
}  // namespace plk
