// Every action that writes over a list checks, before the commit, that the
// lists it read are still the files it read. A list changed during the run
// (a line appended, the file rewritten) is never replaced by a result made
// from its old bytes; the result is kept for the user under a name of its
// own, and the job ends aborted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "test_support/action_fixture.h"

namespace plk {
namespace {

constexpr int kExclude = 3;
constexpr int kConcatenate = 2;
constexpr int kPoor = 5;
constexpr int kCorrect = 6;
constexpr int kFilter = 7;

constexpr std::string_view kSource = "Ann <a@example.org>\r\nb@example.org\r\nc@example.org\r\n";
constexpr std::string_view kLate = "late@example.org\r\n";

class ChangedListTest : public testing::ActionFixture {
 protected:
  ChangedListTest() { settings_.SetInt("EnableLog", 1); }
};

TEST_F(ChangedListTest, ChangedListIsNeverReplacedAndTheResultIsKeptAside) {
  struct Case {
    const char* name;
    int op_type;
    std::function<void(AppSettings&)> options;
    const char* changed;  // the list changed during the run
    const char* when;     // the log line at which it changes
  };
  const auto second = [this](AppSettings& s) {
    s.SetString("FileAdd", File("second.txt", "d@example.org\r\n"));
    s.SetInt("ConcatType", 0);
  };
  const Case cases[] = {
      {"regular-expression filter", kFilter,
       [](AppSettings& s) {
         s.SetInt("FirstLevel", 0);
         s.SetInt("DelInvalid", 0);
         s.SetInt("DelContain", 1);
         s.SetInt("Contain", 1);
         s.SetString("ContainS", u"^b@");
       },
       "source.txt", "Process time "},
      {"correct", kCorrect, [](AppSettings&) {}, "source.txt", "Process time "},
      {"make poor", kPoor, [](AppSettings&) {}, "source.txt", "Process time "},
      {"exclude, the source changed", kExclude,
       [this](AppSettings& s) { s.SetString("Exclude", File("exclude.txt", "b@example.org\n")); },
       "source.txt", "Process time "},
      {"exclude, the exclusion list changed", kExclude,
       [this](AppSettings& s) { s.SetString("Exclude", File("exclude.txt", "b@example.org\n")); },
       "exclude.txt", "Process time "},
      {"concatenate, the source changed", kConcatenate, second, "source.txt",
       "Processing the second file "},
      {"concatenate, the second list changed", kConcatenate, second, "second.txt",
       "Processing the second file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.SetString("Source", File("source.txt", kSource));
    settings_.SetInt("AnotherDest", 0);
    c.options(settings_);
    const std::string changed = c.changed;
    const std::string before = Read(changed);
    const std::string when = c.when;
    auto done = std::make_shared<bool>(false);
    hook_ = [this, changed, when, done](JobRun&, const testing::Report& report) {
      if (*done || report.kind != testing::ReportKind::kLog ||
          !Utf16ToUtf8(report.text).starts_with(when)) {
        return;
      }
      *done = true;
      std::ofstream(dir_ / changed, std::ios::binary | std::ios::app) << kLate;
    };

    EXPECT_FALSE(Run(c.op_type));
    hook_ = nullptr;
    ASSERT_TRUE(*done);
    EXPECT_TRUE(reporter_.LogContains("The file '" + (dir_ / changed).string() +
                                      "' was changed while it was being processed"))
        << ::testing::PrintToString(reporter_.Logs());
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file"));
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    // Nothing the other program wrote is lost.
    EXPECT_EQ(Read(changed), before + std::string(kLate));
    if (changed != "source.txt") {
      EXPECT_EQ(Read("source.txt"), kSource);
    }
    // The result is kept where the log says, under a name no clean-up takes.
    const std::filesystem::path kept = KeptResult();
    if (kept.empty()) {
      ADD_FAILURE() << "no kept result";
      for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp")) {
        std::filesystem::remove(entry.path());
      }
      continue;
    }
    EXPECT_FALSE(testing::ReadBytes(kept).empty());
    EXPECT_TRUE(reporter_.LogContains("The results are kept in the temporary file '" +
                                      kept.string() + "'"));
    std::filesystem::remove(kept);
  }
}

// A rewrite that keeps the list's size and puts its modification time back
// is still a change: the file's status-change time moved.
TEST_F(ChangedListTest, RewriteThatRestoresSizeAndTimeIsStillAChange) {
  constexpr int kDedupe = 0;
  const int op_types[] = {kDedupe, kFilter};
  for (const int op_type : op_types) {
    SCOPED_TRACE(op_type);
    settings_.SetString("Source", File("source.txt", kSource));
    settings_.SetInt("AnotherDest", 0);
    settings_.SetInt("FirstLevel", 0);
    settings_.SetInt("DelInvalid", 0);
    settings_.SetInt("DelContain", 1);
    settings_.SetInt("Contain", 1);
    settings_.SetString("ContainS", u"^b@");
    const std::filesystem::path source = dir_ / "source.txt";
    auto done = std::make_shared<bool>(false);
    hook_ = [source, done](JobRun&, const testing::Report& report) {
      if (*done || report.kind != testing::ReportKind::kLog ||
          !Utf16ToUtf8(report.text).starts_with("Process time ")) {
        return;
      }
      *done = true;
      const auto time = std::filesystem::last_write_time(source);
      std::string changed(kSource);
      changed[changed.find("c@")] = 'x';  // same size, another address
      std::ofstream(source, std::ios::binary | std::ios::trunc) << changed;
      std::filesystem::last_write_time(source, time);
    };
    EXPECT_FALSE(Run(op_type));
    hook_ = nullptr;
    ASSERT_TRUE(*done);
    EXPECT_TRUE(reporter_.LogContains("The file '" + source.string() +
                                      "' was changed while it was being processed"))
        << ::testing::PrintToString(reporter_.Logs());
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_NE(Read("source.txt"), kSource);  // the other program's bytes stay
    const std::filesystem::path kept = KeptResult();
    if (!kept.empty()) std::filesystem::remove(kept);
  }
}

}  // namespace
}  // namespace plk
