// ParseLine: the one way a list line becomes an AddressLine record.
//
// The address is the leftmost match of the address expression (an optional
// "<", then local@domain.letters; see address_pattern.h). When a "<" stands
// directly in front of it, the text from the start of the line up to and
// including that "<" is searched for a name (the name expression); a name
// found there sets the angle and name flags (5), plus the quoted-name flag (7)
// when it was written in double quotes. Without a name the flags stay 0 and
// the brackets are not remembered. The address key is the CRC-32 of the
// lower-cased address (AddressKey).
//
// With AddressSyntax::kInternational the address is found by the
// international grammar and checked and keyed by its comparison form
// (intl_address.h); a line without a unit from U+0080 up and without "xn--"
// is parsed exactly as with kAscii.
//
// Pure function of its arguments; thread-safe as long as `zones` is not being
// loaded at the same time. Never throws; allocates only for an international
// address (the comparison form).
#ifndef PLK_ADDRESS_PARSER_H_
#define PLK_ADDRESS_PARSER_H_

#include <string_view>

#include "address/address_line.h"
#include "address/intl_address.h"

namespace plk {

class FirstLevelDomainSet;

// Parses `line` (without its line end) into `record`. Returns true when the
// line holds a valid address: then the key, flags, address and name fields are
// set and offsets refer to `line`. Returns false when there is no address,
// when the line is longer than kMaxLineLength units, when the address is
// kMaxAddressLength units or longer, or when `zones` is active and rejects
// the address's last label, or (international syntax) when the address fails
// the checks of its comparison form; the fields are then unspecified.
// `zones` may be null (no first-level check). `record.position` is never
// touched.
bool ParseLine(std::u16string_view line, AddressLine& record, const FirstLevelDomainSet* zones,
               AddressSyntax syntax = AddressSyntax::kAscii);

}  // namespace plk

#endif  // PLK_ADDRESS_PARSER_H_
