// The packed record of the job's record list gives back every record the
// parser makes, field for field, and tells which records it cannot hold.
#include "lists/packed_address_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

// The checks are EXPECT, not ASSERT, so one failing record reports every field that differs
// instead of stopping at the first.
void ExpectSame(const AddressLine& a, const AddressLine& b) {
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.key, b.key);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.address_offset, b.address_offset);
  EXPECT_EQ(a.address_length, b.address_length);
  EXPECT_EQ(a.name_offset, b.name_offset);
  EXPECT_EQ(a.name_length, b.name_length);
}

TEST(PackedAddressLineTest, EveryParsedRecordComesBackUnchanged) {
  // The long lines drive the offsets and lengths high: a name of 60000 units, an address that
  // starts at unit 65000 after the blanks, and an address of 240 + 12 = 252 units, just under the
  // 256 that the last test sees refused.
  const std::u16string long_name(60000, u'n');
  const std::vector<std::u16string> lines = {
      u"ann@example.com",
      u"Jo Doe <jo@example.org>",
      u"\"Doe, Jane\" <jane@example.net>",
      u"<bare@example.com>",
      long_name + u" <far@example.com>",
      std::u16string(65000, u' ') + u"x@example.com",
      std::u16string(240, u'a') + u"@example.com",
  };
  // Cut to 32 bits, 2^32 + 3 would come back as 3. The last value is the largest position that
  // fits, since the limit itself is refused further down.
  const std::vector<std::int64_t> positions = {0, 1, 4096, (std::int64_t{1} << 32) + 3,
                                               PackedAddressLine::kPositionLimit - 1};
  for (const std::u16string& line : lines) {
    AddressLine record;
    ASSERT_TRUE(ParseLine(line, record, nullptr)) << Utf16ToUtf8(line.substr(0, 40));
    for (const std::int64_t position : positions) {
      for (const bool duplicate : {false, true}) {
        SCOPED_TRACE(Utf16ToUtf8(line.substr(0, 40)) + " at " + std::to_string(position));
        // Each round changes its own copy, so the duplicate mark of one round cannot leak into the
        // next.
        AddressLine original = record;
        original.position = position;
        if (duplicate) original.flags |= kDuplicateMark;
        ASSERT_TRUE(PackedAddressLine::Fits(original));
        const PackedAddressLine packed(original);
        ExpectSame(packed.Unpack(), original);
        // The accessors are checked apart from Unpack(), because either could be wrong while the
        // other is right.
        EXPECT_EQ(packed.position(), original.position);
        EXPECT_EQ(packed.key(), original.key);
        EXPECT_EQ(packed.flags(), original.flags);
        EXPECT_EQ(packed.IsDuplicate(), duplicate);
      }
    }
  }
}

TEST(PackedAddressLineTest, MarkingADuplicateChangesNothingElse) {
  AddressLine record;
  ASSERT_TRUE(ParseLine(u"\"Doe\" <jane@example.net>", record, nullptr));
  record.position = 12345;
  // Packed before the mark is set, so the flag can only get into the packed form through
  // MarkDuplicate().
  PackedAddressLine packed(record);
  packed.MarkDuplicate();
  record.flags |= kDuplicateMark;
  ExpectSame(packed.Unpack(), record);
}

TEST(PackedAddressLineTest, RecordsItCannotHoldDoNotFit) {
  AddressLine parsed;
  ASSERT_TRUE(ParseLine(u"Jo <jo@example.org>", parsed, nullptr));
  struct Case {
    const char* what;
    void (*change)(AddressLine&);
  };
  const std::vector<Case> cases = {
      {"position at the limit",
       [](AddressLine& r) { r.position = PackedAddressLine::kPositionLimit; }},
      {"negative position", [](AddressLine& r) { r.position = -1; }},
      {"address of 256 units", [](AddressLine& r) { r.address_length = 256; }},
      {"unknown flag", [](AddressLine& r) { r.flags |= 16; }},
      {"name without angle", [](AddressLine& r) { r.flags &= ~std::uint32_t{kAngleFlag}; }},
  };
  for (const Case& c : cases) {
    // Every case starts again from the parsed record, so the one change it makes is the only
    // difference from what the parser gave.
    AddressLine record = parsed;
    c.change(record);
    EXPECT_FALSE(PackedAddressLine::Fits(record)) << c.what;
  }
  // Flags of a record without a name are kept as they are, even unusual ones
  // (so that a cache check still sees them).
  AddressLine bare;
  ASSERT_TRUE(ParseLine(u"ann@example.com", bare, nullptr));
  // This replaces all the parser's flags with the angle flag, on a line that has no angle brackets
  // and no name.
  bare.flags = kAngleFlag;
  ASSERT_TRUE(PackedAddressLine::Fits(bare));
  ExpectSame(PackedAddressLine(bare).Unpack(), bare);
}

}  // namespace
}  // namespace plk
