/*
 * Computes an address key as a CRC-32 over lower-cased units, low byte first, so letter case does
 * not change it.
 */
#include "address/address_line.h"

#include <zlib.h>

#include "app/text.h"

namespace plk {

std::uint32_t AddressKey(std::u16string_view address) {
  // Addresses are short (< 256 units), so a stack buffer serves.
  unsigned char bytes[2 * kMaxAddressLength + 2];
  std::size_t n = 0;
  // Takes at most 256 units, whose 512 bytes exactly fill the buffer; later units do not affect
  // the key.
  for (std::size_t i = 0; i < address.size() && i <= kMaxAddressLength; ++i) {
    const char16_t c = ToLowerUnit(address[i]);
    bytes[n++] = static_cast<unsigned char>(c & 0xFF);
    bytes[n++] = static_cast<unsigned char>(c >> 8);
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, bytes, static_cast<uInt>(n));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace plk
