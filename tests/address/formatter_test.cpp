#include "address/formatter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/parser.h"
#include "app/text.h"

namespace plk {
namespace {

std::u16string ParseAndFormat(std::u16string_view line) {
  AddressLine r;
  if (!ParseLine(line, r, nullptr)) return u"(invalid)";
  std::u16string out = u"old contents";
  if (!FormatLine(r, line, out)) return u"(format failed)";
  return out;
}

TEST(FormatLine, ParsedLines) {
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"john@example.org", u"john@example.org"},
      {u"    john@example.org", u"john@example.org"},
      {u"<john@example.org>", u"john@example.org"},
      {u"John Smith <John@Example.org>", u"John Smith <John@Example.org>"},
      {u"\"Smith, John\" <j.smith@example.org>", u"\"Smith, John\" <j.smith@example.org>"},
      {u"\"John Smith\"     <john@example.org>", u"\"John Smith\" <john@example.org>"},
      {u"John Smith  <john@example.org>", u"John Smith  <john@example.org>"},
      {u"  \t John\t<john@example.org>  ", u"John <john@example.org>"},
      // Text after the address is not written.
      {u"john@example.org (John)", u"john@example.org"},
      {u"john@example.org, mary@example.net", u"john@example.org"},
      {u"john@example.org.", u"john@example.org"},
      {u"john@example.org;", u"john@example.org"},
      {u"John <john@example.org> <!-- x -->", u"John <john@example.org>"},
      // Braces in the text are data, not format fields.
      {u"{0} {:s} <john@example.org> {}", u"{0} {:s} <john@example.org>"},
      {u"J\u00f6rg \u4e2d <jm@example.de>", u"J\u00f6rg \u4e2d <jm@example.de>"},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(ParseAndFormat(line), expected) << Utf16ToUtf8(line);
  }
}

// A line said to format as itself (a bare address) formats as itself; lines
// with anything around the address are not said to, nor are records the
// parser never makes (a name without flags, a span past the line).
TEST(FormatsAsItsLine, ExactlyTheLinesThatFormatAsThemselves) {
  const std::vector<std::pair<std::u16string, bool>> parsed = {
      {u"john@example.org", true},
      {u"John@Example.ORG", true},
      {u"j.o-h_n+x@a.b.example.co.uk", true},
      {u" john@example.org", false},
      {u"john@example.org ", false},
      {u"<john@example.org>", false},
      {u"john@example.org;", false},
      {u"john@example.org (John)", false},
      {u"John <john@example.org>", false},
      {u"\"J\" john@example.org", false},
  };
  for (const auto& [line, expected] : parsed) {
    SCOPED_TRACE(Utf16ToUtf8(line));
    AddressLine r;
    ASSERT_TRUE(ParseLine(line, r, nullptr));
    EXPECT_EQ(FormatsAsItsLine(r, line.size()), expected);
    if (expected) {
      std::u16string out;
      ASSERT_TRUE(FormatLine(r, line, out));
      EXPECT_EQ(Utf16ToUtf8(out), Utf16ToUtf8(line));
    }
  }
  const std::u16string line = u"a@b.cd";
  AddressLine r;
  r.address_length = 6;
  EXPECT_TRUE(FormatsAsItsLine(r, line.size()));
  r.address_length = 7;  // past the line: FormatLine cuts it
  EXPECT_FALSE(FormatsAsItsLine(r, line.size()));
  r.address_length = 6;
  r.flags = 1;  // angle brackets
  EXPECT_FALSE(FormatsAsItsLine(r, line.size()));
  r.flags = 0;
  r.name_length = 1;  // a name without flags is not written, but is there
  EXPECT_FALSE(FormatsAsItsLine(r, line.size()));
}

AddressLine Record(std::uint32_t flags, std::uint16_t address_offset, std::uint16_t address_length,
                   std::uint16_t name_offset = 0, std::uint16_t name_length = 0) {
  AddressLine r;
  r.flags = flags;
  r.address_offset = address_offset;
  r.address_length = address_length;
  r.name_offset = name_offset;
  r.name_length = name_length;
  return r;
}

// Every row of the layout table, including those the parser never produces;
// the duplicate mark (8) and the name flag (4) play no part.
TEST(FormatLine, AllLayouts) {
  const std::u16string line = u"Ann x@y.zz";
  struct Case {
    AddressLine record;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {Record(5, 4, 6, 0, 3), u"Ann <x@y.zz>"},
      {Record(6, 4, 6, 0, 3), u"\"Ann\" x@y.zz"},
      {Record(7 | 8, 4, 6, 0, 3), u"\"Ann\" <x@y.zz>"},
      {Record(4, 4, 6, 0, 3), u"x@y.zz"},
      {Record(1, 4, 6), u"<x@y.zz>"},
      {Record(3 | 8, 4, 6), u"<x@y.zz>"},
      {Record(0, 4, 6), u"x@y.zz"},
      {Record(2, 4, 6), u"x@y.zz"},
      {Record(5, 4, 6, 0, 0), u"<x@y.zz>"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    ASSERT_TRUE(FormatLine(c.record, line, out));
    EXPECT_EQ(out, c.expected) << "flags " << c.record.flags;
  }
}

// Records that do not fit their line, as from a damaged cache.
TEST(FormatLine, RecordsBeyondTheLine) {
  const std::u16string line = u"Ann x@y.zz";  // 10 units
  struct Case {
    AddressLine record;
    bool ok;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      // Spans that run past the end are cut at the end.
      {Record(0, 4, 200), true, u"x@y.zz"},
      {Record(5, 4, 6, 2, 100), true, u"n x@y.zz <x@y.zz>"},
      // An offset at the end gives an empty piece.
      {Record(1, 10, 5), true, u"<>"},
      {Record(5, 4, 6, 10, 3), true, u" <x@y.zz>"},
      // Offsets beyond the end are errors.
      {Record(0, 11, 1), false, u""},
      {Record(5, 4, 6, 11, 1), false, u""},
      {Record(7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), false, u""},
      // The name offset does not matter without a name.
      {Record(1, 4, 6, 0xFFFF, 0), true, u"<x@y.zz>"},
  };
  for (const Case& c : cases) {
    std::u16string out = u"previous line";
    EXPECT_EQ(FormatLine(c.record, line, out), c.ok);
    EXPECT_EQ(out, c.expected);
  }
  std::u16string out = u"previous";
  EXPECT_FALSE(FormatLine(Record(0, 1, 1), u"", out));
  EXPECT_TRUE(out.empty());
}

TEST(FormatLine, ReusesTheOutputBuffer) {
  const std::u16string line = u"\"Smith, John\" <j.smith@example.org>";
  AddressLine r;
  ASSERT_TRUE(ParseLine(line, r, nullptr));
  std::u16string out;
  out.reserve(256);
  const char16_t* buffer = out.data();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(FormatLine(r, line, out));
    EXPECT_EQ(out, line);
    EXPECT_EQ(out.data(), buffer);
  }
}

}  // namespace
}  // namespace plk
