/*
 * Checks which spellings count as the clean-up flag and that a whole argument list is searched for
 * it.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace plk {
namespace {

TEST(CleanUpFlag, AnySpellingOfTheFlag) {
  struct Case {
    const char* argument;
    bool is_flag;
  } cases[] = {
      {"/CleanUp", true}, {"-cleanup", true}, {"--CleanUp", true},
      {"-CLEANUP", true}, {"CleanUp", false}, {"/CleanUps", false},
      {"-clean", false},  {"", false},        {"/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCleanUpFlag(c.argument), c.is_flag) << c.argument;
  const char* argv[] = {"plk-cli", "run", "/cleanup"};
  EXPECT_TRUE(HasCleanUpFlag(3, argv));
  // With a count of 2 the flag at index 2 lies past the end and must not be seen.
  EXPECT_FALSE(HasCleanUpFlag(2, argv));
}

}  // namespace
}  // namespace plk
