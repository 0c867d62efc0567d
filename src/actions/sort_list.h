// SortList (Action::kSort): Sort emails in mailing list.
//
// Writes the valid lines of the source list, normalised, sorted by one of
// five keys (SortType: whole line, address, domain, first-level or
// second-level domain; see sort_key.h), ascending or descending
// (SortReverse), and without the later lines of an address when
// SortRemoveDupes is set (each reported as a DUP detail line). Lines without
// a valid address never reach the result.
//
// Three phases: collect (the key of every kept record, the lines read in file
// order), sort (keys only, in memory), write (the lines in sorted order, read
// again through a memory map of the source). When the keys would pass the
// job's memory budget, they are sorted in runs within it while they are
// collected, the runs kept in spill files (sort_key_runs.h) and merged while
// the result is written, in the same order as in memory. Line text is never
// kept. The workers read and encode the lines of the collect and write
// phases in chunks and sort the keys; the job's thread reports in list (or
// key) order, so the result, messages and progress are the same for any
// number of workers.
//
// A sort by address of a list that would not fit the budget at all
// (NeedsExternalPath, actions/external_path.h) is not loaded: the list is
// read once in chunks, each valid line goes with its key and its number into
// runs of lines (sort_line_runs.h), and the result is written from their
// merge, where the later lines of an address meet the first and are dropped
// (unique). No record array, no cache file (the log says so where it would
// tell of the cache); the log lines that give the list's counts are logged
// once the merge has seen every line.
//
// Returns true when the sorted result was committed to the destination.
// False, with the destination untouched and no temporary file left, after a
// loader or file failure, a stop, fewer than two lines to sort ("Nothing to
// sort..."), a line that could no longer be read at its position, a spill
// file that could not be written or read back (every spill file is removed
// at every end), or a source that changed during the run. Runs on the job's
// worker thread.
#ifndef PLK_ACTIONS_SORT_LIST_H_
#define PLK_ACTIONS_SORT_LIST_H_

#include "engine/job_context.h"

namespace plk {

bool SortList(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_SORT_LIST_H_
