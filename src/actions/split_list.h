// SplitList (Action::kSplit): splits the source list into a series of output files
// in the folder DestinationDir, one pass from top to bottom.
//
// Each source line is first decoded (percent escapes, then blanks, tabs and
// vertical tabs trimmed at both ends); that decoded line is what is parsed,
// written and reported. A new output file begins before a valid line when
// the current file would pass SplitParam KB (SplitCriterion 0), holds
// SplitParam addresses (1), or when the first-level domain (2), second-level
// domain (3) or mailbox (4) differs from the reference that the naming
// (NameAdd 1, 2, 3) filled when it named the current file. Files are named
// "<source stem>-<suffix>", the suffix being a three-digit counter (NameAdd 0)
// or a value of the file's first address, lower-cased.
//
// Output files are appended to when they exist (an unsorted list gathers the
// lines of one domain in one file; part k of a numbered split appends to
// part k of an earlier one); only paths that did not exist count as created
// files. Files named by a value stay open between lines, up to a
// bound (least recently used closed first, see output_file_cache.h), so an
// unsorted list does not reopen a file at every change of value; the bytes
// written are the same as with a reopen for every file. Valid lines are written normalised;
// non-empty invalid lines are written as they are into the file open at the time (see
// split_list.cpp for those before the first valid line).
//
// There is no single destination: each output file is written as a
// temporary file beside its name (a copy of the existing file when it is
// appended to) and all of them are moved into place only when the whole
// split has completed (split_parts.h). A stopped, failed or killed split
// leaves the output folder as it was, and sends no summary. The source is
// never changed.
//
// Returns true when the whole source was read and every output file was
// created and written; false when the source cannot be used, an output file
// cannot be created or written, or the job was stopped.
//
// Runs on the job's worker thread.
#ifndef PLK_ACTIONS_SPLIT_LIST_H_
#define PLK_ACTIONS_SPLIT_LIST_H_

#include "engine/job_context.h"

namespace plk {

bool SplitList(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_SPLIT_LIST_H_
