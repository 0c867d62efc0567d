// AddressLine: the small fixed-size record of one parsed list line. It holds no
// text: only where the line begins in its file, where the address and the name
// lie inside the line (UTF-16 units), the address key and a few flags. Whoever
// needs the text reads the line again and cuts the pieces out.
//
// The layout is also the record of the parsed-list cache file, field for field.
// Plain value type; copy freely.
#ifndef PLK_ADDRESS_ADDRESS_LINE_H_
#define PLK_ADDRESS_ADDRESS_LINE_H_

#include <cstdint>
#include <string_view>

namespace plk {

enum AddressFlags : std::uint32_t {
  kAngleFlag = 1,       // the address was written in angle brackets after a name
  kQuotedNameFlag = 2,  // the name was written in double quotes
  kNameFlag = 4,        // name offset and length are valid
  kDuplicateMark = 8,   // an earlier record of the same list has the same address
};

struct AddressLine {
  std::int64_t position = 0;  // byte position of the line in its file
  std::uint32_t key = 0;      // AddressKey of the address
  std::uint32_t flags = 0;
  std::uint16_t address_offset = 0;
  std::uint16_t address_length = 0;
  std::uint16_t name_offset = 0;
  std::uint16_t name_length = 0;

  bool IsDuplicate() const { return (flags & kDuplicateMark) != 0; }
  bool HasName() const { return name_length != 0; }
};

// The address of `record` in `line`, the line it was parsed from; empty when
// the record's span does not lie within `line` (a record of another text).
inline std::u16string_view AddressText(const AddressLine& record, std::u16string_view line) {
  const std::size_t end = std::size_t{record.address_offset} + record.address_length;
  if (end > line.size()) return {};
  return line.substr(record.address_offset, record.address_length);
}

// Longest line (in UTF-16 units) whose offsets fit the record's 16-bit fields;
// longer lines are invalid.
inline constexpr std::size_t kMaxLineLength = 65535;
// Addresses of this length or more are invalid.
inline constexpr std::size_t kMaxAddressLength = 255;

// CRC-32 (zlib) over the lower-cased address as UTF-16LE bytes. Two lines hold
// the same address when their keys are equal and their lower-cased addresses
// compare equal. (A job with international addresses keys and compares them
// by their comparison form instead, address/intl_address.h; for an ASCII
// address the two agree.)
std::uint32_t AddressKey(std::u16string_view address);

}  // namespace plk

#endif  // PLK_ADDRESS_ADDRESS_LINE_H_
