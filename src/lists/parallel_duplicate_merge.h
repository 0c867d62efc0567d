// MarkDuplicatesInParallel: the merge step of a parse, spread over several
// threads: given every record of a list in line order, it enters the first
// record of each address into the address map and gives every later record
// of that address the duplicate mark - exactly what ListParseTarget::AddLine
// decides line by line on one thread.
//
// The map is split into one part per thread (AddressMap::SetParts); each
// thread owns the keys of its part and takes their records in line order, so
// that among the records of one address the first in the list is the one
// kept, whatever the number of threads. Records of equal keys are compared by
// their address texts (SameAddressText for the syntax), both lines read
// again through `text`; a key alone never makes two records the same.
//
// Ownership: everything is borrowed for the call. Call it from one thread
// (the job's); it starts and joins its helpers and never throws from them.
// The result is false when an allocation failed on one of its threads; the
// caller then empties the records and the map. `records` must not hold
// duplicate marks yet; `map` is emptied first.
#ifndef PLK_LISTS_PARALLEL_DUPLICATE_MERGE_H_
#define PLK_LISTS_PARALLEL_DUPLICATE_MERGE_H_

#include <cstddef>
#include <functional>

#include "address/intl_address.h"
#include "lists/address_map.h"
#include "lists/list_cache.h"
#include "lists/mapped_list_file.h"

namespace plk {

[[nodiscard]] bool MarkDuplicatesInParallel(RecordList& records, AddressMap& map,
                                            const MappedListFile& text, AddressSyntax syntax,
                                            unsigned threads);

}  // namespace plk

#endif  // PLK_LISTS_PARALLEL_DUPLICATE_MERGE_H_
