// The JSON summary's text: every string a path, a message or a warning can
// hold comes back intact through a strict JSON reader.
#include "cli/json_summary.h"

#include <gtest/gtest.h>

#include "app/text.h"
#include "test_support/json_value.h"

namespace plk {
namespace {

using testing::JsonValue;
using testing::ParseJson;

// Each case goes through JsonString and back through ParseJson, so what is compared is the decoded
// UTF-8, not the escape form chosen. Any valid JSON spelling of a control character or a quote
// passes; a lost, doubled or altered character fails.
TEST(JsonSummaryTest, StringsSurviveEscaping) {
  struct Case {
    std::u16string text;
    std::string expected;  // UTF-8 after reading the JSON back
  };
  const Case cases[] = {
      {u"plain /tmp/list.txt", "plain /tmp/list.txt"},
      {u"say \"hi\" \\ back", "say \"hi\" \\ back"},
      {u"two\r\nlines\tand\x01\x1f\x7f", "two\r\nlines\tand\x01\x1f\x7f"},
      {u"Z\u00fcrich \u4e2d \U0001F600", "Z\xc3\xbcrich \xe4\xb8\xad \xf0\x9f\x98\x80"},
      // Half a surrogate pair (a damaged name) is no character: replaced.
      {std::u16string(u"a") + char16_t(0xD800) + u"b",
       "a\xef\xbf\xbd"
       "b"},
      {std::u16string(u"a") + char16_t(0xDC00), "a\xef\xbf\xbd"},
  };
  // The ASSERT comes before value is dereferenced, since reading an empty optional is undefined.
  // It ends the test at the first text that is not valid JSON, while a wrong but readable string
  // lets the remaining cases run.
  for (const Case& c : cases) {
    const std::string json = JsonString(c.text);
    const auto value = ParseJson(json);
    ASSERT_TRUE(value.has_value()) << json;
    EXPECT_EQ(value->type, JsonValue::Type::kString);
    EXPECT_EQ(value->text, c.expected) << json;
  }
}

// Only lines_read and lines_filtered are given counts, so the remaining counters show how an
// uncounted value is told apart from a real zero.
TEST(JsonSummaryTest, ObjectHoldsEveryFieldAndNullForUncounted) {
  RunReport report;
  report.action = "filter";
  report.source = u"/data/in \"x\".txt";
  report.destination = u"-";
  report.complete = false;
  report.exit_code = 1;
  report.tally.lines_read = 10;
  report.tally.lines_filtered = 4;
  report.tally.warnings = {u"first", u"second\r\nline"};
  // 1.25 has an exact binary form, so the comparison after the trip through text depends on the
  // printed digits and not on rounding.
  report.elapsed_seconds = 1.25;
  const std::string line = JsonSummary(report);
  // The second warning holds a line break, so this passes only if the break is escaped: the
  // summary has to stay on one line for readers that take a line at a time.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const auto value = ParseJson(line);
  ASSERT_TRUE(value.has_value()) << line;
  EXPECT_EQ(value->Field("action")->text, "filter");
  EXPECT_EQ(value->Field("source")->text, "/data/in \"x\".txt");
  EXPECT_EQ(value->Field("status")->text, "aborted");
  EXPECT_EQ(value->Field("exit_code")->number, 1);
  EXPECT_EQ(value->Field("lines_read")->number, 10);
  EXPECT_EQ(value->Field("lines_filtered")->number, 4);
  for (const char* field : {"lines_written", "invalid_lines", "duplicates_removed",
                            "lines_corrected", "files_created"}) {
    // An absent key gives a null pointer and a key holding JSON null gives a value, so the pointer
    // is asserted first; readers can rely on the key being present.
    ASSERT_NE(value->Field(field), nullptr) << field;
    EXPECT_TRUE(value->Field(field)->is_null()) << field;
  }
  EXPECT_DOUBLE_EQ(value->Field("elapsed_seconds")->number, 1.25);
  ASSERT_EQ(value->Field("warnings")->items.size(), 2u);
  EXPECT_EQ(value->Field("warnings")->items[1].text, "second\r\nline");

  report.action.reset();  // a job whose action is unknown
  EXPECT_TRUE(ParseJson(JsonSummary(report))->Field("action")->is_null());
}

}  // namespace
}  // namespace plk
