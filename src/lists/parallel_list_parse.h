// ParseListInParallel: the parse step of the list loader spread over the
// job's worker threads.
//
// The list is read in chunks that end at line ends (LineChunkSource); each
// worker decodes and parses the lines of its chunk (ParseLine) into records.
// The job's thread takes the chunks back in list order and, line by line,
// appends the records to the loader's record list and fills the address
// map, so the first record of every address in list order is the one without
// the duplicate mark, exactly as a parse on one thread leaves them. The messages
// are those of the one-thread parse, in the same order: "INV" detail lines,
// the "Caching file" rate status every 10,000 lines, the progress by the
// position of each line, the pause wait after each line; a stop ends the
// parse after the line at which it is seen.
//
// On the job's worker thread only (it starts and joins its own helpers).
#ifndef PLK_LISTS_PARALLEL_LIST_PARSE_H_
#define PLK_LISTS_PARALLEL_LIST_PARSE_H_

#include <cstdint>
#include <string>

#include "lists/address_map.h"
#include "lists/list_loader.h"

namespace plk {

struct ListParseResult {
  bool read_ok = true;         // false: the list could not be read to its end
  bool out_of_memory = false;  // an allocation failed on a thread of the parse
  std::uint32_t skipped = 0;   // lines without a valid address
};

// Parses the list at `path` (`length` bytes) into loader.records() and `map`,
// which the caller has emptied. `start` is the tick the load time counts
// from. Stops early when the job is stopped.
ListParseResult ParseListInParallel(ListLoader& loader, const std::u16string& path,
                                    std::int64_t length, AddressMap& map, std::uint32_t start);

}  // namespace plk

#endif  // PLK_LISTS_PARALLEL_LIST_PARSE_H_
