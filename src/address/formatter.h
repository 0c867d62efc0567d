// FormatLine: writes a parsed record back as one normalised line, rebuilt from
// the record instead of copied from the input: the address, and the name when
// the record has one, in one of five fixed layouts chosen by the name length
// and the angle (1) and quoted-name (2) flags:
//
//   name, flags & 3 == 1   name <address>
//   name, flags & 3 == 2   "name" address
//   name, flags & 3 == 3   "name" <address>
//   no name, angle flag    <address>
//   no name, no angle      address
//
// A record with a name but neither flag (never made by the parser) is written
// as the address alone. Blanks and text around the address in the source line
// are not written; the name is written as it stands in the line, without the
// quotes that surrounded it there; letter case is kept. No line end is added.
//
// Pure function; thread-safe. Throws nothing but std::bad_alloc, when memory
// runs out: a line is never given up as unformattable for that, the job that
// formats it ends instead.
#ifndef PLK_ADDRESS_FORMATTER_H_
#define PLK_ADDRESS_FORMATTER_H_

#include <string>
#include <string_view>

#include "address/address_line.h"

namespace plk {

// Formats `record` against `line`, the text it was parsed from, into `out`
// (its previous contents are replaced; its capacity is reused). An address
// or name that runs past the end of the line is cut at the end. Returns false
// and leaves `out` empty when the address offset, or the name offset of a
// record with a name, lies beyond the end of the line (a record that does not
// belong to this line, such as one from a damaged cache).
bool FormatLine(const AddressLine& record, std::u16string_view line, std::u16string& out);

// Whether FormatLine gives a line of `line_units` UTF-16 units back unchanged
// for `record`: a record without a name and without angle brackets whose
// address is the whole line. A pass may then copy such a line as it was read.
bool FormatsAsItsLine(const AddressLine& record, std::size_t line_units);

}  // namespace plk

#endif  // PLK_ADDRESS_FORMATTER_H_
