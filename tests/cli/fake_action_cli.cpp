// plk-cli with one more action than the program has: a test build that adds
// a row to the action registry and nothing else (test_support/fake_action.h).
#include <clocale>

#include "actions/action_table.h"
#include "cli/cli_main.h"
#include "test_support/fake_action.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return plk::CliMain(argc, argv, plk::testing::WithFakeAction(plk::StandardActions()));
}
