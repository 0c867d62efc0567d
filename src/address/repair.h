// Bracket and at-sign repair: the middle stage of line recovery. It works on
// the working text of a damaged line (the part that follows a leading quoted
// name, or the whole line) and repairs the structure around the address:
// stray or doubled angle brackets, parentheses and braces inside the address,
// blanks around the "@", junk glued to the domain or in front of the local
// part, text glued after a .com, .net or .org, trailing dots and hyphens, and
// the missing blank between a name and "<".
//
// The text is edited in place and owned by the caller. Every change shortens
// or overwrites it, except one: a blank may be inserted before a "<", so the
// text grows by at most one unit. There are no options. A text that no rule
// improves is left as it is (or only trimmed). Any input, of any length or
// content, is safe.
//
// The repair never removes a letter or digit from the address: where a rule
// would delete or blank one (of any script, such as the "ü" of
// "jürgen@bücher.de", which the ASCII address classes do not know), the repair
// stops and returns false. The text is then partly repaired and must be
// thrown away by the caller; true means the repair ran to its end.
//
// Pure function; thread-safe.
#ifndef PLK_ADDRESS_REPAIR_H_
#define PLK_ADDRESS_REPAIR_H_

#include <string>

namespace plk {

// Repairs the brackets and the surroundings of the "@" of `w` in place.
// Returns false when a repair would have removed a letter or digit from the
// address (see above).
bool RepairStructure(std::u16string& w);

}  // namespace plk

#endif  // PLK_ADDRESS_REPAIR_H_
