// The decision every parse of a list takes for each line: an invalid line, a
// record, or a record marked as a duplicate of an earlier one.
#include "lists/list_parse_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "address/parser.h"
#include "app/text.h"
#include "lists/code_page.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using Kind = ListParseTarget::LineKind;

struct Case {
  const char* line;
  Kind kind;
};

TEST(ListParseTargetTest, EachLineBecomesARecordADuplicateOrAnInvalidLine) {
  // The two addresses of the collision file share their key without being
  // the same address; only the same text (letter case aside) is a duplicate.
  const std::vector<Case> cases = {
      {"ann@example.com", Kind::kRecord},
      {"not an address", Kind::kInvalid},
      {"Ann <ANN@Example.COM>", Kind::kDuplicate},
      {"ahlkraftgs@example.org", Kind::kRecord},
      {"Ann <OAGCTXIRRM@example.org>", Kind::kRecord},
      {"AHLKRAFTGS@EXAMPLE.ORG", Kind::kDuplicate},
      {"", Kind::kInvalid},
      {"oagctxirrm@example.org", Kind::kDuplicate},
      {"ann@example.com.au", Kind::kRecord},
  };
  std::string bytes;
  for (const Case& c : cases) bytes += std::string(c.line) + "\r\n";
  testing::TempDir dir;
  testing::WriteBytes(dir / "list.txt", bytes);
  MappedListFile text;
  ASSERT_TRUE(text.Open(dir.U16Path("list.txt"), CodecForCodePage(kCodePageUtf8)));

  RecordList records;
  AddressMap map;
  ListParseTarget target(records, map, text);
  std::int64_t position = 0;
  std::size_t expected_records = 0;
  for (const Case& c : cases) {
    const std::u16string line = Utf8ToUtf16(c.line);
    AddressLine record;
    record.position = position;
    const bool valid = ParseLine(line, record, nullptr);
    const std::u16string_view address = valid ? AddressText(record, line) : std::u16string_view();
    EXPECT_EQ(target.AddLine(valid, record, address), c.kind) << c.line;
    if (c.kind != Kind::kInvalid) {
      ++expected_records;
      ASSERT_EQ(records.size(), expected_records) << c.line;
      EXPECT_EQ(records.back().position(), position) << c.line;
      EXPECT_EQ(records.back().IsDuplicate(), c.kind == Kind::kDuplicate) << c.line;
    }
    position += static_cast<std::int64_t>(std::string(c.line).size() + 2);
  }
  EXPECT_EQ(target.skipped(), 2u);
  EXPECT_EQ(map.size(), 4u);
  // The keys really collide, so the text alone told the two apart.
  EXPECT_EQ(records[2].key(), records[3].key());
}

// An earlier line that can no longer be read is no proof of a duplicate: the
// later record stays unmarked.
TEST(ListParseTargetTest, AnUnreadableEarlierLineMakesNoDuplicate) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "short.txt", "x\n");
  MappedListFile text;
  ASSERT_TRUE(text.Open(dir.U16Path("short.txt"), CodecForCodePage(kCodePageUtf8)));
  RecordList records;
  AddressMap map;
  ListParseTarget target(records, map, text);
  const std::u16string line = u"ann@example.com";
  AddressLine first;
  ASSERT_TRUE(ParseLine(line, first, nullptr));
  first.position = 4096;  // beyond the end of the mapped file
  EXPECT_EQ(target.AddLine(true, first, AddressText(first, line)), Kind::kRecord);
  AddressLine second = first;
  second.position = 0;
  EXPECT_EQ(target.AddLine(true, second, AddressText(second, line)), Kind::kRecord);
  EXPECT_FALSE(records[1].IsDuplicate());
  EXPECT_EQ(map.size(), 2u);
}

// A line that begins past the last position a record can hold is invalid,
// as a line too long for the record's spans is: it is never stored with a
// position cut short (which would name another line).
TEST(ListParseTargetTest, ALineBeyondTheLastStorablePositionIsInvalid) {
  testing::TempDir dir;
  testing::WriteBytes(dir / "list.txt", "ann@example.com\n");
  MappedListFile text;
  ASSERT_TRUE(text.Open(dir.U16Path("list.txt"), CodecForCodePage(kCodePageUtf8)));
  RecordList records;
  AddressMap map;
  ListParseTarget target(records, map, text);
  const std::u16string line = u"ann@example.com";
  AddressLine record;
  ASSERT_TRUE(ParseLine(line, record, nullptr));
  for (const std::int64_t position :
       {PackedAddressLine::kPositionLimit, PackedAddressLine::kPositionLimit + 16}) {
    record.position = position;
    EXPECT_EQ(target.AddLine(true, record, AddressText(record, line)), Kind::kInvalid) << position;
  }
  record.position = PackedAddressLine::kPositionLimit - 1;
  EXPECT_EQ(target.AddLine(true, record, AddressText(record, line)), Kind::kRecord);
  EXPECT_EQ(target.skipped(), 2u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].position(), PackedAddressLine::kPositionLimit - 1);
}

}  // namespace
}  // namespace plk
