// The manual page of the wizard plk, made at build time with help2man from
// its --help and --version, tells its options, its version and its files.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_support/temp_dir.h"

namespace plk {
namespace {

#ifdef PLK_WIZARD_MAN_PAGE
TEST(WizardManualPage, OptionsVersionAndFiles) {
  std::string page = testing::ReadBytes(PLK_WIZARD_MAN_PAGE);
  ASSERT_FALSE(page.empty());
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");  // roff's minus sign
  for (const char* text : {"--help", "--version", "--CleanUp", "4.4.426", ".SH FILES",
                           "plk-tmp-PID-XXXXXXXX", "plk-cli"}) {
    EXPECT_NE(page.find(text), std::string::npos) << text;
  }
}
#endif

}  // namespace
}  // namespace plk
