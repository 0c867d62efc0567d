// PackedAddressLine: an AddressLine (address/address_line.h) as the record
// list of a job keeps it, in 16 bytes instead of 24, so that a list of many
// millions of lines takes a third less memory.
//
// Layout: the line position (38 bits: lists up to 256 GiB), the duplicate
// mark and the quoted-name flag, the address span (16-bit offset, 8-bit
// length: addresses are shorter than kMaxAddressLength), the address key and
// the name span. A parsed record with a name span always has the angle and
// name flags, so those two are not stored for it; a record without a name
// keeps them in the unused name offset. Every record the parser makes (and
// every record a cache check lets through) comes back unchanged from
// Unpack(); Fits() tells whether a record can be stored at all.
//
// Plain value type; copy freely.
#ifndef PLK_LISTS_PACKED_ADDRESS_LINE_H_
#define PLK_LISTS_PACKED_ADDRESS_LINE_H_

#include <cstdint>

#include "address/address_line.h"

namespace plk {

class PackedAddressLine {
 public:
  // Positions at or past this one cannot be stored.
  static constexpr std::int64_t kPositionLimit = std::int64_t{1} << 38;

  PackedAddressLine() = default;
  // Implicit, so that a record list takes AddressLine values as before.
  PackedAddressLine(const AddressLine& record)  // NOLINT(google-explicit-constructor)
      : low_(static_cast<std::uint64_t>(record.position) & kPositionMask) {
    low_ |= (record.flags & kDuplicateMark) != 0 ? kDuplicateBit : 0;
    low_ |= (record.flags & kQuotedNameFlag) != 0 ? kQuotedBit : 0;
    low_ |= static_cast<std::uint64_t>(record.address_length & 0xFF) << 40;
    low_ |= static_cast<std::uint64_t>(record.address_offset) << 48;
    std::uint32_t name = record.name_length;
    name <<= 16;
    name |=
        record.name_length != 0 ? record.name_offset : (record.flags & (kAngleFlag | kNameFlag));
    high_ = (static_cast<std::uint64_t>(name) << 32) | record.key;
  }

  // Whether `record` can be stored: its position within kPositionLimit, its
  // address shorter than 256 units, and, when it has a name, the angle and
  // name flags set (as the parser makes it).
  static bool Fits(const AddressLine& record) {
    if (record.position < 0 || record.position >= kPositionLimit) return false;
    if (record.address_length > 0xFF || (record.flags & ~0xFu) != 0) return false;
    return record.name_length == 0 ||
           (record.flags & (kAngleFlag | kNameFlag)) == (kAngleFlag | kNameFlag);
  }

  // Implicit, so that `const AddressLine& r = records[i]` reads a record.
  operator AddressLine() const { return Unpack(); }  // NOLINT(google-explicit-constructor)
  AddressLine Unpack() const {
    AddressLine record;
    record.position = position();
    record.key = key();
    record.flags = flags();
    record.address_offset = address_offset();
    record.address_length = address_length();
    record.name_length = name_length();
    record.name_offset = record.name_length != 0 ? static_cast<std::uint16_t>(high_ >> 32) : 0;
    return record;
  }

  std::int64_t position() const { return static_cast<std::int64_t>(low_ & kPositionMask); }
  std::uint32_t key() const { return static_cast<std::uint32_t>(high_); }
  std::uint16_t address_offset() const { return static_cast<std::uint16_t>(low_ >> 48); }
  std::uint16_t address_length() const { return static_cast<std::uint16_t>((low_ >> 40) & 0xFF); }
  std::uint16_t name_length() const { return static_cast<std::uint16_t>(high_ >> 48); }
  std::uint32_t flags() const {
    std::uint32_t flags = (low_ & kDuplicateBit) != 0 ? std::uint32_t{kDuplicateMark} : 0u;
    if ((low_ & kQuotedBit) != 0) flags |= kQuotedNameFlag;
    if (name_length() != 0) return flags | kAngleFlag | kNameFlag;
    return flags | (static_cast<std::uint32_t>(high_ >> 32) & (kAngleFlag | kNameFlag));
  }
  bool IsDuplicate() const { return (low_ & kDuplicateBit) != 0; }
  void MarkDuplicate() { low_ |= kDuplicateBit; }

 private:
  static constexpr std::uint64_t kPositionMask = (std::uint64_t{1} << 38) - 1;
  static constexpr std::uint64_t kDuplicateBit = std::uint64_t{1} << 38;
  static constexpr std::uint64_t kQuotedBit = std::uint64_t{1} << 39;

  // Bits 0-37 position, 38 duplicate, 39 quoted name, 40-47 address length,
  // 48-63 address offset.
  std::uint64_t low_ = 0;
  // Bits 0-31 key, 32-47 name offset (without a name: the angle and name
  // flags), 48-63 name length.
  std::uint64_t high_ = 0;
};

static_assert(sizeof(PackedAddressLine) == 16);

}  // namespace plk

#endif  // PLK_LISTS_PACKED_ADDRESS_LINE_H_
