#include "address/parser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "address/domain_lists.h"
#include "app/text.h"

namespace plk {
namespace {

std::u16string_view Piece(std::u16string_view line, std::size_t offset, std::size_t length) {
  return line.substr(offset, length);
}

struct ParseCase {
  std::u16string line;
  bool valid;
  std::uint32_t flags = 0;
  std::u16string address = u"";
  std::u16string name = u"";  // empty: no name
};

// Runs ParseLine on a record that starts out all ones, so that a field the
// parser forgets to set shows up.
AddressLine Dirty() {
  AddressLine r;
  r.position = 4242;
  r.key = 0xFFFFFFFF;
  r.flags = 0xFFFFFFFF;
  r.address_offset = r.address_length = r.name_offset = r.name_length = 0xFFFF;
  return r;
}

TEST(ParseLine, Lines) {
  const std::vector<ParseCase> cases = {
      {u"john@example.org", true, 0, u"john@example.org"},
      {u"John Smith <John@Example.org>", true, 5, u"John@Example.org", u"John Smith"},
      {u"\"Smith, John\" <j.smith@example.org>", true, 7, u"j.smith@example.org", u"Smith, John"},
      {u"<john@example.org>", true, 0, u"john@example.org"},
      {u"john@example.org (John)", true, 0, u"john@example.org"},
      {u"john@example", false},
      {u"john@example.c", false},
      {u"", false},
      {u"    \t  ", false},
      {u"no address here", false},
      // Leading noise and blanks are not part of anything.
      {u"    john@example.org", true, 0, u"john@example.org"},
      {u"mailto:john@example.org;", true, 0, u"john@example.org"},
      // Runs of blanks before "<": a quoted name ends at its quote, an
      // unquoted one keeps all blanks but the last.
      {u"\"John Smith\"     <john@example.org>", true, 7, u"john@example.org", u"John Smith"},
      {u"John Smith  <john@example.org>", true, 5, u"john@example.org", u"John Smith "},
      {u"John\t<john@example.org>", true, 5, u"john@example.org", u"John"},
      // ECMAScript white space outside ASCII separates the name as well.
      {u"John\u00a0<john@example.org>", true, 5, u"john@example.org", u"John"},
      {u"\u3000\"J\u00f6rg M\u00fcller\"\u2003<jm@example.de>", true, 7, u"jm@example.de",
       u"J\u00f6rg M\u00fcller"},
      // U+0085 is not white space to ECMAScript: no name.
      {u"John\u0085<john@example.org>", true, 0, u"john@example.org"},
      // No blank before "<": no name, brackets forgotten.
      {u"John<john@example.org>", true, 0, u"john@example.org"},
      // A name is only looked for in front of an address in angle brackets.
      {u"John john@example.org", true, 0, u"john@example.org"},
      {u"\"John\" john@example.org", true, 0, u"john@example.org"},
      {u"john@example.org <John>", true, 0, u"john@example.org"},
      // The name search ends at the first "<" that has a blank before it.
      {u"John <x> <john@example.org>", true, 5, u"john@example.org", u"John"},
      // Two or more blanks alone before "<" make a name of one blank: that is
      // how the name expression reads.
      {u"  <john@example.org>", true, 5, u"john@example.org", u" "},
      {u" <john@example.org>", true, 0, u"john@example.org"},
      // Only the leftmost address counts; the address is cut where the
      // expression's classes end.
      {u"john@example.org, mary@example.net", true, 0, u"john@example.org"},
      {u"j\u00f6hn@example.org", true, 0, u"hn@example.org"},
      {u"john@example.org2", true, 0, u"john@example.org"},
      {u"john@example." + std::u16string(70, u'x'), true, 0,
       u"john@example." + std::u16string(64, u'x')},
      {u"john@mail.example.co.uk.", true, 0, u"john@mail.example.co.uk"},
      {u"john@example.c.de9", true, 0, u"john@example.c.de"},
      {u"john@example.org.c", true, 0, u"john@example.org"},
      {u"@example.org john@@example.org x@y.zz", true, 0, u"x@y.zz"},
      {u"<<john@example.org>>", true, 0, u"john@example.org"},
      {u"a@b.cd", true, 0, u"a@b.cd"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.line));
    AddressLine r = Dirty();
    ASSERT_EQ(ParseLine(c.line, r, nullptr), c.valid);
    EXPECT_EQ(r.position, 4242);
    if (!c.valid) continue;
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(Piece(c.line, r.address_offset, r.address_length), c.address);
    EXPECT_EQ(r.key, AddressKey(c.address));
    EXPECT_EQ(r.name_length, c.name.size());
    EXPECT_EQ(r.HasName(), (r.flags & kNameFlag) != 0);
    if (!c.name.empty()) {
      EXPECT_EQ(Piece(c.line, r.name_offset, r.name_length), c.name);
    }
  }
}

TEST(ParseLine, KeyIgnoresLetterCase) {
  AddressLine a, b, c;
  ASSERT_TRUE(ParseLine(u"John Smith <John@Example.ORG>", a, nullptr));
  ASSERT_TRUE(ParseLine(u"john@example.org", b, nullptr));
  ASSERT_TRUE(ParseLine(u"john@example.net", c, nullptr));
  EXPECT_EQ(a.key, b.key);
  EXPECT_NE(a.key, c.key);
  // CRC-32 (zlib) of "john@example.org" as UTF-16LE bytes.
  EXPECT_EQ(b.key, 0xC5F49D89u);
}

// The parser computes the key its own way for speed; it must equal AddressKey
// for every address length and any mix of letter case and characters.
TEST(ParseLine, KeyEqualsAddressKey) {
  std::mt19937 rng(5);
  const std::u16string_view local = u"abcXYZ019._%+-";
  for (std::size_t length = 6; length < kMaxAddressLength; ++length) {
    for (int round = 0; round < 4; ++round) {
      std::u16string address;
      while (address.size() < length - 5) address.push_back(local[rng() % local.size()]);
      address += u"@x.";
      while (address.size() < length) address.push_back(rng() % 2 ? u'Q' : u'q');
      AddressLine r;
      ASSERT_TRUE(ParseLine(address, r, nullptr)) << Utf16ToUtf8(address);
      ASSERT_EQ(r.address_length, length);
      EXPECT_EQ(r.key, AddressKey(address)) << Utf16ToUtf8(address);
    }
  }
}

TEST(ParseLine, FirstLevelCheck) {
  FirstLevelDomainSet zones;
  AddressLine r;
  // An empty set checks nothing.
  EXPECT_TRUE(ParseLine(u"john@example.zz", r, &zones));
  zones.AddZoneLine(u".org");
  EXPECT_FALSE(ParseLine(u"john@example.zz", r, &zones));
  EXPECT_TRUE(ParseLine(u"John <john@example.ORG>", r, &zones));
  zones.AddZoneLine(u".zz");
  EXPECT_TRUE(ParseLine(u"john@example.zz", r, &zones));
  // The check looks at the address found, not at the rest of the line.
  EXPECT_FALSE(ParseLine(u"john@example.de, mary@example.org", r, &zones));
}

TEST(ParseLine, LengthLimits) {
  AddressLine r;
  // The longest line the 16-bit fields can describe, address at its end.
  std::u16string line(kMaxLineLength - 16, u' ');
  line += u"john@example.org";
  ASSERT_EQ(line.size(), kMaxLineLength);
  ASSERT_TRUE(ParseLine(line, r, nullptr));
  EXPECT_EQ(r.address_offset, kMaxLineLength - 16);
  EXPECT_EQ(r.address_length, 16);
  line.insert(0, u" ");
  EXPECT_FALSE(ParseLine(line, r, nullptr));

  // A name near the end of the longest line.
  std::u16string named(kMaxLineLength - 24, u'x');
  named += u" Jo <j@example.org>";
  named.resize(kMaxLineLength, u' ');
  ASSERT_TRUE(ParseLine(named, r, nullptr));
  EXPECT_EQ(r.flags, 5u);
  EXPECT_EQ(r.name_offset, 0);
  EXPECT_EQ(r.name_length, kMaxLineLength - 24 + 3);

  // Addresses up to 254 units are kept; 255 and more are not.
  const std::u16string domain = u"@example.org";
  const std::u16string longest =
      std::u16string(kMaxAddressLength - 1 - domain.size(), u'a') + domain;
  ASSERT_TRUE(ParseLine(longest, r, nullptr));
  EXPECT_EQ(r.address_length, kMaxAddressLength - 1);
  EXPECT_EQ(r.key, AddressKey(longest));
  EXPECT_FALSE(ParseLine(u"a" + longest, r, nullptr));
}

TEST(ParseLine, HugeLinesAreRejectedWithoutHarm) {
  AddressLine r;
  std::u16string address_chars;
  address_chars.reserve(1 << 20);
  const std::u16string_view alphabet = u"abz09.-_%+@";
  for (std::size_t i = 0; i < (1u << 20); ++i) address_chars.push_back(alphabet[(i * 7) % 11]);
  EXPECT_FALSE(ParseLine(address_chars, r, nullptr));
  std::u16string noise(10u << 20, u'"');
  for (std::size_t i = 0; i < noise.size(); i += 3) noise[i] = u' ';
  for (std::size_t i = 0; i < noise.size(); i += 5) noise[i] = u'<';
  EXPECT_FALSE(ParseLine(noise, r, nullptr));
}

}  // namespace
}  // namespace plk
