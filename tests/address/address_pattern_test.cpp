// Hand-written cases for the matchers, above all those the comparison with
// std::wregex leaves out: white space outside ASCII and very long inputs.
#include "address/address_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/text.h"

namespace plk {
namespace {

TEST(EcmaSpace, ExactlyTheEcmaScriptSet) {
  const std::vector<char16_t> expected = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0,
                                          0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                          0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                                          0x202F, 0x205F, 0x3000, 0xFEFF};
  std::vector<char16_t> found;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    if (IsEcmaSpace(static_cast<char16_t>(c))) found.push_back(static_cast<char16_t>(c));
  }
  EXPECT_EQ(found, expected);
}

struct AddressCase {
  std::u16string text;
  bool found;
  bool angle = false;
  std::size_t start = 0;
  std::size_t length = 0;
};

TEST(FindAddressPattern, Cases) {
  const std::vector<AddressCase> cases = {
      {u"john@example.org", true, false, 0, 16},
      {u"x <john@example.org>", true, true, 3, 16},
      {u"<<a@b.cd", true, true, 2, 6},
      {u"< a@b.cd", true, false, 2, 6},
      // The domain's last dot followed by two letters ends it.
      {u"a@b.c.de.f", true, false, 0, 8},
      {u"a@b.cd.e9", true, false, 0, 6},
      {u"a@..cd", true, false, 0, 6},
      {u"a@.cd", false},
      {u"a@b.c", false},
      {u"a@bcd", false},
      {u"@b.cd", false},
      // A failed "@" does not hide a later address; starts stay leftmost.
      {u"a@b c@d.ef", true, false, 4, 6},
      {u"a@b@c.de", true, false, 2, 6},
      {u"a.b-c_d%e+f@g-h.ij", true, false, 0, 18},
      // Non-ASCII letters and digits are outside every class.
      {u"\u00e9@b.cd", false},
      {u"a\u00e9b@c.de", true, false, 2, 6},
      {u"a@b.c\u00e9", false},
      {u"a@b.cd\u00e9f", true, false, 0, 6},
      {u"\uff41@b.cd", false},  // fullwidth a
      {u"a@b.\u0441d", false},  // Cyrillic es
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    const auto m = FindAddressPattern(c.text);
    ASSERT_EQ(m.has_value(), c.found);
    if (!m) continue;
    EXPECT_EQ(m->angle, c.angle);
    EXPECT_EQ(m->start, c.start);
    EXPECT_EQ(m->length, c.length);
  }
}

TEST(FindAddressPattern, LastLabelTakesAtMost64Letters) {
  for (std::size_t letters : {2u, 63u, 64u, 65u, 200u}) {
    const std::u16string text = u"a@b." + std::u16string(letters, u'z');
    const auto m = FindAddressPattern(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->length, 4 + std::min<std::size_t>(letters, 64));
  }
}

struct NameCase {
  std::u16string text;
  bool found;
  bool quoted = false;
  std::size_t start = 0;
  std::size_t length = 0;
};

TEST(FindNamePattern, NonAsciiWhiteSpace) {
  const std::vector<NameCase> cases = {
      {u"John\u00a0<", true, false, 0, 4},
      {u"\u3000\u2003John Smith\u202f\u205f<", true, false, 2, 11},
      {u"\ufeff\"John\"\u2028<", true, true, 2, 4},
      // White space alone: the name is the blank two units before "<".
      {u"\u1680<", false},
      {u"\u1680\u2029<", true, false, 0, 1},
      {u"\u1680\u2029\u200a<", true, false, 1, 1},
      {u"John\u2000\u200a<", true, false, 0, 5},
      // Not white space to ECMAScript: U+0085, U+180E, U+200B.
      {u"John\u0085<", false},
      {u"John\u180e<", false},
      {u"John\u200b<", false},
      {u"\u0085John <", true, false, 0, 5},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    const auto m = FindNamePattern(c.text);
    ASSERT_EQ(m.has_value(), c.found);
    if (!m) continue;
    EXPECT_EQ(m->quoted, c.quoted);
    EXPECT_EQ(m->start, c.start);
    EXPECT_EQ(m->length, c.length);
  }
}

// Lines of the longest length the parser accepts, built from the units that
// make backtracking engines slow. The matchers must answer each in one pass.
TEST(Matchers, LongestLines) {
  const std::size_t n = 65535;

  const std::u16string letters(n, u'a');
  EXPECT_FALSE(FindAddressPattern(letters));
  EXPECT_FALSE(FindNamePattern(letters));

  std::u16string at_end = letters;
  at_end.replace(n - 6, 6, u"@b.cde");
  auto address = FindAddressPattern(at_end);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->start, 0u);
  EXPECT_EQ(address->length, n);

  // Every "@" fails: its domain has no dot followed by two letters.
  std::u16string ats;
  while (ats.size() < n) ats += u"a.b@c.d-";
  ats.resize(n);
  EXPECT_FALSE(FindAddressPattern(ats));

  // One "@" and a domain run of dots and single letters as long as the line.
  std::u16string long_domain = u"x@";
  while (long_domain.size() < n) long_domain += u"a.";
  long_domain.resize(n);
  EXPECT_FALSE(FindAddressPattern(long_domain));

  std::u16string blanks(n - 1, u' ');
  blanks += u'<';
  auto name = FindNamePattern(blanks);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->match_start, 0u);
  EXPECT_EQ(name->start, n - 3);
  EXPECT_EQ(name->length, 1u);
  EXPECT_FALSE(FindNamePattern(std::u16string(n, u' ')));
  EXPECT_FALSE(FindNamePattern(std::u16string(n, u'"')));

  // Quote, blank, quote, blank... "<": the first start that works is the
  // blank three units before the last quote.
  std::u16string quotes;
  while (quotes.size() < n - 1) quotes += u"\" ";
  quotes.resize(n - 1);
  quotes += u'<';
  ASSERT_EQ(quotes[n - 3], u'"');
  name = FindNamePattern(quotes);
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->quoted);
  EXPECT_EQ(name->match_start, n - 6);
  EXPECT_EQ(name->start, n - 4);
  EXPECT_EQ(name->length, 1u);

  // A name as long as the line.
  std::u16string long_name(n - 2, u'x');
  long_name += u" <";
  name = FindNamePattern(long_name);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->start, 0u);
  EXPECT_EQ(name->length, n - 2);
}

// Much longer than any line: random noise of the units both expressions care
// about. Only safety and agreement of the two searches with themselves count.
TEST(Matchers, HugeNoise) {
  std::mt19937 rng(7);
  const std::u16string_view units = u"a.@<\" \t-x\u00a0";
  std::u16string noise(10u << 20, u' ');
  for (char16_t& c : noise) c = units[rng() % units.size()];
  const auto address = FindAddressPattern(noise);
  ASSERT_TRUE(address);
  EXPECT_EQ(FindAddressPattern(noise.substr(0, address->match_end())).value().start,
            address->start);
  const auto name = FindNamePattern(noise);
  ASSERT_TRUE(name);
  EXPECT_EQ(noise[name->match_end - 1], u'<');
}

}  // namespace
}  // namespace plk
