// A fixture for end-to-end runs of the real plk-cli: each test gets a scratch
// folder that serves as its settings folder (XDG_CONFIG_HOME), data folder
// (XDG_DATA_HOME), cache folder (XDG_CACHE_HOME) and temporary folder
// (TMPDIR, the subfolder "tmp"), with a UTF-8 locale.
#ifndef PLK_TESTS_TEST_SUPPORT_CLI_FIXTURE_H_
#define PLK_TESTS_TEST_SUPPORT_CLI_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace plk::testing {

class CliFixture : public ::testing::Test {
 protected:
  CliFixture() { std::filesystem::create_directories(dir_ / "tmp"); }

  ProgramResult Run(const std::vector<std::string>& args) {
    return RunProgram(PLK_CLI_PATH, args, Environment());
  }
  // Run with `input` on standard input, through a pipe.
  ProgramResult RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    return RunProgram(PLK_CLI_PATH, args, Environment(), input);
  }
  std::map<std::string, std::string> Environment() const {
    return {{"XDG_CONFIG_HOME", (dir_ / "config").string()},
            {"XDG_DATA_HOME", (dir_ / "data").string()},
            {"XDG_CACHE_HOME", (dir_ / "cache").string()},
            {"TMPDIR", (dir_ / "tmp").string()},
            {"LC_ALL", "C.UTF-8"}};
  }
  std::filesystem::path SettingsFile() const {
    return dir_ / "config" / "Quillfen" / "Postlark.toml";
  }

  TempDir dir_;
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_CLI_FIXTURE_H_
