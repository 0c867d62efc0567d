// A result file that cannot be written to the end (a full disk) in each
// action that writes one: the job fails, says why, keeps the destination as
// it was, leaves no temporary file, and never reports the lines as saved.
#include <gtest/gtest.h>

#include <string>

#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

class FailedWriteTest : public testing::ActionFixture {};

TEST_F(FailedWriteTest, NoActionReportsAResultItCouldNotWrite) {
  const struct {
    const char* action;
    int op_type;
  } cases[] = {{"dedupe", 0}, {"concat", 2},  {"exclude", 3}, {"rich", 4},
               {"poor", 5},   {"correct", 6}, {"filter", 7},  {"sort", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    UseSource("c@example.org\r\na@example.org\r\nb@example.org\r\n");
    const std::u16string other = File("other.txt", "John <a@example.org>\r\nx@example.org\r\n");
    settings_.SetString("Exclude", other);
    settings_.SetString("Donor", other);
    settings_.SetString("FileAdd", other);
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    testing::FaultyFileSystem fs;
    fs.write_budget = 5;  // a full disk after 5 bytes
    fs_ = &fs;

    EXPECT_FALSE(Run(c.op_type));
    fs_ = nullptr;
    EXPECT_TRUE(reporter_.LogContains("Unable to write to file '"));
    EXPECT_FALSE(reporter_.LogContains("saved successfully"));
    EXPECT_EQ(Read("out.txt"), "old\r\n");
    EXPECT_EQ(TempFilesLeft(), 0u);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  }
}

}  // namespace
}  // namespace plk
