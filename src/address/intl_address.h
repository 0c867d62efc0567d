// International addresses: the address grammar, the domain conversion and
// the comparison form of a job that accepts letters of every script (the
// IntlAddresses setting; off, the parser keeps to its ASCII grammar).
//
// The international grammar widens the ASCII one (address_pattern.h):
//   local part   [A-Za-z0-9._%+-] and every letter, digit or combining mark
//                of any script (a surrogate pair as one character);
//   domain       [A-Za-z0-9.-] and those letters, digits and marks;
//   last label   two or more letters or marks of any script (up to 64
//                units), or an ASCII "xn--" label (up to 63 units).
// A match is then checked as a whole (ComparisonForm): a domain that holds
// a unit from U+0080 up or an "xn--" label must pass IDNA 2008 as UTS #46
// has it (ICU's uidna: nontransitional, STD3 rules, the bidi and context
// rules; no label over 63 bytes in its "xn--" form, no label that begins
// with a combining mark, no name over 253 bytes); a local part from U+0080
// up must hold whole characters only and must not begin with a combining
// mark. Any other address (ASCII alone, no "xn--" label) is taken exactly as
// the ASCII grammar takes it, so ASCII lists give the same records either way.
//
// Two international addresses are the same address when their comparison
// forms are equal: the local part in NFC, case-folded, in NFC again; "@";
// the domain in its ASCII ("xn--") form, lower case. For an ASCII address
// that form is the address lower-cased, so the ASCII key and equality stay.
//
// Pure functions; thread-safe (the ICU converter is made once and only read
// after). The matcher allocates nothing; the conversions allocate their
// output. Nothing throws but std::bad_alloc.
#ifndef PLK_ADDRESS_INTL_ADDRESS_H_
#define PLK_ADDRESS_INTL_ADDRESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "address/address_pattern.h"

namespace plk {

// Which grammar the parser uses and how addresses compare.
enum class AddressSyntax : std::uint8_t { kAscii, kInternational };

// Whether `text` needs the international work: it holds a unit from U+0080
// up or "xn--" in any case. Text without either is handled as ASCII.
bool NeedsUnicodeWork(std::u16string_view text);

// Leftmost match of the international address grammar in `text` (the
// grammar alone, before the checks of ComparisonForm).
std::optional<AddressMatch> FindIntlAddressPattern(std::u16string_view text);

// `domain` in its ASCII form (UTS #46 ToASCII, lower case, "xn--" labels).
// False when the IDNA rules reject it; `out` is unspecified then.
bool DomainToAscii(std::u16string_view domain, std::u16string& out);
// `domain` in its Unicode form (UTS #46 ToUnicode). False when the IDNA rules
// reject it.
bool DomainToUnicode(std::u16string_view domain, std::u16string& out);

// The comparison form of `address` (local@domain as the parser found it).
// False when it is no valid international address (see above); `out` is
// unspecified then.
bool ComparisonForm(std::u16string_view address, std::u16string& out);

// The address key of a comparison form: CRC-32 (zlib) of its UTF-16LE bytes.
// Equal to AddressKey(address) for an ASCII address.
std::uint32_t ComparisonKey(std::u16string_view form);

// Whether two addresses found by the parser are the same address: letter
// case aside for kAscii; by comparison form for kInternational (addresses
// that need no international work still compare letter case aside).
bool SameAddressText(std::u16string_view a, std::u16string_view b, AddressSyntax syntax);

}  // namespace plk

#endif  // PLK_ADDRESS_INTL_ADDRESS_H_
