/*
 * Checks a list report rendered as JSON, HTML, plain text and CSV. SampleReport builds one fixed
 * report whose figures agree with each other, and most tests render it and compare the output with
 * those same numbers, so a changed sample figure has to be changed in the expectations too. JSON
 * is parsed back and read field by field, while the other formats are searched as strings. The
 * sample leaves some figures unset, and the tests pin how each format shows a figure that was not
 * counted, as distinct from zero.
 */
#include "actions/report_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/json_value.h"

namespace plk {
namespace {

using testing::JsonValue;

// A report whose list-derived texts hold every character HTML gives a
// meaning to.
ListReport SampleReport() {
  ListReport r;
  r.list_path = "/lists/<b>\"mine\" & 'yours'.txt";
  // The counts add up: 5 empty + 100 valid + 15 invalid = 120 lines, 40 named + 60 bare = 100
  // valid, and 100 valid - 20 duplicates = 80 distinct addresses.
  r.lines = 120;
  r.empty_lines = 5;
  r.valid_lines = 100;
  r.invalid_lines = 15;
  r.named_lines = 40;
  r.bare_lines = 60;
  r.duplicate_lines = 20;
  r.distinct_addresses = 80;
  r.top_addresses = {{"o'brien&co@example.com", 6}, {"ann@example.com", 3}};
  r.distinct_domains = 3;
  r.top_domains = {{"example.com", 70}, {"<script>alert(1)</script>.org", 20}, {"shop.de", 10}};
  r.top_level_domains = {{"com", 70}, {"org", 20}, {"de", 10}};
  // The three domains hold 70 + 20 + 10 = 100 lines, all the valid ones, so the share of the top
  // five is 1.0.
  r.top5_domain_share = 1.0;
  r.dedupe_would_remove = 40;
  r.correct_would_change = 12;
  r.correct_could_not_repair = 16;
  r.filter_would_drop = 7;
  r.role_lines = 9;
  r.top_roles = {{"info", 6}, {"sales", 3}};
  return r;
}

// Flattens an array of objects into name and count pairs in array order, so comparing the result
// also checks the ranking. Counts are doubles because that is how they are compared after parsing.
// Each item must have both fields, as they are dereferenced unchecked.
std::vector<std::pair<std::string, double>> EntriesOf(const JsonValue& array) {
  std::vector<std::pair<std::string, double>> out;
  for (const JsonValue& item : array.items) {
    out.emplace_back(item.Field("name")->text, item.Field("lines")->number);
  }
  return out;
}

TEST(ReportWriterTest, JsonHasTheDocumentedShape) {
  const ListReport report = SampleReport();
  const std::optional<JsonValue> parsed = testing::ParseJson(ReportAsJson(report));
  // Stops the test here on unparsable output, since the optional is dereferenced next.
  ASSERT_TRUE(parsed) << ReportAsJson(report);
  const JsonValue& json = *parsed;
  EXPECT_EQ(json.Field("list")->text, report.list_path);
  const JsonValue& lines = *json.Field("lines");
  EXPECT_EQ(lines.Field("total")->number, 120);
  EXPECT_EQ(lines.Field("empty")->number, 5);
  EXPECT_EQ(lines.Field("valid")->number, 100);
  EXPECT_EQ(lines.Field("invalid")->number, 15);
  EXPECT_EQ(lines.Field("named")->number, 40);
  EXPECT_EQ(lines.Field("bare")->number, 60);
  // The sample sets no international count, and null keeps "not counted" apart from a counted 0.
  EXPECT_TRUE(lines.Field("international")->is_null());
  const JsonValue& duplicates = *json.Field("duplicates");
  EXPECT_EQ(duplicates.Field("lines")->number, 20);
  EXPECT_EQ(duplicates.Field("distinct_addresses")->number, 80);
  EXPECT_EQ(EntriesOf(*duplicates.Field("top")),
            (std::vector<std::pair<std::string, double>>{{"o'brien&co@example.com", 6},
                                                         {"ann@example.com", 3}}));
  const JsonValue& domains = *json.Field("domains");
  EXPECT_EQ(domains.Field("distinct")->number, 3);
  EXPECT_DOUBLE_EQ(domains.Field("top5_share")->number, 1.0);
  // An assertion rather than an expectation, because the next check indexes the first item.
  ASSERT_EQ(domains.Field("top")->items.size(), 3u);
  // 70 of the 100 valid lines give 0.7.
  EXPECT_DOUBLE_EQ(domains.Field("top")->items[0].Field("share")->number, 0.7);
  EXPECT_EQ(EntriesOf(*domains.Field("top_level")).at(1),
            (std::pair<std::string, double>{"org", 20}));
  const JsonValue& actions = *json.Field("actions");
  EXPECT_EQ(actions.Field("dedupe_would_remove")->number, 40);
  EXPECT_EQ(actions.Field("correct_would_change")->number, 12);
  EXPECT_EQ(actions.Field("correct_could_not_repair")->number, 16);
  EXPECT_EQ(actions.Field("filter_would_drop")->number, 7);
  EXPECT_TRUE(actions.Field("domains_without_mail")->is_null());
  EXPECT_TRUE(actions.Field("lines_without_mail")->is_null());
  EXPECT_EQ(json.Field("roles")->Field("lines")->number, 9);
  EXPECT_EQ(EntriesOf(*json.Field("roles")->Field("top")).at(0),
            (std::pair<std::string, double>{"info", 6}));
}

TEST(ReportWriterTest, JsonEscapesControlCharactersAndQuotes) {
  ListReport report;
  // The hex escape ends at the dot, which is no hex digit; a following letter from a to f would be
  // taken into it.
  report.list_path = std::string("a\"b\\c\n\x01.txt");
  const std::optional<JsonValue> json = testing::ParseJson(ReportAsJson(report));
  ASSERT_TRUE(json) << ReportAsJson(report);
  // Comparing after parsing accepts any valid JSON escape for the newline and the control
  // character, as long as the original text comes back.
  EXPECT_EQ(json->Field("list")->text, report.list_path);
}

TEST(ReportWriterTest, HtmlIsEscapedAndSelfContained) {
  const std::string html = ReportAsHtml(SampleReport());
  // No list-derived text comes through unescaped.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("o'brien&co"), std::string::npos);
  EXPECT_NE(html.find("o&#39;brien&amp;co@example.com"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;.org"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;&quot;mine&quot; &amp; &#39;yours&#39;.txt"), std::string::npos);
  // Nothing is fetched and nothing runs: no script, no link, no source, no
  // address but the SVG name space.
  for (const char* outside : {"<script", "<link", "src=", "href=", "url(", "@import", "https:"}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  // The permitted strings are cut out of a copy first, since both contain "http"; whatever "http"
  // remains is an outside address. Each erase shortens the copy, so the search can restart from
  // its beginning and still end.
  std::string rest = html;
  for (const std::string allowed : {"http://www.w3.org/2000/svg", "http-equiv"}) {
    for (std::size_t at; (at = rest.find(allowed)) != std::string::npos;) {
      rest.erase(at, allowed.size());
    }
  }
  EXPECT_EQ(rest.find("http"), std::string::npos);
  EXPECT_NE(html.find("Content-Security-Policy"), std::string::npos);
  // Two bar charts: the line kinds and the largest domains.
  std::size_t charts = 0;
  // Stepping one character past each match keeps the same tag from being counted again.
  for (std::size_t at = 0; (at = html.find("<svg", at)) != std::string::npos; ++at) ++charts;
  EXPECT_EQ(charts, 2u);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(html.ends_with("</html>\n"));
}

TEST(ReportWriterTest, TextIsAlignedInColumns) {
  const std::string text = ReportAsText(SampleReport());
  // Every figure's value ends in the same column, indented or not, counted
  // or not.
  const std::vector<std::string> labels = {"Lines",
                                           "  Empty lines",
                                           "  International addresses",
                                           "Duplicate lines",
                                           "Share of the five largest domains",
                                           "Lines dedupe would remove",
                                           "Lines in domains that cannot receive mail"};
  std::vector<std::string> figure_lines;
  std::size_t start = 0;
  // Looks at newline-terminated lines; text after the last newline would be skipped.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    for (const std::string& label : labels) {
      // The two spaces after the label keep "Lines" from also matching "Lines dedupe would
      // remove".
      if (line.starts_with(label + "  ")) figure_lines.push_back(line);
    }
  }
  ASSERT_EQ(figure_lines.size(), labels.size()) << text;
  for (const std::string& line : figure_lines) {
    // Equal lengths mean the values end in the same column. The size is in bytes, which equals
    // columns as long as these lines are ASCII.
    EXPECT_EQ(line.size(), figure_lines.front().size()) << line;
  }
  EXPECT_NE(text.find("Valid lines"), std::string::npos);
  EXPECT_NE(text.find("International addresses"), std::string::npos);
  EXPECT_NE(text.find("not counted"), std::string::npos);
  EXPECT_NE(text.find("example.com"), std::string::npos);
  EXPECT_NE(text.find("70.0%"), std::string::npos);
}

TEST(ReportWriterTest, CsvQuotesFieldsThatNeedIt) {
  ListReport report = SampleReport();
  // Holds both a comma and quotes: the field must be wrapped in quotes and its own quotes doubled,
  // giving """odd, one""@example.com" in the file.
  report.top_addresses = {{"\"odd, one\"@example.com", 2}};
  const std::string csv = ReportAsCsv(report);
  EXPECT_TRUE(csv.starts_with("section,name,lines,share\r\n"));
  EXPECT_NE(csv.find("top_address,\"\"\"odd, one\"\"@example.com\",2,\r\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("top_domain,example.com,70,0.700000\r\n"), std::string::npos);
  // An uncounted figure leaves its cell empty but keeps the commas, so the row still has four
  // columns.
  EXPECT_NE(csv.find("lines,international,,\r\n"), std::string::npos);
  EXPECT_NE(csv.find("actions,filter_would_drop,7,\r\n"), std::string::npos);
}

}  // namespace
}  // namespace plk
