// A result written in a code page that lacks some of its characters keeps the
// code page (they become "#"), but the log says how many were replaced and
// on which line of the result the first one is, in every action that writes
// lines, on one worker and on several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/action_fixture.h"

namespace plk {
namespace {

// UTF-16LE with byte-order mark.
std::string Utf16(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class CodePageLossTest : public testing::ActionFixture {};

TEST_F(CodePageLossTest, ReplacedCharactersAreToldWithTheFirstLine) {
  // Cyrillic names have no place in windows-1252; "ö" has.
  const std::string source = Utf16(
      u"a@example.com\r\n"
      u"J\u00F6rg <b@example.com>\r\n"
      u"\u0418\u0432\u0430\u043D \u041F\u0435\u0442\u0440\u043E\u0432 <c@example.com>\r\n"
      u"\u041E\u043B\u044F <d@example.com>\r\n");
  const struct {
    const char* what;
    int op_type;
  } cases[] = {{"dedupe", 0}, {"filter", 7}, {"sort", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseSource(source);
    settings_.SetInt("CodePage", 1252);
    ASSERT_TRUE(Run(c.op_type)) << ::testing::PrintToString(reporter_.Logs());
    EXPECT_EQ(Read("out.txt"),
              "a@example.com\r\nJ\xF6rg <b@example.com>\r\n#### ###### <c@example.com>\r\n"
              "### <d@example.com>\r\n");
    std::vector<std::string> told;
    for (const std::string& log : reporter_.Logs()) {
      if (log.find("could not be written") != std::string::npos) told.push_back(log);
    }
    EXPECT_EQ(told, std::vector<std::string>{
                        "13 character(s) could not be written in the code page windows-1252 and "
                        "were replaced by '#'; the first is on line 3 of the result"});
  }

  // Nothing replaced, nothing told.
  UseSource(source);
  settings_.SetInt("CodePage", 65001);
  ASSERT_TRUE(Run(7));
  EXPECT_FALSE(reporter_.LogContains("could not be written"));
}

}  // namespace
}  // namespace plk
