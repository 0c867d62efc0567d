#include "address/parser.h"

#include "address/address_pattern.h"
#include "address/domain_lists.h"

namespace plk {

bool ParseLine(std::u16string_view line, AddressLine& record, const FirstLevelDomainSet* zones) {
  // Offsets and lengths are 16-bit fields; longer lines cannot be described.
  if (line.size() > kMaxLineLength) return false;
  const std::optional<AddressMatch> address = FindAddressPattern(line);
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
  record.key = AddressKey(text);
  return true;
}

}  // namespace plk
