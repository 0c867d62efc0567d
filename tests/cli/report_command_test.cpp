// End-to-end tests of plk-cli report: the real program with its own settings
// and data folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support/cli_fixture.h"
#include "test_support/json_value.h"

namespace plk {
namespace {

using testing::JsonValue;
using testing::ProgramResult;
using testing::ReadBytes;

// Six lines whose figures can be counted by hand: the first four hold an address, the third
// repeats the first in other letter case, the fifth is empty and the last has no address. The
// totals expected in the tests below (6 lines, 4 valid, 1 duplicate, 1 role line) have to be
// recounted if a line changes.
constexpr char kList[] =
    "a@example.com\n"
    "Spam Lover <spam@example.com>\n"
    "A@Example.com\n"
    "info@shop.de\n"
    "\n"
    "no address\n";

// GoogleTest builds a new fixture object for each test, so the constructor writes list.txt before
// each test body starts. The base class is constructed first, which is why dir_ can already be
// used there.
class ReportCommandTest : public testing::CliFixture {
 protected:
  ReportCommandTest() { testing::WriteBytes(dir_ / "list.txt", kList); }
  std::string List() const { return (dir_ / "list.txt").string(); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The JSON report of list.txt, written with -o.
  std::optional<JsonValue> JsonReport(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"report", List(), "--format",
                                     "json",   "-o",   Path("report.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProgramResult r = Run(args);
    // A fatal ASSERT_ compiles only in a function that returns void, so this helper records the
    // failure and goes on. Callers check the returned optional with ASSERT_TRUE before they read
    // it.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return testing::ParseJson(ReadBytes(dir_ / "report.json"));
  }
};

TEST_F(ReportCommandTest, TextReportOnStandardOutputAndTheListUntouched) {
  const ProgramResult r = Run({"report", List()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The heading has to be the very first output and repeat the path exactly as it was passed in.
  EXPECT_TRUE(r.out.starts_with("Report on '" + List() + "'\n")) << r.out;
  EXPECT_NE(r.out.find("Duplicate lines"), std::string::npos);
  // The job's messages go to standard error, away from the report.
  EXPECT_EQ(r.out.find("Complete!"), std::string::npos);
  EXPECT_NE(r.err.find("Complete!"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "list.txt"), kList);
}

TEST_F(ReportCommandTest, FormatsToAFileWithTheSummaryOnStandardOutput) {
  // The loop variable is a std::string, so the comparisons below look at characters and not at
  // pointers. "TEXT" falls to the last branch and shows that format names are accepted in capitals
  // too.
  for (const std::string format : {"json", "csv", "html", "TEXT"}) {
    const ProgramResult r =
        Run({"report", List(), "--format", format, "-o", Path("report.out"), "--summary", "json"});
    ASSERT_EQ(r.exit_code, 0) << format << r.out << r.err;
    // Each pass writes to the same report.out, so a report left over from the format before would
    // fail the check on how this one begins.
    const std::string report = ReadBytes(dir_ / "report.out");
    if (format == "json") {
      EXPECT_TRUE(testing::ParseJson(report)) << report;
    } else if (format == "csv") {
      EXPECT_TRUE(report.starts_with("section,name,lines,share\r\n"));
    } else if (format == "html") {
      EXPECT_TRUE(report.starts_with("<!DOCTYPE html>"));
    } else {
      EXPECT_TRUE(report.starts_with("Report on"));
    }
    // The summary is the last line of standard output.
    const std::size_t last = r.out.rfind('{');
    ASSERT_NE(last, std::string::npos) << r.out;
    const std::optional<JsonValue> summary = testing::ParseJson(r.out.substr(last));
    ASSERT_TRUE(summary) << r.out;
    EXPECT_EQ(summary->Field("lines_read")->number, 6);
    EXPECT_EQ(summary->Field("exit_code")->number, 0);
  }
}

TEST_F(ReportCommandTest, FiguresAndTheStoredFilter) {
  std::optional<JsonValue> json = JsonReport();
  ASSERT_TRUE(json);
  EXPECT_EQ(json->Field("lines")->Field("total")->number, 6);
  EXPECT_EQ(json->Field("lines")->Field("valid")->number, 4);
  EXPECT_EQ(json->Field("duplicates")->Field("lines")->number, 1);
  EXPECT_EQ(json->Field("roles")->Field("lines")->number, 1);
  // Null, not 0, as long as no filter is stored. This check has to come before the --save run
  // below, which changes the settings for the rest of the test.
  EXPECT_TRUE(json->Field("actions")->Field("filter_would_drop")->is_null());

  // A filter stored by an earlier run is what the report's dry run uses.
  const ProgramResult saved =
      Run({"filter", List(), "--contain", "spam", "-o", Path("kept.txt"), "--save"});
  ASSERT_EQ(saved.exit_code, 0) << saved.out << saved.err;
  json = JsonReport();
  ASSERT_TRUE(json);
  // The "Spam Lover" line contains the word, and the empty line and "no address" are invalid: 1 +
  // 2 = 3. The report gets no filter option itself, so the number can only come from the stored
  // settings.
  EXPECT_EQ(json->Field("actions")->Field("filter_would_drop")->number, 3);
}

TEST_F(ReportCommandTest, StandardInputIsNamedAsGiven) {
  const ProgramResult r = RunWithInput({"report", "-", "--format", "json"}, kList);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Without -o the report itself goes to standard output, so the whole of it must parse as JSON.
  const std::optional<JsonValue> json = testing::ParseJson(r.out);
  ASSERT_TRUE(json) << r.out;
  EXPECT_EQ(json->Field("list")->text, "-");
  EXPECT_EQ(json->Field("lines")->Field("total")->number, 6);
  EXPECT_EQ(json->Field("duplicates")->Field("lines")->number, 1);
}

TEST_F(ReportCommandTest, RefusesToWriteTheReportOverTheList) {
  // "./list.txt" differs from List() as text but names the same file once dir_ is the working
  // folder, so comparing the two strings would not be enough to refuse it.
  for (const std::string& output : std::vector<std::string>{List(), "./list.txt"}) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The program started by Run inherits the working folder, so it is changed before the call. It
    // belongs to the whole test process and is therefore put back before anything is checked.
    std::filesystem::current_path(dir_.path());
    const ProgramResult r = Run({"report", List(), "-o", output});
    std::filesystem::current_path(cwd);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("is the list itself"), std::string::npos) << r.err;
    // The refusal has to come before the output is opened, since opening the list for writing
    // would already have emptied it.
    EXPECT_EQ(ReadBytes(dir_ / "list.txt"), kList);
  }
}

TEST_F(ReportCommandTest, AReportThatCannotBeWrittenFailsTheRun) {
  const ProgramResult r = Run({"report", List(), "-o", Path("missing/report.txt")});
  // Exit code 1 stands for a run that failed, as against 2 for the refused arguments in the test
  // above.
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("cannot write the report"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(ReportCommandTest, AnOldReportIsReplacedWhole) {
  testing::WriteBytes(dir_ / "report.json", "old");
  ASSERT_TRUE(JsonReport());
  EXPECT_NE(ReadBytes(dir_ / "report.json"), "old");
  // No temporary file is left beside it.
  std::size_t files = 0;
  // The iterator does not enter subfolders and only regular files are counted, so folders beside
  // the list do not matter. A leftover temporary file would make the count 4.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 3u);  // list.txt, its cache, report.json
}

// The HTML page as a browser shows it: Chromium, without a display, renders
// it to a picture. Skipped where Chromium is not installed.
TEST_F(ReportCommandTest, ABrowserRendersTheHtmlReport) {
  const std::filesystem::path chromium = "/usr/bin/chromium";
  // GTEST_SKIP returns from the test body, so nothing below runs without the browser.
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "chromium is not installed";
  const ProgramResult r = Run({"report", List(), "--format", "html", "-o", Path("report.html")});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::filesystem::path picture = dir_ / "report.png";
  const ProgramResult shot =
      testing::RunProgram(chromium.string(),
                          {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--user-data-dir=" + Path("profile"), "--window-size=900,1400",
                           "--screenshot=" + picture.string(), "file://" + Path("report.html")},
                          {{"HOME", dir_.path().string()}});
  // The profile folder and HOME given to the browser both lie in the test's folder, which keeps
  // the run apart from the user's own profile.
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  ASSERT_TRUE(std::filesystem::exists(picture)) << shot.err;
  const std::string png = ReadBytes(picture);
  // The hex escape ends after 89 because P is not a hex digit, so these are the first four bytes
  // of the PNG signature.
  EXPECT_TRUE(png.starts_with("\x89PNG"));
  // A blank page compresses to almost nothing; the tables and charts do not.
  EXPECT_GT(png.size(), 20000u);
}

}  // namespace
}  // namespace plk
