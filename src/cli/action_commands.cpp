#include "cli/action_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "app/app_settings.h"
#include "app/temp_file_name.h"
#include "app/text.h"
#include "engine/folders.h"

namespace plk {
namespace {

// Declares the subcommand of `row` with the options every action subcommand
// has, then the action's own.
void DeclareActionCommand(CLI::App& app, std::vector<std::unique_ptr<ActionCommand>>& all,
                          const ActionRow& row) {
  const bool writes_one_result = row.writes_one_result;
  auto action = std::make_unique<ActionCommand>();
  action->action = row.action;
  action->writes_one_result = writes_one_result;
  action->command = app.add_subcommand(std::string(row.cli_name), std::string(row.cli_description));
  action->command->add_option("SOURCE", action->source, "The source list")
      ->required()
      ->type_name("");
  if (writes_one_result) {
    action->command
        ->add_option("-o,--output", action->destination,
                     "Write the result to DEST (the source stays as it is)")
        ->type_name("DEST");
    action->command->add_flag("--in-place", action->in_place, "Replace the source with the result");
  }
  // An example line in the help; the actions with options of their own give
  // their own.
  action->command->footer(
      writes_one_result ? fmt::format("Example: plk-cli {} list.txt -o result.txt", row.cli_name)
                        : fmt::format("Example: plk-cli {} list.txt --dir parts", row.cli_name));
  action->command->add_flag("--save", action->save,
                            "Also store this job's values in the settings, for the wizard");
  AddJobRunOptions(action->command, action->run);
  std::visit([&action](const auto& options) { AddActionOptions(*action, options); },
             DefaultOptionsOf(row.action, JobDefaults::kPage));
  all.push_back(std::move(action));
}

// How many list arguments of the parsed subcommand are "-".
int StandardInputArguments(const CLI::App& command) {
  int count = 0;
  for (const CLI::Option* option : command.get_options()) {
    if (option->nonpositional()) continue;
    for (const std::string& value : option->results()) count += value == "-" ? 1 : 0;
  }
  return count;
}

// Makes the private file (in the temporary folder, under a program temporary
// name, so that a killed run's file is removed by a later run) that receives
// the result meant for standard output; empty when none can be made.
std::string MakeStandardOutputFile() {
  const std::u16string folder = TempFolder();
  for (int attempt = 0; attempt < 32 && !folder.empty(); ++attempt) {
    const std::string path = PathFromUtf16(folder + MakeTempFileName()).string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST && errno != ELOOP) break;
  }
  return std::string();
}

}  // namespace

bool IsStandardOutputPath(const std::string& text) {
  if (text.empty() || text == "-") return false;
  const std::u16string path = CommandLinePath(text);
  return path == u"/dev/stdout" || path == u"/dev/fd/1" || path == u"/proc/self/fd/1";
}

std::u16string ListArgumentPath(const std::string& text) {
  return text == "-" ? std::u16string(kStandardInputPath) : CommandLinePath(text);
}

std::u16string CommandLinePath(const std::string& path) {
  if (path.empty()) return std::u16string();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = path;
  return PathToUtf16(absolute.lexically_normal());
}

int ChoiceIndex(const std::vector<std::string>& words, std::string word) {
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = std::find(words.begin(), words.end(), word);
  return it == words.end() ? -1 : static_cast<int>(it - words.begin());
}

std::vector<std::unique_ptr<ActionCommand>> AddActionCommands(CLI::App& app,
                                                              const ActionRegistry& actions) {
  std::vector<std::unique_ptr<ActionCommand>> all;
  for (const ActionRow& row : actions.rows()) {
    if (!row.cli_name.empty()) DeclareActionCommand(app, all, row);
  }
  return all;
}

int RunActionCommand(ActionCommand& action, SettingsStore& saved_settings,
                     const ActionRegistry& actions) {
  if (action.writes_one_result && action.in_place == !action.destination.empty()) {
    std::fprintf(stderr, "plk-cli %s: give either -o DEST or --in-place\n",
                 action.command->get_name().c_str());
    return kExitUsage;
  }
  const char* name = action.command->get_name().c_str();
  if (StandardInputArguments(*action.command) > 1) {
    std::fprintf(stderr, "plk-cli %s: only one list can be read from standard input ('-')\n", name);
    return kExitUsage;
  }
  if (action.in_place && action.source == "-") {
    std::fprintf(stderr, "plk-cli %s: --in-place cannot replace standard input; give -o DEST\n",
                 name);
    return kExitUsage;
  }
  // Standard output named by a path is standard output: as a path the job
  // would try to replace a device node with its result.
  if (action.writes_one_result && IsStandardOutputPath(action.destination)) {
    action.destination = "-";
  }
  const bool to_stdout = action.writes_one_result && action.destination == "-";
  if (to_stdout && action.save) {
    // The stored destination would be a temporary file that is gone.
    std::fprintf(stderr, "plk-cli %s: --save cannot store -o - (standard output)\n", name);
    return kExitUsage;
  }
  JobRequest job_request;
  job_request.action = action.action;
  job_request.source = ListArgumentPath(action.source);
  job_request.options = DefaultOptionsOf(action.action, JobDefaults::kPage);
  job_request.intl_addresses = action.run.international;
  unsigned parts = kJobAction | kJobSource | kJobAnotherDest | kJobOptions | kJobIntlAddresses;
  // An action without one result (split writes a folder of files) stores
  // AnotherDest 0: no single result replaces the source.
  job_request.another_dest = action.writes_one_result && !action.in_place;
  // The action's own options come before the run's: a subcommand's fill may
  // also set how the run reports.
  action.saved_settings = &saved_settings;
  if (action.fill) {
    std::string error;
    if (!action.fill(job_request, error)) {
      std::fprintf(stderr, "plk-cli %s: %s\n", name, error.c_str());
      return kExitUsage;
    }
  }
  JobRunOptions run_options = action.run;
  if (action.source == "-") run_options.source_label = u"-";
  if (to_stdout) {
    // The job writes its result to a private temporary file; the runner
    // copies it to standard output once the job is complete.
    run_options.result_file = MakeStandardOutputFile();
    if (run_options.result_file.empty()) {
      std::fprintf(stderr, "plk-cli %s: cannot create a temporary file for the result\n", name);
      return kExitAborted;
    }
    run_options.destination_label = u"-";
    job_request.destination = PathToUtf16(run_options.result_file);
    parts |= kJobDestination;
  } else if (job_request.another_dest) {
    job_request.destination = CommandLinePath(action.destination);
    parts |= kJobDestination;
  }
  if (action.save) {
    MemorySettingsStore job;
    WriteJobRequest(job_request, job, parts);
    for (const auto& [key, value] : job.ReadAll()) {
      if (!saved_settings.Write(key.first, key.second, value)) {
        std::fprintf(stderr, "plk-cli: cannot write the settings\n");
        return kExitAborted;
      }
    }
  }
  // The job is this command's alone: the stored job values play no part. Only
  // the program's code page comes from the settings.
  return RunJob(std::move(job_request), ProgramCodec(AppSettings(&saved_settings)), run_options,
                actions);
}

}  // namespace plk
