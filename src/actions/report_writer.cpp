/*
 * Turns a finished ListReport into one UTF-8 string in four forms: aligned text, JSON, CSV and an
 * HTML page with inline SVG charts. The four functions at the end only read the report, append to
 * a local string and share no state, so they can be called in any order. Text and HTML take labels
 * from the string table by id and share the figure lists, so a figure added to a list shows up in
 * both. JSON and CSV use fixed English keys and write their fields one by one, so a new figure
 * must be added to each by hand. Names and labels pass through the escaping helper of their form
 * on the way out.
 */
#include "actions/report_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/message_format.h"
#include "app/string_table.h"
#include "app/text.h"

namespace plk {
namespace {

std::string Label(int id) { return Utf16ToUtf8(LoadText(id)); }

// The stored path is UTF-8 while the message is formatted as UTF-16, so the path is widened first
// and the finished heading is narrowed again. The result is plain text; the HTML page has to
// escape it.
std::string Heading(const ListReport& report) {
  return Utf16ToUtf8(FormatMessage(LoadText(ids::kReportHeading), Utf8ToUtf16(report.list_path)));
}

// A fraction from 0 to 1, not a percentage: 25 of 200 gives 0.125. A list without valid lines
// gives 0.0 instead of dividing by zero.
double ShareOf(std::uint64_t lines, std::uint64_t of) {
  return of == 0 ? 0.0 : static_cast<double>(lines) / static_cast<double>(of);
}

// One decimal, for readers: 0.125 becomes "12.5%". The machine-read forms use JsonShare instead.
std::string Percent(double share) { return fmt::format("{:.1f}%", share * 100.0); }

// Code points of UTF-8 text, for aligning columns.
std::size_t Width(std::string_view text) {
  // Continuation bytes of UTF-8 have the form 10xxxxxx and are skipped, so a two-byte letter
  // counts once. Columns line up as long as each code point takes one cell.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// At most `limit` code points of `text`, with an ellipsis when cut.
std::string Shortened(std::string_view text, std::size_t limit) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] & 0xC0) == 0x80) continue;
    // The cut is made only where the next code point begins, so no multi-byte sequence is split.
    // With limit 3, "abcd" stops at the d and gives "abc" plus the ellipsis, while "abc" never
    // gets here and is returned whole. The ellipsis comes on top of the limit.
    if (points == limit) return std::string(text.substr(0, i)) + "\u2026";
    ++points;
  }
  return std::string(text);
}

// One figure of the report: its label and its value (none: not counted).
struct Figure {
  // A string table id, not text; it is looked up when the figure is written.
  int label;
  std::optional<std::uint64_t> value;
  // Marks a part of a figure above it: two leading spaces in text, the "sub" row class in HTML.
  bool indented = false;
};

// The order here is the order shown in text and HTML. international_lines has a value only when
// the job accepts international addresses; otherwise its row stays and reads as not counted.
std::vector<Figure> LineFigures(const ListReport& r) {
  return {{ids::kReportLines, r.lines},
          {ids::kReportEmptyLines, r.empty_lines, true},
          {ids::kReportValidLines, r.valid_lines, true},
          {ids::kReportInvalidLines, r.invalid_lines, true},
          {ids::kReportNamedLines, r.named_lines, true},
          {ids::kReportBareLines, r.bare_lines, true},
          {ids::kReportInternationalLines, r.international_lines, true},
          {ids::kReportDuplicateLines, r.duplicate_lines},
          {ids::kReportDistinctAddresses, r.distinct_addresses},
          {ids::kReportDistinctDomains, r.distinct_domains},
          {ids::kReportRoleLines, r.role_lines}};
}

// What the other actions would do to the list. The filter figure has no value when the filter
// deletes nothing or could not be used, and the two mail figures have none when the mail-domain
// check is off.
std::vector<Figure> CleaningFigures(const ListReport& r) {
  return {{ids::kReportDedupeWouldRemove, r.dedupe_would_remove},
          {ids::kReportCorrectWouldChange, r.correct_would_change},
          {ids::kReportCorrectCouldNotRepair, r.correct_could_not_repair},
          {ids::kReportFilterWouldDrop, r.filter_would_drop},
          {ids::kReportDomainsWithoutMail, r.domains_without_mail},
          {ids::kReportLinesWithoutMail, r.lines_without_mail}};
}

// A counted zero prints as "0"; only a missing value gets the "not counted" label, so the two stay
// distinguishable.
std::string Value(const std::optional<std::uint64_t>& value) {
  return value ? fmt::format("{}", *value) : Label(ids::kReportNotCounted);
}

// ---- Text ----

void TextFigures(std::string& out, const std::vector<Figure>& figures, std::size_t width) {
  for (const Figure& f : figures) {
    std::string label = (f.indented ? "  " : "") + Label(f.label);
    const std::string value = Value(f.value);
    out += label;
    // Pads the label to `width` and adds two spaces: with width 20, a label of 12 gets 10. The min
    // keeps the unsigned subtraction from wrapping if a label is wider than the column.
    out.append(width + 2 - std::min(width, Width(label)), ' ');
    // Right-aligns the value in 14 columns. A longer one, such as a long translated "not counted"
    // label, gets no padding and pushes past the column instead of being cut.
    out.append(14 - std::min<std::size_t>(14, Width(value)), ' ');
    out += value;
    out += '\n';
  }
}

// Writes a title and its entries, one per line. `of` is the total the shares refer to and is not
// read when `shares` is false. An empty list still gets its title.
void TextEntries(std::string& out, int title, const std::vector<ReportEntry>& entries,
                 std::uint64_t of, bool shares) {
  out += '\n';
  out += Label(title);
  out += '\n';
  // The widest name has to be known before the first row is written; it also keeps the padding
  // subtraction below from going under zero.
  std::size_t width = 0;
  for (const ReportEntry& e : entries) width = std::max(width, Width(e.name));
  for (const ReportEntry& e : entries) {
    out += "  ";
    out += e.name;
    out.append(width - Width(e.name) + 2, ' ');
    const std::string lines = fmt::format("{}", e.lines);
    out.append(12 - std::min<std::size_t>(12, lines.size()), ' ');
    out += lines;
    if (shares) {
      const std::string share = Percent(ShareOf(e.lines, of));
      out.append(9 - std::min<std::size_t>(9, share.size()), ' ');
      out += share;
    }
    out += '\n';
  }
}

// ---- JSON ----

void JsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the `<
    // 0x20` test below. As unsigned they fail it and are copied unchanged, which keeps UTF-8 text
    // intact.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += fmt::format("\\u{:04x}", u);
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// A figure that was not counted is null, so a reader can tell it from 0 and the key is still
// present.
std::string JsonNumber(const std::optional<std::uint64_t>& value) {
  return value ? fmt::format("{}", *value) : "null";
}

// A fraction with six decimals, such as 0.125000, without a percent sign. CsvRow uses it too, so
// both forms give the same number.
std::string JsonShare(double share) { return fmt::format("{:.6f}", share); }

// Without `share_of` the "share" key is left out altogether. A `share_of` of 0 still writes the
// key, with 0.000000 from ShareOf.
void JsonEntries(std::string& out, const std::vector<ReportEntry>& entries,
                 std::optional<std::uint64_t> share_of) {
  out += '[';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"name\": ";
    JsonText(out, entries[i].name);
    out += fmt::format(", \"lines\": {}", entries[i].lines);
    if (share_of) out += ", \"share\": " + JsonShare(ShareOf(entries[i].lines, *share_of));
    out += '}';
  }
  out += ']';
}

// ---- CSV ----

void CsvField(std::string& out, std::string_view text) {
  // A field is quoted only when it holds a separator, a quote or a line break. Inside quotes each
  // quote is doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Writes three commas whatever is missing, so rows keep the four columns of the header; an absent
// value or share leaves its field empty.
void CsvRow(std::string& out, std::string_view section, std::string_view name,
            const std::optional<std::uint64_t>& value, std::optional<double> share = {}) {
  CsvField(out, section);
  out += ',';
  CsvField(out, name);
  out += ',';
  if (value) out += fmt::format("{}", *value);
  out += ',';
  if (share) out += JsonShare(*share);
  out += "\r\n";
}

// ---- HTML ----

std::string Html(std::string_view text) {
  // Escapes in a single pass, so the ampersand of an entity just written is not escaped again.
  // Both kinds of quote are covered, which lets the result stand in attribute values as well as in
  // text. Callers must apply it exactly once.
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The label is held unescaped; SvgBars shortens and escapes it.
struct Bar {
  std::string label;
  std::uint64_t value = 0;
};

// A horizontal bar chart as inline SVG: one bar per entry, scaled to the
// largest, its label on the left and its count on the right.
void SvgBars(std::string& out, const std::string& title, const std::vector<Bar>& bars) {
  constexpr int kRow = 24;
  constexpr int kLabelWidth = 260;
  constexpr int kBarWidth = 360;
  // One row per bar plus 4 pixels above and below: four bars give 4 * 24 + 8 = 104.
  const int height = static_cast<int>(bars.size()) * kRow + 8;
  // Starts at 1, not 0, so that a chart whose values are all zero does not divide by zero.
  std::uint64_t largest = 1;
  for (const Bar& b : bars) largest = std::max(largest, b.value);
  out += fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" width=\"{}\" height=\"{}\" "
      "viewBox=\"0 0 {} {}\"><title>{}</title>\n",
      kLabelWidth + kBarWidth + 110, height, kLabelWidth + kBarWidth + 110, height, Html(title));
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int y = static_cast<int>(i) * kRow + 4;
    // The largest value fills kBarWidth: 50 with a largest of 200 gives 0.25 * 360 = 90. The
    // division is done in double, since in integers it would give 0 for every smaller bar.
    const int width = static_cast<int>(static_cast<double>(bars[i].value) /
                                       static_cast<double>(largest) * kBarWidth);
    // The label is shortened before it is escaped; the other way round the cut could fall inside
    // an entity. A value above zero gets a bar at least 1 pixel wide, so it does not vanish beside
    // a huge one. The classes b0 to b3 repeat every four bars and get their colours from the style
    // block in ReportAsHtml.
    out += fmt::format(
        "<text x=\"{}\" y=\"{}\" text-anchor=\"end\" class=\"l\">{}</text>"
        "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" class=\"b{}\"/>"
        "<text x=\"{}\" y=\"{}\" class=\"v\">{}</text>\n",
        kLabelWidth - 8, y + 16, Html(Shortened(bars[i].label, 36)), kLabelWidth, y + 2,
        std::max(width, bars[i].value > 0 ? 1 : 0), kRow - 6, i % 4, kLabelWidth + width + 6,
        y + 16, bars[i].value);
  }
  out += "</svg>\n";
}

void HtmlFigures(std::string& out, const std::vector<Figure>& figures) {
  out += "<table class=\"figures\">\n";
  for (const Figure& f : figures) {
    out += fmt::format("<tr{}><th>{}</th><td>{}</td></tr>\n", f.indented ? " class=\"sub\"" : "",
                       Html(Label(f.label)), Html(Value(f.value)));
  }
  out += "</table>\n";
}

// A `title` of 0 means the caller has written the heading already. An empty list keeps its heading
// but gets no table, and without `share_of` the share column is dropped from header and rows
// alike.
void HtmlEntries(std::string& out, int title, const std::vector<ReportEntry>& entries,
                 std::optional<std::uint64_t> share_of) {
  if (title != 0) out += fmt::format("<h2>{}</h2>\n", Html(Label(title)));
  if (entries.empty()) return;
  out += fmt::format("<table class=\"entries\"><tr><th>{}</th><th>{}</th>",
                     Html(Label(ids::kReportName)), Html(Label(ids::kReportLines)));
  if (share_of) out += fmt::format("<th>{}</th>", Html(Label(ids::kReportShare)));
  out += "</tr>\n";
  for (const ReportEntry& e : entries) {
    out += fmt::format("<tr><td>{}</td><td>{}</td>", Html(e.name), e.lines);
    if (share_of) out += fmt::format("<td>{}</td>", Percent(ShareOf(e.lines, *share_of)));
    out += "</tr>\n";
  }
  out += "</table>\n";
}

}  // namespace

std::string ReportAsText(const ListReport& report) {
  std::string out = Heading(report) + "\n\n";
  const std::vector<Figure> lines = LineFigures(report);
  const std::vector<Figure> cleaning = CleaningFigures(report);
  // The top-five share is written by hand between the two figure blocks but shares their columns,
  // so its label is measured with theirs.
  std::size_t width = Width(Label(ids::kReportTop5Share));
  for (const auto* figures : {&lines, &cleaning}) {
    for (const Figure& f : *figures) {
      // The 2 stands for the leading spaces TextFigures puts before an indented label.
      width = std::max(width, Width(Label(f.label)) + (f.indented ? 2 : 0));
    }
  }
  TextFigures(out, lines, width);
  const std::string share = Percent(report.top5_domain_share);
  const std::string top5 = Label(ids::kReportTop5Share);
  out += top5;
  // Needs no min as in TextFigures, because `width` started from this very label.
  out.append(width + 2 - Width(top5), ' ');
  out.append(14 - std::min<std::size_t>(14, share.size()), ' ');
  out += share + "\n\n";
  out += Label(ids::kReportCleaning) + "\n";
  TextFigures(out, cleaning, width);
  // Addresses are listed with counts only, so the total is unused.
  TextEntries(out, ids::kReportTopAddresses, report.top_addresses, 0, false);
  TextEntries(out, ids::kReportTopDomains, report.top_domains, report.valid_lines, true);
  TextEntries(out, ids::kReportTopLevelDomains, report.top_level_domains, report.valid_lines, true);
  // Role shares are taken of the valid lines, not of role_lines, so they can be compared with the
  // domain shares above.
  TextEntries(out, ids::kReportTopRoles, report.top_roles, report.valid_lines, true);
  return out;
}

std::string ReportAsJson(const ListReport& r) {
  std::string out = "{\n  \"list\": ";
  JsonText(out, r.list_path);
  // In the format strings a doubled brace stands for one literal brace.
  out += fmt::format(
      ",\n  \"lines\": {{\"total\": {}, \"empty\": {}, \"valid\": {}, \"invalid\": {}, "
      "\"named\": {}, \"bare\": {}, \"international\": {}}},\n",
      r.lines, r.empty_lines, r.valid_lines, r.invalid_lines, r.named_lines, r.bare_lines,
      JsonNumber(r.international_lines));
  // Leaves the "duplicates" object open for its "top" array; the next format call begins with the
  // closing brace. "domains" and "actions" are joined the same way, so these pieces must stay in
  // order.
  out += fmt::format("  \"duplicates\": {{\"lines\": {}, \"distinct_addresses\": {}, \"top\": ",
                     r.duplicate_lines, r.distinct_addresses);
  JsonEntries(out, r.top_addresses, std::nullopt);
  out += fmt::format("}},\n  \"domains\": {{\"distinct\": {}, \"top5_share\": {}, \"top\": ",
                     r.distinct_domains, JsonShare(r.top5_domain_share));
  JsonEntries(out, r.top_domains, r.valid_lines);
  out += ", \"top_level\": ";
  JsonEntries(out, r.top_level_domains, r.valid_lines);
  out += fmt::format(
      "}},\n  \"actions\": {{\"dedupe_would_remove\": {}, \"correct_would_change\": {}, "
      "\"correct_could_not_repair\": {}, \"filter_would_drop\": {}, "
      "\"domains_without_mail\": {}, \"lines_without_mail\": {}}},\n",
      r.dedupe_would_remove, r.correct_would_change, r.correct_could_not_repair,
      JsonNumber(r.filter_would_drop), JsonNumber(r.domains_without_mail),
      JsonNumber(r.lines_without_mail));
  out += fmt::format("  \"roles\": {{\"lines\": {}, \"top\": ", r.role_lines);
  JsonEntries(out, r.top_roles, r.valid_lines);
  // Closes "roles" first, then the whole document.
  out += "}\n}\n";
  return out;
}

// One flat table for figures and lists: the section column tells which group a row belongs to, and
// repeats for each entry of a list. Rows end in CRLF, the header included.
std::string ReportAsCsv(const ListReport& r) {
  std::string out = "section,name,lines,share\r\n";
  CsvRow(out, "list", r.list_path, std::nullopt);
  CsvRow(out, "lines", "total", r.lines);
  CsvRow(out, "lines", "empty", r.empty_lines);
  CsvRow(out, "lines", "valid", r.valid_lines);
  CsvRow(out, "lines", "invalid", r.invalid_lines);
  CsvRow(out, "lines", "named", r.named_lines);
  CsvRow(out, "lines", "bare", r.bare_lines);
  CsvRow(out, "lines", "international", r.international_lines);
  CsvRow(out, "duplicates", "lines", r.duplicate_lines);
  CsvRow(out, "duplicates", "distinct_addresses", r.distinct_addresses);
  for (const ReportEntry& e : r.top_addresses) CsvRow(out, "top_address", e.name, e.lines);
  CsvRow(out, "domains", "distinct", r.distinct_domains);
  // A share without a line count, so the lines field stays empty.
  CsvRow(out, "domains", "top5_share", std::nullopt, r.top5_domain_share);
  for (const ReportEntry& e : r.top_domains) {
    CsvRow(out, "top_domain", e.name, e.lines, ShareOf(e.lines, r.valid_lines));
  }
  for (const ReportEntry& e : r.top_level_domains) {
    CsvRow(out, "top_level_domain", e.name, e.lines, ShareOf(e.lines, r.valid_lines));
  }
  CsvRow(out, "actions", "dedupe_would_remove", r.dedupe_would_remove);
  CsvRow(out, "actions", "correct_would_change", r.correct_would_change);
  CsvRow(out, "actions", "correct_could_not_repair", r.correct_could_not_repair);
  CsvRow(out, "actions", "filter_would_drop", r.filter_would_drop);
  CsvRow(out, "actions", "domains_without_mail", r.domains_without_mail);
  CsvRow(out, "actions", "lines_without_mail", r.lines_without_mail);
  CsvRow(out, "roles", "lines", r.role_lines);
  for (const ReportEntry& e : r.top_roles) {
    CsvRow(out, "top_role", e.name, e.lines, ShareOf(e.lines, r.valid_lines));
  }
  return out;
}

std::string ReportAsHtml(const ListReport& r) {
  // Escaped once here, because it is used both in the title and in the h1.
  const std::string heading = Html(Heading(r));
  // The policy in the head blocks scripts, images and outside files, which is why the charts are
  // inline SVG and all styling sits in this one style block. Anything added to the page has to
  // keep to that.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing but the page's own style may load or run.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<title>" +
      heading +
      "</title>\n<style>\n"
      "body{font-family:sans-serif;margin:24px;color:#222;background:#fff}\n"
      "h1{font-size:20px}h2{font-size:16px;margin-top:28px}\n"
      "table{border-collapse:collapse}th,td{padding:3px 10px;text-align:left}\n"
      "td{text-align:right;font-variant-numeric:tabular-nums}\n"
      "table.entries td:first-child{text-align:left}\n"
      "table.entries tr:nth-child(even){background:#f3f3f3}\n"
      "tr.sub th{padding-left:28px;font-weight:normal}\n"
      "svg text{font-family:sans-serif;font-size:13px;fill:#222}\n"
      ".b0{fill:#3b73b9}.b1{fill:#c0504d}.b2{fill:#9bbb59}.b3{fill:#f79646}\n"
      "</style>\n</head>\n<body>\n<h1>" +
      heading + "</h1>\n";
  HtmlFigures(out, LineFigures(r));
  out += fmt::format("<p>{}: {}</p>\n", Html(Label(ids::kReportTop5Share)),
                     Percent(r.top5_domain_share));

  out += fmt::format("<h2>{}</h2>\n", Html(Label(ids::kReportLineKindsChart)));
  // The bars overlap and do not add up to the total: duplicate lines are valid lines too, and a
  // line that correct would change may be of any kind.
  SvgBars(out, Label(ids::kReportLineKindsChart),
          {{Label(ids::kReportValidLines), r.valid_lines},
           {Label(ids::kReportInvalidLines), r.invalid_lines},
           {Label(ids::kReportDuplicateLines), r.duplicate_lines},
           {Label(ids::kReportRepairable), r.correct_would_change}});

  out += fmt::format("<h2>{}</h2>\n", Html(Label(ids::kReportCleaning)));
  HtmlFigures(out, CleaningFigures(r));

  out += fmt::format("<h2>{}</h2>\n", Html(Label(ids::kReportTopDomains)));
  std::vector<Bar> domains;
  for (const ReportEntry& e : r.top_domains) domains.push_back({e.name, e.lines});
  // Without domains the chart is skipped, and HtmlEntries then writes nothing either, leaving just
  // the heading.
  if (!domains.empty()) SvgBars(out, Label(ids::kReportTopDomains), domains);
  // Title 0, since the heading already stands above the chart.
  HtmlEntries(out, 0, r.top_domains, r.valid_lines);
  HtmlEntries(out, ids::kReportTopAddresses, r.top_addresses, std::nullopt);
  HtmlEntries(out, ids::kReportTopLevelDomains, r.top_level_domains, r.valid_lines);
  HtmlEntries(out, ids::kReportTopRoles, r.top_roles, r.valid_lines);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace plk
