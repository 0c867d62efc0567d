// ParseListInParallel: the parse step of the list loader spread over
// several worker threads.
//
// The list is read in chunks that end at line ends (LineChunkSource); each
// worker decodes and parses the lines of its chunk (ParseLine) into records.
// The calling thread takes the chunks back in list order and appends their
// records to the target (ListParseTarget::AddUndecided); at most a few
// chunks per worker are in flight. When the chunks have ended, the records'
// duplicates are marked on all the workers at once (MarkDuplicatesInParallel,
// parallel_duplicate_merge.h), which decides as the one-thread parse's
// AddLine does, so the first record of every address in list order is the
// one without the duplicate mark, exactly as a parse on one thread leaves
// them. The messages are those of the one-thread parse, in the same order:
// "INV" detail lines, the "Caching file" rate status every 10,000 lines, the
// progress by the position of each line, the pause wait after each line; a
// stop ends the parse after the line at which it is seen (the records taken
// until then are still merged, so that the counts logged are theirs).
//
// A list that is still arriving (its length not known yet) is read through
// a chunk source the caller has opened; before the lines of a chunk are
// merged, the target's mapping of the list is made to cover them
// (ListParseTarget::MapTextTo), since they may be read again for later
// comparisons.
//
// Call it on the job's worker thread: it reports through `job` there, and
// starts and joins its own helpers, which never report. The result tells
// whether the list was read to its end and whether an allocation failed on a
// thread of the parse (the caller then empties the target's records and map
// and tells the job); it never throws std::bad_alloc from a helper thread.
#ifndef PLK_LISTS_PARALLEL_LIST_PARSE_H_
#define PLK_LISTS_PARALLEL_LIST_PARSE_H_

#include <cstdint>
#include <string>

#include "app/file_system.h"
#include "lists/code_page.h"
#include "lists/list_job.h"
#include "lists/list_parse_target.h"

namespace plk {

class LineChunkSource;

struct ListParseResult {
  bool read_ok = true;         // false: the list could not be read to its end
  bool out_of_memory = false;  // an allocation failed on a thread of the parse
};

// Parses the list at `path` (`length` bytes, read through `fs` and decoded
// with `codec`) on `worker_count` threads into `target`, whose records and
// map the caller has emptied. `start` is the tick the load time counts from.
// Stops early when the job is stopped. The lines without a valid address are
// counted in target.skipped().
ListParseResult ParseListInParallel(ListJob& job, FileSystem& fs, const TextCodec& codec,
                                    unsigned worker_count, const std::u16string& path,
                                    std::int64_t length, ListParseTarget& target,
                                    std::uint32_t start);

// The same over a chunk source the caller has opened. `length` 0: the
// list's length is not known (it is still arriving); the progress then
// stays where it is (each line waits while the job is paused), and the
// records and the map grow as they fill.
ListParseResult ParseListInParallel(ListJob& job, const TextCodec& codec, unsigned worker_count,
                                    LineChunkSource& source, std::int64_t length,
                                    ListParseTarget& target, std::uint32_t start);

}  // namespace plk

#endif  // PLK_LISTS_PARALLEL_LIST_PARSE_H_
