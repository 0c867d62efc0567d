// Sort keys of the sort action: which part of a list line a line is sorted by,
// and how two keys compare.
//
// The five sort types (the SortType setting) take their key from the line as
// read and its parsed record:
//   0 the whole line, less trailing blanks, CR, LF and tabs;
//   1 the address, less trailing blanks, CR, LF, tabs and '>';
//   2 the domain text: everything after the address's '@' to the end of the
//     line (a comment after the address included), trimmed like 1;
//   3 the first-level domain: the domain text after its last '.' or '@';
//   4 the second-level domain: the domain text after its last-but-one '.'
//     (or after an '@' met first), so mail.example.org and example.org share
//     the key example.org;
// any other type gives the empty key. Every key is lower-cased unit by unit
// with ToLowerUnit (ASCII capitals to small letters, other units by the
// simple lower-case mapping), the same for every key.
//
// Keys compare unit by unit as unsigned 16-bit numbers; the first differing
// unit decides, and a key that is a prefix of the other sorts first.
//
// Pure functions; thread-safe. Nothing fails: offsets of a record that do not
// fit its line are cut to the line.
#ifndef PLK_ACTIONS_SORT_KEY_H_
#define PLK_ACTIONS_SORT_KEY_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "address/address_line.h"
#include "engine/job_request.h"

namespace plk {

// Where the key of `sort_type` lies in `line`, before lower-casing. Every key
// is one piece of its line.
struct SortKeySpan {
  std::size_t offset = 0;
  std::size_t length = 0;
};
SortKeySpan FindSortKey(SortKey sort_type, std::u16string_view line, const AddressLine& record);

// Fills `key` with the key of `line` (the span above, lower-cased).
void MakeSortKey(SortKey sort_type, std::u16string_view line, const AddressLine& record,
                 std::u16string& key);

// Negative, zero or positive as `a` sorts before, with or after `b`.
int CompareSortKeys(std::u16string_view a, std::u16string_view b);

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_KEY_H_
