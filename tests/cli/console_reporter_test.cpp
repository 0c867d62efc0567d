#include "cli/console_reporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/text.h"

namespace plk {
namespace {

TEST(ConsoleReporterTest, QuietAbortedRunShowsItsLastMessages) {
  // A job may send a message for every line (split, at every change of
  // file): a quiet run keeps only the last ones for an abort.
  const std::size_t sent = ConsoleReporter::kMaxKeptMessages + 5;
  ConsoleReporter reporter(/*quiet=*/true, /*interactive=*/false);
  for (std::size_t i = 0; i < sent; ++i) {
    reporter.OnJobLog(U16("message " + std::to_string(i)), false);
  }
  reporter.OnJobLog(u"a detail line", true);
  reporter.OnJobStatus(u"Operation aborted!");
  ::testing::internal::CaptureStderr();
  reporter.Conclude(false);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(shown.starts_with("(5 earlier messages not shown)\nmessage 5\nmessage 6\n")) << shown;
  EXPECT_TRUE(shown.ends_with("message " + std::to_string(sent - 1) + "\nOperation aborted!\n"));
  EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\n')),
            ConsoleReporter::kMaxKeptMessages + 2);

  // A short run shows everything, as before; a run that succeeded nothing.
  ConsoleReporter few(true, false);
  few.OnJobLog(u"Unable to open source file 'x'", false);
  few.OnJobStatus(u"Operation aborted!");
  ::testing::internal::CaptureStderr();
  few.Conclude(false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Unable to open source file 'x'\nOperation aborted!\n");
  ::testing::internal::CaptureStderr();
  few.Conclude(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace plk
