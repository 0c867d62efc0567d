// JobTally: what one job counted - lines read and written, invalid lines,
// duplicates removed, lines corrected or filtered, files created - and the
// warnings it sent (messages about something that went wrong without ending
// the job, such as a cache that could not be written or mail domains whose
// answer could not be had).
//
// A count stays empty (nullopt) when the job's action does not count it, or
// when the action ended before its summary. Plain data; it belongs to the
// Job, which the job's worker thread writes and the owner reads after the
// job has ended.
#ifndef PLK_ENGINE_JOB_TALLY_H_
#define PLK_ENGINE_JOB_TALLY_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/list_report.h"

namespace plk {

struct JobTally {
  std::optional<std::uint64_t> lines_read;
  std::optional<std::uint64_t> lines_written;
  std::optional<std::uint64_t> invalid_lines;
  std::optional<std::uint64_t> duplicates_removed;
  std::optional<std::uint64_t> lines_corrected;
  std::optional<std::uint64_t> lines_filtered;
  std::optional<std::uint64_t> files_created;
  // The text of every warning, in the order sent.
  std::vector<std::u16string> warnings;
  // What the report action found (only that action fills it).
  std::optional<ListReport> report;
};

}  // namespace plk

#endif  // PLK_ENGINE_JOB_TALLY_H_
