// One more action than the program has, for the test builds that show an
// action needs nothing but its registry row: plk-cli with it
// (tests/cli/fake_action_cli.cpp) and the wizard with it
// (tests/wizard/action_tables_test.cpp). The action has no options; it copies
// the source to the result through the job's services. Its report variant
// (WithFakeReportAction) also leaves a list report in the job's tally, as the
// report action does, for the progress window's report view.
#ifndef PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_
#define PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/action_registry.h"
#include "engine/job_context.h"
#include "engine/list_report.h"
#include "lists/list_file.h"

namespace plk::testing {

// The number after the program's last action.
inline constexpr Action kFakeAction = static_cast<Action>(kActionCount);

inline bool CopyLines(JobContext& job) {
  CStdioFileEx source(job.codec(), &job.fs());
  CStdioFileEx temp(job.codec(), &job.fs());
  std::uint64_t total = 0;
  if (!job.OpenSource(source, total)) return false;
  std::u16string temp_path;
  if (!job.CreateTempFile(temp_path, temp)) return false;
  std::u16string line;
  int last = -1;
  for (;;) {
    const std::int64_t position = source.GetPosition();
    if (!source.ReadLine(line)) break;
    temp.WriteLine(line);
    job.StepProgress(static_cast<std::uint64_t>(position), total, last);
    if (job.stop_requested()) break;
  }
  source.Close();
  job.LogText(u"The fake action copied '%s'", job.source_path());
  const bool written = job.FinishOutputFile(temp) && job.CheckInputFile(source);
  return job.CommitResult(written, true, temp_path);
}

// `actions` with the fake action's row added (plk-cli subcommand "fake", no
// title).
inline ActionRegistry WithFakeAction(ActionRegistry actions) {
  actions.Add({kFakeAction, "fake", "Copy the list (a test action)", 0, true, &CopyLines});
  return actions;
}

// A rough report on the source, in the job's tally: every line, the empty
// ones, the lines with an at sign as valid (their domain after it), the
// others as invalid, and the domains largest first.
inline bool ReportOnSource(JobContext& job) {
  CStdioFileEx source(job.codec(), &job.fs());
  std::uint64_t total = 0;
  if (!job.OpenSource(source, total)) return false;
  ListReport report;
  report.list_path = "the fake report's list";
  std::map<std::string, std::uint64_t> domains;
  std::u16string line;
  while (source.ReadLine(line)) {
    ++report.lines;
    const std::size_t at = line.find(u'@');
    if (line.find_first_not_of(u" \t") == std::u16string::npos) {
      ++report.empty_lines;
    } else if (at == std::u16string::npos) {
      ++report.invalid_lines;
    } else {
      ++report.valid_lines;
      ++report.bare_lines;
      std::string domain;
      for (char16_t c : line.substr(at + 1)) domain += static_cast<char>(c < 0x80 ? c : '?');
      ++domains[domain];
    }
  }
  source.Close();
  for (const auto& [name, lines] : domains) report.top_domains.push_back({name, lines});
  std::stable_sort(report.top_domains.begin(), report.top_domains.end(),
                   [](const ReportEntry& a, const ReportEntry& b) { return a.lines > b.lines; });
  report.distinct_domains = domains.size();
  report.distinct_addresses = report.valid_lines;
  job.tally().report = std::move(report);
  return true;
}

// Copies the list and reports on it.
inline bool CopyLinesWithReport(JobContext& job) { return ReportOnSource(job) && CopyLines(job); }

// Reports on the list, then fails without a result (as a job that is
// stopped after its report would).
inline bool ReportThenFail(JobContext& job) {
  ReportOnSource(job);
  job.LogText(u"The fake report action fails");
  return false;
}

// `actions` with the fake action's row running `run` (CopyLinesWithReport or
// ReportThenFail).
inline ActionRegistry WithFakeReportAction(ActionRegistry actions,
                                           ActionFunction run = &CopyLinesWithReport) {
  actions.Add(
      {kFakeAction, "fake", "Copy the list and report on it (a test action)", 0, true, run});
  return actions;
}

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_
