// The external path of dedupe, exclude and make rich: for a list whose
// in-memory tables (records and address table, about kInMemoryBytesPerLine
// bytes a line) would exceed the job's memory budget (JobContext::
// memory_budget, engine/memory_budget.h).
//
// The road: one streaming pass parses the list the action loads (dedupe: the
// source; exclude: the exclude list; rich: the donor list) in chunks on the
// job's workers (the ordered chunk pipeline the loader uses) and spreads its
// parsed lines by address key over spill files in the temporary folder
// (SpilledPartitions), each part's lines in line order; exclude and rich
// spread the source the same way. Each part is then resolved on its own -
// a table of the part's distinct addresses, two lines being the same
// address only when their texts compare equal, letter case aside, never by
// key alone - and the lines it marks (dedupe: later lines of an address;
// exclude: source lines whose address the exclude list holds; rich: source
// lines that take the donor's name, with the donor's record) go to a mark
// file of the part, in line order. The workers resolve several parts at the
// same time, as many as the budget holds their tables (PlanSpill). A last
// pass over the source on the workers (RunLinePass) merges the marks in line
// order (LineMarkMerge, each chunk taking its marks as it is read) and
// decides each line with the action's own line decision (DecideDedupeLine,
// DecideExcludeLine, DecideRichLine), so that the result, the log lines and
// their order, the detail lines and the exit status are those of the
// in-memory path, on one worker or several. The loaded list's cache is
// neither read nor written: the log says so instead of "Save cache".
//
// Every phase reports progress and honours stop and pause; every spill file
// goes with the action, whatever its end (an exception included), and a
// killed run's files are removed by the next run's clean-up of stale
// temporary files. A spill file that cannot be written (a full temporary
// folder) ends the job with "Unable to write the temporary file" and the
// system's reason; nothing is committed.
//
// On the job's worker thread, which starts and joins its helpers (they never
// report; memory running out on one ends the job as out of memory). Each Run
// function returns what the action's
// in-memory function returns: true when the result was committed.
#ifndef PLK_ACTIONS_EXTERNAL_PATH_H_
#define PLK_ACTIONS_EXTERNAL_PATH_H_

#include <cstdint>
#include <string>

#include "engine/job_context.h"

namespace plk {

// The number of lines the list at `path` has, estimated from its size and
// its first lines; 0 for a missing or empty file.
std::uint64_t EstimatedLineCount(JobContext& job, const std::u16string& path);

// True when the tables of the list at `path` would exceed the job's budget.
bool NeedsExternalPath(JobContext& job, const std::u16string& path);

bool RemoveDuplicatesExternally(JobContext& job);
bool ExcludeListExternally(JobContext& job);
bool MakeRichExternally(JobContext& job);

}  // namespace plk

#endif  // PLK_ACTIONS_EXTERNAL_PATH_H_
