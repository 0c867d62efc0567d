// The system's reason at the end of a failure message's first line.
#include "app/system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace plk {
namespace {

// The reason goes in before the first line break, or at the very end when there is none, so a
// second line keeps its place. Error 0 adds nothing, not even the colon. The percent signs in
// '/100% %s' must come through unchanged.
TEST(SystemReason, EndsTheFirstLineOfTheMessage) {
  struct Case {
    std::u16string message;
    int error;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"Unable to open source file '/a b.txt'", ENOENT,
       u"Unable to open source file '/a b.txt': No such file or directory"},
      {u"Unable to move temporary file to '/x'\r\nSaved results are leave in temporary file",
       EACCES,
       u"Unable to move temporary file to '/x': Permission denied\r\nSaved results are leave in "
       u"temporary file"},
      {u"Unable to write to file '/100% %s'", ENOSPC,
       u"Unable to write to file '/100% %s': No space left on device"},
      {u"Unable to create temporary file ''", 0, u"Unable to create temporary file ''"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithSystemReason(c.message, c.error), c.expected);
  // A number no system error uses must still give some text.
  EXPECT_FALSE(SystemReason(123456).empty());
}

}  // namespace
}  // namespace plk
