#include "address/parser.h"

#include "address/address_pattern.h"
#include "address/domain_lists.h"
#include "app/text.h"

#include <array>
#include <cstdint>
#include <string>

namespace plk {
namespace {

// CRC-32 of zlib (reflected polynomial 0xEDB88320), eight bytes a step.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[0][i] = r;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

// AddressKey for a text of ASCII units only, which is what the address
// expression matches: lower-casing is A-Z to a-z, and every high byte of the
// UTF-16LE text is zero, so the CRC needs two table look-ups fewer for every
// four units (the tables map zero to zero). Equal to AddressKey(address).
std::uint32_t AsciiAddressKey(std::u16string_view address) {
  const char16_t* p = address.data();
  std::size_t n = address.size();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (; n >= 4; n -= 4, p += 4) {
    // Bytes u0 0 u1 0 | u2 0 u3 0.
    const std::uint32_t one = crc ^ (ToLowerAscii(p[0]) | std::uint32_t{ToLowerAscii(p[1])} << 16);
    const std::uint32_t two = ToLowerAscii(p[2]) | std::uint32_t{ToLowerAscii(p[3])} << 16;
    crc = kCrc[7][one & 0xFF] ^ kCrc[6][(one >> 8) & 0xFF] ^ kCrc[5][(one >> 16) & 0xFF] ^
          kCrc[4][one >> 24] ^ kCrc[3][two & 0xFF] ^ kCrc[1][(two >> 16) & 0xFF];
  }
  for (; n > 0; --n, ++p) {
    // Bytes u 0.
    const std::uint32_t x = crc ^ ToLowerAscii(*p);
    crc = (crc >> 16) ^ kCrc[1][x & 0xFF] ^ kCrc[0][(x >> 8) & 0xFF];
  }
  return ~crc;
}

}  // namespace

bool ParseLine(std::u16string_view line, AddressLine& record, const FirstLevelDomainSet* zones,
               AddressSyntax syntax) {
  // Offsets and lengths are 16-bit fields; longer lines cannot be described.
  if (line.size() > kMaxLineLength) return false;
  // The international work only for lines that may need it: the rest are
  // parsed by the ASCII grammar, which is what they give in either syntax.
  const bool intl = syntax == AddressSyntax::kInternational && NeedsUnicodeWork(line);
  const std::optional<AddressMatch> address =
      intl ? FindIntlAddressPattern(line) : FindAddressPattern(line);
  if (!address || address->length >= kMaxAddressLength) return false;

  record.flags = 0;
  record.name_offset = 0;
  record.name_length = 0;
  if (address->angle) {
    // The name is looked for only in front of an address in angle brackets.
    const std::optional<NameMatch> name = FindNamePattern(line.substr(0, address->start));
    if (name) {
      record.flags = kAngleFlag | kNameFlag;
      if (name->quoted) record.flags |= kQuotedNameFlag;
      record.name_offset = static_cast<std::uint16_t>(name->start);
      record.name_length = static_cast<std::uint16_t>(name->length);
    }
  }
  record.address_offset = static_cast<std::uint16_t>(address->start);
  record.address_length = static_cast<std::uint16_t>(address->length);

  const std::u16string_view text = line.substr(address->start, address->length);
  if (zones != nullptr && !zones->CheckFirstLevelDomain(text)) return false;
  if (intl && NeedsUnicodeWork(text)) {
    thread_local std::u16string form;
    if (!ComparisonForm(text, form)) return false;
    record.key = ComparisonKey(form);
    return true;
  }
  record.key = AsciiAddressKey(text);
  return true;
}

}  // namespace plk
