/*
 * Pins down how hexadecimal digits, percent escapes and surrounding blanks are read. The digit
 * reader is compared with strtol in base 16, text by text. The decoder and the trimmer run through
 * tables of input and expected output; a decoder row also names the code page whose codec gives
 * the escaped bytes their meaning.
 */
#include "actions/percent_escapes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/text.h"
#include "lists/code_page.h"

namespace plk {
namespace {

TEST(ReadHexLikeStrtol, AgreesWithTheCRuntimeOnEveryShortText) {
  // Every text of one to four characters over an alphabet of digits, letters
  // around the hexadecimal range, signs, white space and the "0x" prefix.
  const std::string alphabet = "09aFgxX +-\t\n";
  std::string text;
  std::size_t checked = 0;
  // The ASSERT macros return from this lambda only, so after a mismatch the loops go on with the
  // next text, and the failed one is not counted.
  auto check = [&](const std::string& s) {
    char* end = nullptr;
    const long expected = std::strtol(s.c_str(), &end, 16);
    // strtol leaves end at the start when it converts nothing, which tells "no number" from a real
    // 0: "g" must give no value, "0g" must give 0.
    const bool any = end != s.c_str();
    const auto got = ReadHexLikeStrtol(Utf8ToUtf16(s));
    ASSERT_EQ(got.has_value(), any) << '"' << s << '"';
    if (any) {
      ASSERT_EQ(*got, expected) << '"' << s << '"';
    }
    ++checked;
  };
  for (char a : alphabet) {
    check(std::string{a});
    for (char b : alphabet) {
      check(std::string{a, b});
      for (char c : alphabet) {
        for (char d : alphabet) check(std::string{a, b, c, d});
      }
    }
  }
  // Twelve characters give 12 + 144 + 20736 = 20892 checks.
  EXPECT_GT(checked, 20000u);
  EXPECT_FALSE(ReadHexLikeStrtol(u""));
  EXPECT_FALSE(ReadHexLikeStrtol(u"\u00E9"));
  // Only ASCII digits count.
  EXPECT_FALSE(ReadHexLikeStrtol(u"\uFF11"));
}

struct EscapeCase {
  const char* name;
  int code_page;
  std::u16string line;
  std::u16string decoded;
};

TEST(DecodePercentEscapes, Table) {
  // A run of byte escapes is decoded as a whole: E2 82 AC is one character in 65001 but three in
  // 1252. In UTF-8 a byte that fits no character becomes 0xDC00 plus its value, so FF gives
  // 0xDCFF. The four characters after %u are consumed even where the digits stop early, and -001
  // is read as -1, which is 0xFFFF in 16 bits.
  const EscapeCase cases[] = {
      {"at sign", 65001, u"john%40example.org", u"john@example.org"},
      {"blank", 65001, u"%20", u" "},
      {"percent", 65001, u"100%%", u"100%"},
      {"percent is not read again", 65001, u"%%41", u"%41"},
      {"two percents then escape", 65001, u"%%%41", u"%A"},
      {"unit escape", 65001, u"%u0041%U00e9", u"A\u00E9"},
      {"unit escape above the bytes", 1252, u"%u20AC", u"\u20AC"},
      {"unit escape with sign", 65001, u"%u-001", u"\uFFFF"},
      {"unit escape with blank", 65001, u"%u 041", u"A"},
      {"unit escape with 0x", 65001, u"%u0x41", u"A"},
      {"unit escape stops at a non-digit", 65001, u"%u41zz", u"A"},
      {"unit escape too short falls through", 65001, u"%u004", u"%u004"},
      {"unit escape without digits", 65001, u"%uzzzz", u"%uzzzz"},
      {"utf-8 run is one character", 65001, u"%E2%82%AC", u"\u20AC"},
      {"utf-8 four bytes", 65001, u"%F0%9F%98%80", u"\U0001F600"},
      {"utf-8 two runs", 65001, u"%C3%A9x%C3%A9", u"\u00E9x\u00E9"},
      {"cp1252 run byte by byte", 1252, u"%E2%82%AC", u"\u00E2\u201A\u00AC"},
      {"cp1252 euro byte", 1252, u"%80", u"\u20AC"},
      {"utf-8 stray byte kept losslessly", 65001, u"%FF", std::u16string{0xDCFF}},
      {"unit escape breaks a run", 65001, u"%C3%u0041%A9", std::u16string{0xDCC3, u'A', 0xDCA9}},
      {"percent breaks a run", 65001, u"%C3%%%A9", std::u16string{0xDCC3, u'%', 0xDCA9}},
      {"byte escape takes two characters", 65001, u"%4g", u"\u0004"},
      {"byte escape with blank", 65001, u"% 9x", u"\tx"},
      {"byte escape with sign", 1252, u"%-1", u"\u00FF"},
      {"zero byte", 65001, u"%0x", std::u16string(1, u'\0')},
      {"no digit", 65001, u"%zz%g1", u"%zz%g1"},
      {"lone percent at the end", 65001, u"abc%", u"abc%"},
      {"one character left", 65001, u"abc%4", u"abc%4"},
      {"mixed", 65001, u"J%C3%B6rg%20%3Cj%40example.com%3E", u"J\u00F6rg <j@example.com>"},
      {"nothing to do", 65001, u"plain line", u"plain line"},
  };
  for (const EscapeCase& c : cases) {
    const auto codec = CodecForCodePage(c.code_page);
    ASSERT_TRUE(codec);
    EXPECT_EQ(DecodePercentEscapes(c.line, *codec), c.decoded) << c.name;
  }
}

TEST(TrimBlanks, BlanksTabsAndVerticalTabsOnly) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"  \t\va@b.com \t\v", u"a@b.com"},
      {u" \t \v ", u""},
      {u"", u""},
      {u"\fa b\r", u"\fa b\r"},  // form feed and carriage return stay
      {u" inner  blanks ", u"inner  blanks"},
  };
  for (const auto& c : cases) {
    // TrimBlanks edits its argument in place, so it gets a copy and the row keeps the input for
    // the message.
    std::u16string line = c.in;
    TrimBlanks(line);
    EXPECT_EQ(line, c.out) << Utf16ToUtf8(c.in);
  }
}

}  // namespace
}  // namespace plk
