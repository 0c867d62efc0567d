// One more action than the program has, for the test builds that show an
// action needs nothing but its registry row: plk-cli with it
// (tests/cli/fake_action_cli.cpp) and the wizard with it
// (tests/wizard/action_tables_test.cpp). The action has no options; it copies
// the source to the result through the job's services.
#ifndef PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_
#define PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_

#include <cstdint>
#include <string>

#include "engine/action_registry.h"
#include "engine/job_context.h"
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

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_FAKE_ACTION_H_
