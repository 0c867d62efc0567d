// The manual page of the wizard plk, written in the tree, documents only
// options the program accepts, and every spelling it shows is accepted.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/command_line.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

TEST(WizardManualPage, OptionsOnThePageAreAccepted) {
  std::string page = testing::ReadBytes(PLK_WIZARD_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  // Every bold word that begins like an option, in the whole page.
  const std::regex option(R"(\\fB([-/][^\\ ]+)\\fR|^\.B ([-/]\S+)$)", std::regex::multiline);
  int shown = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), option);
       it != std::sregex_iterator(); ++it) {
    const std::string flag = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    EXPECT_TRUE(IsCleanUpFlag(flag)) << flag;
    ++shown;
  }
  EXPECT_GE(shown, 4);  // --cleanup and its three other spellings
  EXPECT_NE(page.find("@PROJECT_VERSION@"), std::string::npos);  // filled in at build time
}

}  // namespace
}  // namespace plk
