// LineEnd: how the lines of a list end, so that a result list keeps the
// convention of its source. A list whose first line ends in LF alone (or that
// has no line end at all) is an LF list; one whose first line ends in CR LF
// is a CR LF list. In a UTF-16 list the same holds for its 16-bit units.
//
// Plain values; thread-safe.
#ifndef PLK_ENGINE_LINE_END_H_
#define PLK_ENGINE_LINE_END_H_

#include <string>
#include <string_view>

namespace plk {

enum class LineEnd { kCrLf, kLf };

// The bytes written after a line: "\r\n" or "\n".
constexpr std::string_view LineEndBytes(LineEnd end) {
  return end == LineEnd::kLf ? std::string_view("\n") : std::string_view("\r\n");
}

// `text` with every CR LF inside it replaced by LF: log messages break their
// lines with CR LF, and the log files are written with LF.
std::u16string WithLfLineBreaks(std::u16string_view text);

}  // namespace plk

#endif  // PLK_ENGINE_LINE_END_H_
