// plk-cli: a thin entry point over the command-line library.
#include <clocale>
#include <csignal>

#include "actions/action_table.h"
#include "cli/cli_main.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A closed output pipe must not kill a job halfway through: writes to it
  // simply fail.
  std::signal(SIGPIPE, SIG_IGN);
  return plk::CliMain(argc, argv, plk::StandardActions());
}
