/*
 * Declares the command line, parses it and hands control to the one subcommand that was named.
 * CliMain wraps RunCli to turn exhausted memory into a message and an exit status. RunCli deals
 * with the clean-up flag before it builds the parser, and with the completion request after all
 * subcommands are declared but before parsing. The settings store for the subcommands is made once
 * parsing has succeeded. A single action and `run` both end in a job, while the `settings`
 * subcommands read or change the store and return.
 */
#include "cli/cli_main.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "app/command_line.h"
#include "app/file_settings_store.h"
#include "app/string_table.h"
#include "app/text.h"
#include "cli/action_commands.h"
#include "cli/job_runner.h"
#include "cli/setting_assignment.h"
#include "cli/shell_completion.h"
#include "engine/folders.h"

namespace plk {
namespace {

std::string KeyName(const SettingKey& key) {
  // A key without a section prints as the bare name, so the output has the Name or Section.Name
  // form that `settings set` and `unset` take.
  return key.first.empty() ? key.second : key.first + "." + key.second;
}

int ShowSettings(const FileSettingsStore& store) {
  // The leading # sets the store's path apart from the NAME = VALUE lines.
  std::printf("# %s\n", store.path().c_str());
  for (const auto& [key, value] : store.ReadAll()) {
    std::printf("%s = %s\n", KeyName(key).c_str(), DescribeSettingValue(value).c_str());
  }
  return kExitComplete;
}

constexpr int kNotEnoughMemoryToStart = 631;

// Memory ran out outside a job (a job reports it itself): while the command
// line was read, or the program set up. What that had allocated is given
// back by now; should the message itself find no memory, a plain one is said.
void SayNotEnoughMemory() {
  try {
    std::fprintf(stderr, "plk-cli: %s\n", Utf16ToUtf8(LoadText(kNotEnoughMemoryToStart)).c_str());
  } catch (const std::bad_alloc&) {
    // A literal needs no string to be built, unlike the message above, which is loaded and
    // converted first.
    std::fputs("plk-cli: not enough memory\n", stderr);
  }
}

// Declared ahead so that CliMain can call it; the second unnamed namespace below is the same one,
// so this is the function defined there.
int RunCli(int argc, char** argv, const ActionRegistry& registry);

}  // namespace

int CliMain(int argc, char** argv, const ActionRegistry& registry) {
  try {
    return RunCli(argc, argv, registry);
  } catch (const std::bad_alloc&) {
    SayNotEnoughMemory();
    return kExitAborted;
  }
}

namespace {

int RunCli(int argc, char** argv, const ActionRegistry& registry) {
  // Looked for ahead of the parser, which has no such option declared and also demands a
  // subcommand: `plk-cli --CleanUp` alone would end as a usage error there.
  if (HasCleanUpFlag(argc, argv)) {
    FileSettingsStore store;
    if (!store.DeleteAll()) {
      std::fprintf(stderr, "plk-cli: cannot delete '%s'\n", store.path().c_str());
      return kExitAborted;
    }
    return kExitComplete;
  }

  CLI::App app{"Postlark: cleans and reshapes e-mail mailing lists.", "plk-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", fmt::format("plk-cli (Postlark) {}.{}.{}", PLK_VERSION_MAJOR,
                                                PLK_VERSION_MINOR, PLK_VERSION_BUILD));
  app.footer(
      "The flag --CleanUp (also -cleanup or /CleanUp, in any letter case) deletes the "
      "settings file with all its sections and ends.\n"
      "Exit status: 0 Complete!, 1 Operation aborted!, 2 usage error.\n"
      "A list argument given as - is read from standard input, and -o - writes the result to "
      "standard output (the messages then go to standard error); no job value is read from "
      "the environment.\n"
      "Example: zcat list.gz | plk-cli dedupe - -o - | gzip > clean.gz");

  // run: the job the settings store describes.
  CLI::App* run =
      app.add_subcommand("run", "Run the job described by the settings store, as the wizard would");
  // The parser keeps references to this and the other option variables and fills them in
  // app.parse(), so they must stay in scope until then.
  std::vector<std::string> overrides;
  run->add_option("--set", overrides,
                  "Override a setting for this run only: NAME=VALUE (an integer when VALUE is "
                  "a decimal number, else a string; NAME=str:VALUE forces a string)")
      ->type_name("NAME=VALUE");
  JobRunOptions run_options;
  AddJobRunOptions(run, run_options);
  run->footer("Example: plk-cli run --set OpType=1 --set Source=list.txt");

  // settings: show and edit the store.
  CLI::App* settings = app.add_subcommand("settings", "Show or edit the settings store");
  settings->require_subcommand(1);
  settings->footer("Example: plk-cli settings set SortType 1");
  CLI::App* show = settings->add_subcommand("show", "Print every stored value with its type");
  CLI::App* set = settings->add_subcommand("set", "Store a value");
  std::string set_name, set_value;
  set->add_option("NAME", set_name, "Name, or Section.Name")->required();
  set->add_option("VALUE", set_value,
                  "Value: an integer when decimal, else a string; str:VALUE forces a string")
      ->required();
  CLI::App* unset = settings->add_subcommand("unset", "Remove a value");
  std::string unset_name;
  unset->add_option("NAME", unset_name, "Name, or Section.Name")->required();

  // The parsed values land in these objects, so they must live until the chosen action has run.
  // They are declared before the completion script is made, because the script is built from
  // `app`.
  std::vector<std::unique_ptr<ActionCommand>> actions = AddActionCommands(app, registry);

  // The build makes the shell completion scripts with this; it is no option
  // a user needs, so the help does not show it.
  if (argc == 3 && std::string(argv[1]) == "--completion-script") {
    const auto script = ShellCompletionScript(app, argv[2]);
    if (!script) {
      std::fprintf(stderr, "plk-cli: no completion for the shell '%s'\n", argv[2]);
      return kExitUsage;
    }
    std::fputs(script->c_str(), stdout);
    // Output may sit in the buffer until the flush, so a full disk can show up only here; checking
    // both keeps a cut-off script from counting as complete.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitComplete : kExitAborted;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit() prints the help, the version or the error, and returns 0 for the first two. The
    // parser's other codes are folded into the one usage status that the help text promises.
    const int code = app.exit(e);
    return code == 0 ? kExitComplete : kExitUsage;
  }

  FileSettingsStore file_store;
  for (auto& action : actions) {
    // At most one action matches, since the parser accepts exactly one subcommand.
    if (action->command->parsed()) {
      InstallDefaultDomainLists();
      return RunActionCommand(*action, file_store, registry);
    }
  }
  if (run->parsed()) {
    InstallDefaultDomainLists();
    // The overrides go into a copy in memory, so `--set Source=list.txt` affects this job and
    // leaves the settings file as it was.
    MemorySettingsStore app_settings(file_store.ReadAll());
    for (const std::string& text : overrides) {
      std::string error;
      auto assignment = ParseSettingAssignment(text, error);
      // One bad assignment ends the command before the job starts, even when earlier ones were
      // accepted.
      if (!assignment) {
        std::fprintf(stderr, "plk-cli run: --set: %s\n", error.c_str());
        return kExitUsage;
      }
      app_settings.Write(assignment->section, assignment->name, assignment->value);
    }
    return RunJob(app_settings, run_options, registry);
  }
  if (show->parsed()) return ShowSettings(file_store);
  // Both subcommands share the name check before and the failure report after; just the store
  // operation differs.
  if (set->parsed() || unset->parsed()) {
    std::string section, name, error;
    const std::string& full = set->parsed() ? set_name : unset_name;
    if (!ParseSettingName(full, section, name)) {
      std::fprintf(stderr, "plk-cli settings: bad name '%s'\n", full.c_str());
      return kExitUsage;
    }
    bool ok;
    if (set->parsed()) {
      // The value is parsed before the store is touched, so a bad one leaves the old value in
      // place.
      auto value = ParseSettingValue(set_value, error);
      if (!value) {
        std::fprintf(stderr, "plk-cli settings set: %s\n", error.c_str());
        return kExitUsage;
      }
      ok = file_store.Write(section, name, *value);
    } else {
      ok = file_store.Remove(section, name);
    }
    if (!ok) {
      std::fprintf(stderr, "plk-cli settings: cannot write '%s'\n", file_store.path().c_str());
      return kExitAborted;
    }
    return kExitComplete;
  }
  // Each subcommand declared above has its own return, so this serves one that is added without a
  // branch here.
  return kExitUsage;
}

}  // namespace
}  // namespace plk
