/*
 * Turns the report of a finished run into one line of JSON. JsonString escapes text while it is
 * still UTF-16, where a broken surrogate half can be seen, and converts to UTF-8 last; JsonSummary
 * sets those strings and the counts into a fixed template.
 */
#include "cli/json_summary.h"

#include <fmt/format.h>

#include "app/text.h"

namespace plk {
namespace {

// An unset count prints as a bare null, which keeps "not counted" apart from a counted 0.
std::string Count(const std::optional<std::uint64_t>& count) {
  return count ? std::to_string(*count) : std::string("null");
}

}  // namespace

std::string JsonString(std::u16string_view text) {
  std::u16string escaped;
  escaped.reserve(text.size() + 2);
  escaped.push_back(u'"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'"':
        escaped += u"\\\"";
        break;
      case u'\\':
        escaped += u"\\\\";
        break;
      case u'\n':
        escaped += u"\\n";
        break;
      case u'\r':
        escaped += u"\\r";
        break;
      case u'\t':
        escaped += u"\\t";
        break;
      default: {
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
          escaped.push_back(c);  // a pair: one character
          // The extra step past the low half keeps the loop from meeting it again as a lone half.
          escaped.push_back(text[++i]);
        } else if (high || low) {
          escaped.push_back(u'\uFFFD');  // half a pair is no character
        } else if (c < 0x20 || c == 0x7F) {
          escaped += Utf8ToUtf16(fmt::format("\\u{:04x}", static_cast<unsigned>(c)));
        } else {
          escaped.push_back(c);
        }
      }
    }
  }
  escaped.push_back(u'"');
  return Utf16ToUtf8(escaped);
}

std::string JsonSummary(const RunReport& report) {
  const JobTally& t = report.tally;
  std::string warnings = "[";
  for (std::size_t i = 0; i < t.warnings.size(); ++i) {
    if (i > 0) warnings += ',';
    warnings += JsonString(t.warnings[i]);
  }
  warnings += ']';
  // Doubled braces print as single ones. The arguments are matched by position, so a new key needs
  // its argument at the same place; null goes in unquoted.
  return fmt::format(
      "{{\"action\":{},\"source\":{},\"destination\":{},\"status\":\"{}\",\"exit_code\":{},"
      "\"lines_read\":{},\"lines_written\":{},\"invalid_lines\":{},\"duplicates_removed\":{},"
      "\"lines_corrected\":{},\"lines_filtered\":{},\"files_created\":{},"
      "\"elapsed_seconds\":{:.3f},\"warnings\":{}}}",
      report.action ? JsonString(Utf8ToUtf16(*report.action)) : std::string("null"),
      JsonString(report.source), JsonString(report.destination),
      report.complete ? "complete" : "aborted", report.exit_code, Count(t.lines_read),
      Count(t.lines_written), Count(t.invalid_lines), Count(t.duplicates_removed),
      Count(t.lines_corrected), Count(t.lines_filtered), Count(t.files_created),
      report.elapsed_seconds, warnings);
}

}  // namespace plk
