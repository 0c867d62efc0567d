#include "address/formatter.h"

#include <fmt/compile.h>
#include <fmt/xchar.h>

#include <iterator>

namespace plk {
namespace {

using Text = fmt::basic_string_view<char16_t>;
// Room for the common line; longer lines grow the buffer on the heap.
using LineBuffer = fmt::basic_memory_buffer<char16_t, 256>;

Text Cut(std::u16string_view line, std::size_t offset, std::size_t length) {
  const std::u16string_view piece = line.substr(offset, length);
  return Text(piece.data(), piece.size());
}

// The layout patterns, compiled at build time; the name is the first field.
void Format(LineBuffer& buffer, std::uint32_t layout, Text name, Text address) {
  auto out = std::back_inserter(buffer);
  switch (layout) {
    case 1:
      fmt::format_to(out, FMT_COMPILE(u"{:s} <{:s}>"), name, address);
      break;
    case 2:
      fmt::format_to(out, FMT_COMPILE(u"\"{:s}\" {:s}"), name, address);
      break;
    case 3:
      fmt::format_to(out, FMT_COMPILE(u"\"{:s}\" <{:s}>"), name, address);
      break;
    case 4:  // no name, angle flag
      fmt::format_to(out, FMT_COMPILE(u"<{:s}>"), address);
      break;
    default:  // no name and no angle flag; or a name with neither flag
      fmt::format_to(out, FMT_COMPILE(u"{:s}"), address);
      break;
  }
}

}  // namespace

bool FormatLine(const AddressLine& record, std::u16string_view line, std::u16string& out) {
  out.clear();
  if (record.address_offset > line.size()) return false;
  const Text address = Cut(line, record.address_offset, record.address_length);
  Text name;
  std::uint32_t layout = 0;
  if (record.name_length != 0) {
    if (record.name_offset > line.size()) return false;
    name = Cut(line, record.name_offset, record.name_length);
    layout = record.flags & (kAngleFlag | kQuotedNameFlag);
  } else if ((record.flags & kAngleFlag) != 0) {
    layout = 4;
  }
  LineBuffer buffer;
  Format(buffer, layout, name, address);
  out.assign(buffer.data(), buffer.size());
  return true;
}

bool FormatsAsItsLine(const AddressLine& record, std::size_t line_units) {
  return record.name_length == 0 && (record.flags & kAngleFlag) == 0 &&
         record.address_offset == 0 && record.address_length == line_units;
}

}  // namespace plk
