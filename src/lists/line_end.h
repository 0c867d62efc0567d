// LineEnd: how the lines of a list end, so that a result list keeps the
// convention of its source. A list whose first line ends in LF alone (or that
// has no line end at all) is an LF list; one whose first line ends in CR LF
// is a CR LF list. A list with no LF in its first kLineEndSniffBytes bytes but
// at least two CRs there is a CR list: its lines end at CR (the old Mac
// convention), and reading it the usual way would take it for one long line.
// In a UTF-16 list the same holds for its 16-bit units.
//
// Plain values; thread-safe.
#ifndef PLK_LISTS_LINE_END_H_
#define PLK_LISTS_LINE_END_H_

#include <string>
#include <string_view>

namespace plk {

enum class LineEnd { kCrLf, kLf, kCr };

// The bytes written after a line: "\r\n", "\n" or "\r".
constexpr std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kCrLf:
      break;
  }
  return "\r\n";
}

// How much of the start of a list tells whether it is a CR list.
inline constexpr std::size_t kLineEndSniffBytes = 64 * 1024;

// Whether a list whose first bytes are `data` (up to kLineEndSniffBytes of
// them; more are not looked at) is a CR list. `utf16`: the bytes are UTF-16LE
// units (from an even offset).
bool IsCrList(std::string_view data, bool utf16);

// The byte that ends a line of a list: CR in a CR list, else LF (in UTF-16
// the low byte of the unit, whose high byte is 0).
constexpr char LineBreakByte(bool cr_list) { return cr_list ? '\r' : '\n'; }

// `text` with every CR LF inside it replaced by LF: log messages break their
// lines with CR LF, and the log files are written with LF.
std::u16string WithLfLineBreaks(std::u16string_view text);

}  // namespace plk

#endif  // PLK_LISTS_LINE_END_H_
