// Test helpers for the messages of an action that streams the source: the
// summary it sends after "Process time", and a list of many lines for runs
// that are stopped part-way.
#ifndef PLK_TESTS_ACTIONS_ACTION_LOGS_H_
#define PLK_TESTS_ACTIONS_ACTION_LOGS_H_

#include <string>
#include <vector>

#include "test_support/recording_reporter.h"

namespace plk::testing {

// The log messages after "Process time ...", up to the commit's "Moving
// temporary file", the job's "Stopped by the user" or its "Total time"
// (whichever comes first).
inline std::vector<std::string> SummaryLogs(const RecordingReporter& reporter) {
  std::vector<std::string> out;
  bool after = false;
  for (const std::string& text : reporter.Logs()) {
    if (text.rfind("Process time ", 0) == 0) {
      after = true;
      out.clear();
      continue;
    }
    if (!after) continue;
    if (text.rfind("Moving temporary file", 0) == 0 || text.rfind("Total time", 0) == 0 ||
        text == "Stopped by the user") {
      break;
    }
    out.push_back(text);
  }
  return out;
}

// `count` lines of distinct addresses user0@example.org, user1@... with LF.
inline std::string ManyAddresses(int count, const std::string& prefix = "user") {
  std::string list;
  for (int i = 0; i < count; ++i) list += prefix + std::to_string(i) + "@example.org\n";
  return list;
}

}  // namespace plk::testing

#endif  // PLK_TESTS_ACTIONS_ACTION_LOGS_H_
