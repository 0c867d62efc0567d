// The merge of a parse's records into the address table on several threads:
// it must mark exactly the records that the one-thread decision
// (ListParseTarget::AddLine, in line order) marks, whatever the number of
// threads and however the keys collide.
#include "lists/parallel_duplicate_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "address/parser.h"
#include "app/text.h"
#include "lists/code_page.h"
#include "lists/list_parse_target.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

struct ParsedList {
  RecordList records;
  std::vector<std::string> lowered;  // each record's address, lower case
};

// Parses every line of `lines` into a record, its key replaced by
// force_key(real key, address) so that keys collide as a case asks.
ParsedList Parse(const std::vector<std::string>& lines,
                 const std::function<std::uint32_t(std::uint32_t, const std::string&)>& force_key) {
  ParsedList parsed;
  std::int64_t position = 0;
  for (const std::string& line : lines) {
    const std::u16string text = Utf8ToUtf16(line);
    AddressLine record;
    record.position = position;
    position += static_cast<std::int64_t>(line.size() + 1);
    if (!ParseLine(text, record, nullptr)) continue;
    std::string lowered = Utf16ToUtf8(std::u16string(AddressText(record, text)));
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    record.key = force_key(record.key, lowered);
    parsed.records.push_back(record);
    parsed.lowered.push_back(lowered);
  }
  return parsed;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

std::vector<bool> Marks(const RecordList& records) {
  std::vector<bool> marks;
  for (const PackedAddressLine& record : records) marks.push_back(record.IsDuplicate());
  return marks;
}

TEST(ParallelDuplicateMergeTest, MarksWhatTheOneThreadDecisionMarks) {
  // 800 addresses over 4,000 lines in mixed letter case, repeats far from
  // their first line, and lines without an address between them.
  std::vector<std::string> lines;
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 4000; ++i) {
    const std::uint32_t n = (next() >> 8) % 800;
    std::string address = "user" + std::to_string(n) + "@host" + std::to_string(n % 7) + ".example";
    if ((next() >> 9) % 3 == 0) {
      for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    lines.push_back((next() >> 10) % 4 == 0 ? "Name " + std::to_string(i) + " <" + address + ">"
                                            : address);
    if (i % 97 == 0) lines.push_back("no address here");
  }
  testing::TempDir dir;
  testing::WriteBytes(dir / "list.txt", Joined(lines));
  MappedListFile text;
  ASSERT_TRUE(text.Open(dir.U16Path("list.txt"), CodecForCodePage(kCodePageUtf8)));

  struct KeyCase {
    const char* name;
    std::function<std::uint32_t(std::uint32_t, const std::string&)> force_key;
  };
  const std::vector<KeyCase> key_cases = {
      {"real keys", [](std::uint32_t key, const std::string&) { return key; }},
      // Thirteen keys for 800 addresses: nearly every lookup meets a
      // different address with its key first.
      {"thirteen keys", [](std::uint32_t key, const std::string&) { return key % 13; }},
      // Every address its own key except two that share one.
      {"one shared key",
       [](std::uint32_t key, const std::string& a) {
         return a == "user5@host5.example" || a == "user12@host5.example" ? 99u : key;
       }},
  };
  for (const KeyCase& key_case : key_cases) {
    const ParsedList parsed = Parse(lines, key_case.force_key);
    // The truth: a record is a duplicate when an earlier one holds its
    // address, letter case aside.
    std::vector<bool> truth;
    std::map<std::string, int> seen;
    for (const std::string& a : parsed.lowered) truth.push_back(seen[a]++ > 0);

    RecordList sequential;
    AddressMap sequential_map;
    ListParseTarget target(sequential, sequential_map, text);
    for (const PackedAddressLine& packed : parsed.records) {
      const AddressLine record = packed;
      std::u16string line;
      ASSERT_TRUE(text.ReadLineAt(record.position, line));
      target.AddLine(true, record, AddressText(record, line));
    }
    ASSERT_EQ(Marks(sequential), truth) << key_case.name;

    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      RecordList records = parsed.records;
      AddressMap map;
      ASSERT_TRUE(MarkDuplicatesInParallel(records, map, text, AddressSyntax::kAscii, threads));
      EXPECT_EQ(Marks(records), truth) << key_case.name << ", " << threads << " threads";
      EXPECT_EQ(map.size(), seen.size()) << key_case.name << ", " << threads << " threads";
      // The map finds the first record of each address.
      for (std::size_t i = 0; i < records.size(); ++i) {
        const AddressLine record = records[i];
        std::u16string line;
        ASSERT_TRUE(text.ReadLineAt(record.position, line));
        std::u16string buffer;
        const std::uint32_t found = map.Find(record.key, [&](std::uint32_t other) {
          return ListParseTarget::SameAddress(records, record.address_length,
                                              AddressText(record, line), other, text, buffer);
        });
        ASSERT_NE(found, AddressMap::kNotFound) << key_case.name << ", record " << i;
        EXPECT_FALSE(records[found].IsDuplicate()) << key_case.name << ", record " << i;
        EXPECT_EQ(parsed.lowered[found], parsed.lowered[i]) << key_case.name << ", record " << i;
        if (!truth[i]) EXPECT_EQ(found, i) << key_case.name;
      }
    }
  }
}

// An earlier line that can no longer be read is no proof of a duplicate,
// on any number of threads.
TEST(ParallelDuplicateMergeTest, AnUnreadableLineMakesNoDuplicate) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "list.txt", "ann@example.com\nANN@example.com\n");
  MappedListFile text;
  ASSERT_TRUE(text.Open(dir.U16Path("list.txt"), CodecForCodePage(kCodePageUtf8)));
  for (const unsigned threads : {1u, 3u}) {
    ParsedList parsed = Parse({"ann@example.com", "ANN@example.com", "ann@example.com"},
                              [](std::uint32_t key, const std::string&) { return key; });
    ASSERT_EQ(parsed.records.size(), 3u);
    // The third record points past the end of the file.
    AddressLine beyond = parsed.records[2];
    beyond.position = 1000;
    parsed.records[2] = beyond;
    AddressMap map;
    ASSERT_TRUE(
        MarkDuplicatesInParallel(parsed.records, map, text, AddressSyntax::kAscii, threads));
    EXPECT_EQ(Marks(parsed.records), (std::vector<bool>{false, true, false})) << threads;
    EXPECT_EQ(map.size(), 2u) << threads;
  }
}

// A map split into parts finds what a map of one part finds, also when a
// part has to grow past what it was sized for.
TEST(AddressMapPartsTest, PartsFindWhatOnePartFinds) {
  for (const unsigned parts : {1u, 2u, 5u, 16u}) {
    AddressMap map;
    map.SetParts(parts);
    map.Reserve(100);  // far fewer than are entered
    for (std::uint32_t i = 0; i < 5000; ++i) {
      // Keys 0..999, each five times: the first index of each key is kept.
      EXPECT_EQ(map.FindOrInsert(i % 1000, i, [](std::uint32_t) { return true; }),
                i < 1000 ? AddressMap::kNotFound : i % 1000)
          << parts;
    }
    EXPECT_EQ(map.size(), 1000u) << parts;
    for (std::uint32_t key = 0; key < 1000; ++key) {
      EXPECT_LT(map.PartOf(key), parts);
      EXPECT_EQ(map.Find(key, [](std::uint32_t) { return true; }), key) << parts;
      EXPECT_EQ(map.PeekFirst(key), key) << parts;
    }
    EXPECT_EQ(map.Find(5000, [](std::uint32_t) { return true; }), AddressMap::kNotFound);
    std::size_t entries = 0;
    map.ForEach([&](std::uint32_t key, std::uint32_t index) {
      EXPECT_EQ(key, index);
      ++entries;
    });
    EXPECT_EQ(entries, 1000u);
    map.Clear();
    EXPECT_EQ(map.part_count(), 1u);
    EXPECT_EQ(map.size(), 0u);
  }
}

}  // namespace
}  // namespace plk
