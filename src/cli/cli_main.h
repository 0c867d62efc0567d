// The command-line program plk-cli: runs the job described by the settings
// store, runs single actions given on the command line, and shows or edits the
// settings store. See `plk-cli --help`.
//
// CliMain returns the process exit status (job_runner.h). Memory running out
// outside a job (a job reports it itself) ends it with a message on standard
// error and status 1; no exception leaves it for want of memory.
#ifndef PLK_CLI_CLI_MAIN_H_
#define PLK_CLI_CLI_MAIN_H_

namespace plk {

class ActionRegistry;

// Runs plk-cli with `actions` (one subcommand per row that has a command-line
// name; the program's main gives StandardActions()); returns the exit status.
int CliMain(int argc, char** argv, const ActionRegistry& actions);

}  // namespace plk

#endif  // PLK_CLI_CLI_MAIN_H_
