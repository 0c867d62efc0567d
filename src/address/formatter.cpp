#include "address/formatter.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <iterator>

namespace plk {
namespace {

using Pattern = fmt::basic_string_view<char16_t>;
using Text = fmt::basic_string_view<char16_t>;

// Layouts by flags & 3 for a record with a name; the name is the first field.
constexpr const char16_t* kNamePatterns[4] = {
    u"{1:s}",  // neither flag: not made by the parser; the address alone
    u"{:s} <{:s}>",
    u"\"{:s}\" {:s}",
    u"\"{:s}\" <{:s}>",
};

Text Cut(std::u16string_view line, std::size_t offset, std::size_t length) {
  const std::u16string_view piece = line.substr(offset, length);
  return Text(piece.data(), piece.size());
}

}  // namespace

bool FormatLine(const AddressLine& record, std::u16string_view line, std::u16string& out) {
  out.clear();
  if (record.address_offset > line.size()) return false;
  const Text address = Cut(line, record.address_offset, record.address_length);
  try {
    if (record.name_length != 0) {
      if (record.name_offset > line.size()) return false;
      const Text name = Cut(line, record.name_offset, record.name_length);
      fmt::format_to(std::back_inserter(out), Pattern(kNamePatterns[record.flags & 3]), name,
                     address);
    } else {
      const Pattern pattern((record.flags & kAngleFlag) != 0 ? u"<{:s}>" : u"{:s}");
      fmt::format_to(std::back_inserter(out), pattern, address);
    }
  } catch (...) {
    // Only memory exhaustion can get here: the patterns are fixed and valid.
    out.clear();
    return false;
  }
  return true;
}

}  // namespace plk
