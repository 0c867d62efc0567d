#include "app/text.h"

#include <gtest/gtest.h>

namespace plk {
namespace {

TEST(Utf8Conversion, RoundTripsAnyBytes) {
  // Valid text, an overlong form, a lone continuation byte, a truncated
  // sequence and an encoded surrogate: all must come back byte for byte.
  const std::string cases[] = {
      "plain ascii", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xC0\xAF",    "a\x80z",
      "\xE2\x82",    "\xED\xA0\x80",
      "\xFF\xFE",
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(bytes)), bytes) << bytes;
  }
}

TEST(Utf8Conversion, InvalidBytesBecomeEscapes) {
  EXPECT_EQ(Utf8ToUtf16("a\x80"), (std::u16string{u'a', char16_t{0xDC80}}));
  EXPECT_EQ(Utf8ToUtf16("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");
  // A lone surrogate outside the escape range is not a byte: it becomes U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{char16_t{0xD800}}), "\xEF\xBF\xBD");
}

TEST(CaseMapping, SimpleLowerCase) {
  EXPECT_EQ(ToLower(u"John@Example.ORG"), u"john@example.org");
  EXPECT_EQ(ToLowerUnit(u'\u00C9'), u'\u00E9');  // É
  EXPECT_EQ(ToLowerUnit(u'\u0130'), u'i');       // İ: simple mapping is plain i
  EXPECT_EQ(ToLowerUnit(u'\u0414'), u'\u0434');  // Cyrillic Д
  EXPECT_EQ(ToLowerUnit(char16_t{0xD83D}), char16_t{0xD83D});
}

TEST(CaseInsensitiveSearch, FindsAndCompares) {
  EXPECT_EQ(FindNoCase(u"john@LDP_NO_SPAM.example.org", u"@ldp_no_spam."), 4u);
  EXPECT_EQ(FindNoCase(u"abc", u"C"), 2u);
  EXPECT_EQ(FindNoCase(u"abc", u"d"), std::u16string_view::npos);
  EXPECT_EQ(FindNoCase(u"abcabc", u"ABC", 1), 3u);
  EXPECT_EQ(FindNoCase(u"ab", u"abc"), std::u16string_view::npos);
  EXPECT_TRUE(EqualsNoCase(u"Example.ORG", u"example.org"));
  EXPECT_FALSE(EqualsNoCase(u"example.org", u"example.orgx"));
  EXPECT_TRUE(EndsWithNoCase(u"user@example.com.NoSpam", u".nospam"));
  EXPECT_TRUE(StartsWithNoCase(u"MAILTO:x", u"mailto:"));
}

}  // namespace
}  // namespace plk
