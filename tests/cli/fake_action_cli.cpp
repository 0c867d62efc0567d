// plk-cli with one more action than the program has: a test build that adds
// a row to the action registry and nothing else. The action copies the
// source to the result through the job's services.
#include <clocale>

#include "actions/action_table.h"
#include "cli/cli_main.h"
#include "engine/job_run.h"
#include "lists/list_file.h"

namespace {

bool CopyLines(plk::JobContext& job) {
  plk::CStdioFileEx source(job.codec(), &job.fs());
  plk::CStdioFileEx temp(job.codec(), &job.fs());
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

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  plk::ActionRegistry actions = plk::StandardActions();
  actions.Add(
      {static_cast<plk::Action>(9), "fake", "Copy the list (a test action)", 0, true, &CopyLines});
  return plk::CliMain(argc, argv, actions);
}
