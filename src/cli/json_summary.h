// The machine-readable summary of one plk-cli run (`--summary json`): one
// JSON object on one line, whose fields are
//
//   action              the subcommand's action name (null when the job's
//                       action is unknown)
//   source, destination the lists as given ("-" for standard input and
//                       standard output; split's destination is its folder)
//   status              "complete" or "aborted"
//   exit_code           the process exit status
//   lines_read, lines_written, invalid_lines, duplicates_removed,
//   lines_corrected, lines_filtered, files_created
//                       the job's counts; null where the action does not
//                       count it or ended before its summary
//   elapsed_seconds     wall-clock seconds of the whole run
//   warnings            the texts of the warnings the run sent, in order
//
// Text is written as UTF-8 with JSON escapes. Pure functions; thread-safe.
#ifndef PLK_CLI_JSON_SUMMARY_H_
#define PLK_CLI_JSON_SUMMARY_H_

#include <optional>
#include <string>
#include <string_view>

#include "engine/job_tally.h"

namespace plk {

struct RunReport {
  std::optional<std::string> action;
  std::u16string source;
  std::u16string destination;
  bool complete = false;
  int exit_code = 0;
  JobTally tally;
  double elapsed_seconds = 0;
};

// `text` as a JSON string, quotes included.
std::string JsonString(std::u16string_view text);

// The summary object, without a line end.
std::string JsonSummary(const RunReport& report);

}  // namespace plk

#endif  // PLK_CLI_JSON_SUMMARY_H_
