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
// Pure function of its arguments; thread-safe as long as `zones` is not being
// loaded at the same time. Allocates nothing and never throws.
#ifndef PLK_ADDRESS_PARSER_H_
#define PLK_ADDRESS_PARSER_H_

#include <string_view>

#include "address/address_line.h"

namespace plk {

class FirstLevelDomainSet;

// Parses `line` (without its line end) into `record`. Returns true when the
// line holds a valid address: then the key, flags, address and name fields are
// set and offsets refer to `line`. Returns false when there is no address,
// when the line is longer than kMaxLineLength units, when the address is
// kMaxAddressLength units or longer, or when `zones` is active and rejects
// the address's last label; the fields are then unspecified. `zones` may be
// null (no first-level check). `record.position` is never touched.
bool ParseLine(std::u16string_view line, AddressLine& record, const FirstLevelDomainSet* zones);

}  // namespace plk

#endif  // PLK_ADDRESS_PARSER_H_
