// plk-cli: a thin entry point over the command-line library.
#include <clocale>

#include "cli/cli_main.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return plk::CliMain(argc, argv);
}
