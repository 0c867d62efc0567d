/*
 * Runs the concatenate action on small pairs of lists and compares the bytes of the result, the
 * messages and the temporary files left behind. A test puts both lists and the mode into
 * settings_, may set hook_ to stop the job or fs_ to make a write fail, and then calls Run; the
 * reporter and the files are read afterwards. Settings, hook and file system therefore have to be
 * in place before Run.
 */
#include "actions/concatenate_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/text.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

constexpr int kConcatenate = 2;

class ConcatenateListsTest : public ActionFixture {
 protected:
  // Detailed logging is on from the start because the second file's skipped lines reach the
  // reporter only with it.
  ConcatenateListsTest() { settings_.SetInt("EnableLog", 1); }
  // Writes both lists anew and points the settings at them. A change of destination has to come
  // after this call: one test below turns AnotherDest off, calls this again and then expects its
  // result in the named destination.
  void UseLists(std::string_view source, std::string_view second, int concat_type) {
    UseSource(source);
    settings_.SetString("FileAdd", File("second.txt", second));
    settings_.SetInt("ConcatType", concat_type);
  }
  // Compares whole messages, so "3 line(s) processed" is not satisfied by "13 line(s) processed".
  bool HasLog(const std::string& text) const {
    const auto logs = reporter_.Logs();
    return std::find(logs.begin(), logs.end(), text) != logs.end();
  }
};

TEST_F(ConcatenateListsTest, ModesChooseTheLinesCopiedAsRead) {
  // Source and second file hold the same lines; each is copied exactly as
  // read (blanks, text around addresses, bytes no code page knows), with
  // CR LF as line end.
  const std::string lines =
      "a@example.org\r\n"  // 13
      "\r\n"               // empty
      "   \r\n"            // blanks only
      "12345\n"            // exactly 5, LF only
      "123456\r\n"         // exactly 6
      "  John <b@x.org> junk \xFF\r\n"
      "last without line end";
  // The last line has to gain a line end, or the first line of the second file would run into it.
  const std::string all =
      "a@example.org\r\n\r\n   \r\n12345\r\n123456\r\n"
      "  John <b@x.org> junk \xFF\r\nlast without line end\r\n";
  // Only the line of length zero goes; three blanks count as content in this mode.
  const std::string non_empty =
      "a@example.org\r\n   \r\n12345\r\n123456\r\n"
      "  John <b@x.org> junk \xFF\r\nlast without line end\r\n";
  // The limit lies between five and six characters: "12345" and the three blanks go, "123456"
  // stays.
  const std::string six =
      "a@example.org\r\n123456\r\n"
      "  John <b@x.org> junk \xFF\r\nlast without line end\r\n";
  // The types 3 and -1 are no known mode: they copy nothing, yet the run succeeds and writes an
  // empty result.
  const struct {
    int type;
    std::string each;
    int skipped_each;
  } cases[] = {{0, all, 0}, {1, non_empty, 1}, {2, six, 3}, {3, "", 7}, {-1, "", 7}};
  for (const auto& c : cases) {
    UseLists(lines, lines, c.type);
    EXPECT_TRUE(Run(kConcatenate)) << c.type;
    EXPECT_EQ(Read("out.txt"), c.each + c.each) << c.type;
    EXPECT_EQ(Read("source.txt"), lines) << c.type;
    // Seven lines per list, two lists: type 2 skips 3 in each, so 2 * (7 - 3) = 8 are copied and 6
    // skipped.
    const int copied = 2 * (7 - c.skipped_each);
    // The summary has two wordings, and the one without a skipped count is used only when no line
    // was left out.
    if (c.skipped_each == 0) {
      EXPECT_TRUE(HasLog(std::to_string(copied) + " lines are saved successfully")) << c.type;
    } else {
      EXPECT_TRUE(HasLog(std::to_string(copied) + " line(s) saved successfully, " +
                         std::to_string(2 * c.skipped_each) +
                         " line(s) skipped regarding the settings"))
          << c.type;
    }
    EXPECT_EQ(TempFilesLeft(), 0u) << c.type;
  }
}

TEST_F(ConcatenateListsTest, TenAndFiveLinesWithTwoEmpty) {
  std::string source;
  for (int i = 0; i < 10; ++i) source += "user" + std::to_string(i) + "@example.org\r\n";
  UseLists(source, "x@example.org\r\n\r\ny@example.org\r\n\r\nz@example.org\r\n", 1);
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_EQ(Read("out.txt"), source + "x@example.org\r\ny@example.org\r\nz@example.org\r\n");
  const std::string second = (dir_ / "second.txt").string();
  // The messages in their order, between the others.
  std::vector<std::string> expected = {
      "10 line(s) processed\r\n",
      "Processing the second file '" + second + "'",
      "5 line(s) processed\r\n",
      "13 line(s) saved successfully, 2 line(s) skipped regarding the settings",
      "Moving temporary file to '" + (dir_ / "out.txt").string() + "'",
  };
  std::vector<std::string> logs = reporter_.Logs();
  // Walks the log once and moves on only when the next expected message turns up. Other messages
  // may stand between them, but one that is absent or out of order leaves `at` short of the end.
  std::size_t at = 0;
  for (const std::string& log : logs) {
    if (at < expected.size() && log == expected[at]) ++at;
  }
  EXPECT_EQ(at, expected.size()) << ::testing::PrintToString(logs);
  // Each of the two files gets its own time message.
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& l) { return l.starts_with("Process time "); }),
            2);
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
}

// Line numbers start again at 1 in the second file, so its empty lines are 1 and 3 although three
// source lines came before.
TEST_F(ConcatenateListsTest, SkippedSourceLinesInTheLogSecondFileLinesAsDetails) {
  UseLists("a@example.org\r\n\r\nb@example.org\r\n", "\r\nc@example.org\r\n\r\n", 1);
  EXPECT_TRUE(Run(kConcatenate));
  const auto logs = reporter_.Logs();
  EXPECT_TRUE(HasLog("INV: Line#2: "));
  EXPECT_EQ(reporter_.Details(), (std::vector<std::string>{"INV: Line#1: ", "INV: Line#3: "}));
  // A single INV among the plain messages shows that the second file's two were not sent there as
  // well.
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& l) { return l.starts_with("INV:"); }),
            1);

  // Without detailed logging the second file's skipped lines go nowhere;
  // the source's still show.
  settings_.SetInt("EnableLog", 0);
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_TRUE(reporter_.Details().empty());
  EXPECT_TRUE(HasLog("INV: Line#2: "));
}

// A second file that cannot be used is no failure: the run completes, and the mode still applies
// to the source, whose empty line is dropped.
TEST_F(ConcatenateListsTest, MissingOrEmptySecondFileGivesTheSourceAlone) {
  const std::string source = "a@example.org\r\n\r\nb@example.org\r\n";
  const std::string expected = "a@example.org\r\nb@example.org\r\n";
  UseSource(testing::CrLfLines(source));
  settings_.SetInt("ConcatType", 1);
  settings_.SetString("FileAdd", dir_.U16Path("missing.txt"));
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_TRUE(HasLog("Unable to open second file '" + (dir_ / "missing.txt").string() +
                     "': No such file or directory"));
  EXPECT_TRUE(HasLog("3 line(s) processed\r\n"));
  // The summary with the totals belongs to a run that read both files, so it must not appear here.
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");

  settings_.SetString("FileAdd", File("empty.txt", ""));
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_TRUE(HasLog("Empty file '" + (dir_ / "empty.txt").string() + "'"));
  EXPECT_FALSE(reporter_.LogContains("Processing the second file"));

  // A folder is no file to append.
  settings_.SetString("FileAdd", dir_.U16Path("tmp"));
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_TRUE(reporter_.LogContains("Unable to open second file '"));
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// The second list is UTF-16LE with a byte-order mark, made by putting a zero byte after each ASCII
// character. It is decoded on its own, apart from the source's encoding, and its mark does not
// reach the result.
TEST_F(ConcatenateListsTest, Utf16SecondFileIsWrittenInTheCodePage) {
  std::string second = "\xFF\xFE";
  for (char c : std::string("c@example.org\r\n")) second += std::string{c, '\0'};
  // The length 6 is needed because the literal holds zero bytes; without it the string would end
  // after the first byte.
  second += std::string("\xE9\x00\r\x00\n\x00", 6);  // "é"
  UseLists("a@example.org\n", second, 0);
  EXPECT_TRUE(Run(kConcatenate));
  // The first list decides the line ends.
  EXPECT_EQ(Read("out.txt"), "a@example.org\nc@example.org\n\xC3\xA9\n");
}

TEST_F(ConcatenateListsTest, DestinationMayBeTheSourceOrTheSecondFile) {
  UseLists("a@example.org\r\n", "b@example.org\r\n", 0);
  settings_.SetInt("AnotherDest", 0);
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_FALSE(Exists("out.txt"));

  // The first run replaced source.txt with the joined list, so both files are written again.
  UseLists("a@example.org\r\n", "b@example.org\r\n", 0);
  // The second file is input and destination at once; its old line must be read before the result
  // takes its place.
  settings_.SetString("Destination", dir_.U16Path("second.txt"));
  EXPECT_TRUE(Run(kConcatenate));
  EXPECT_EQ(Read("second.txt"), "a@example.org\r\nb@example.org\r\n");
  EXPECT_EQ(Read("source.txt"), "a@example.org\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(ConcatenateListsTest, StopInEitherFileLeavesTheDestinationAndNoTemporaryFile) {
  std::string source, second;
  // An empty line after each address gives mode 1 something to skip, and so a message at which the
  // hook can stop the job.
  for (int i = 0; i < 100; ++i) source += "s" + std::to_string(i) + "@example.org\r\n\r\n";
  for (int i = 0; i < 100; ++i) second += "t" + std::to_string(i) + "@example.org\r\n\r\n";
  const struct {
    const char* what;
    bool detail;  // stop at the first source log INV, or at the first second-file detail
  } cases[] = {{"source", false}, {"second file", true}};
  for (const auto& c : cases) {
    UseLists(source, second, 1);
    // Old contents in the destination show whether an aborted run touched it.
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    hook_ = [&c](JobRun& job, const Report& report) {
      if (report.kind == testing::ReportKind::kLog && report.detail == c.detail &&
          report.text.starts_with(u"INV:")) {
        job.RequestStop();
      }
    };
    EXPECT_FALSE(Run(kConcatenate)) << c.what;
    EXPECT_EQ(Read("out.txt"), "old\r\n") << c.what;
    EXPECT_EQ(TempFilesLeft(), 0u) << c.what;
    EXPECT_FALSE(reporter_.LogContains("saved successfully")) << c.what;
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file")) << c.what;
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!") << c.what;
  }
  // A stop in the source never opens the second file.
  hook_ = [](JobRun& job, const Report& report) {
    if (report.kind == testing::ReportKind::kLog && report.text.starts_with(u"INV:")) {
      job.RequestStop();
    }
  };
  UseLists(source, second, 1);
  EXPECT_FALSE(Run(kConcatenate));
  EXPECT_FALSE(reporter_.LogContains("Processing the second file"));
}

TEST_F(ConcatenateListsTest, FailedWriteIsNeverCommitted) {
  testing::FaultyFileSystem fs;
  // The budget is well below the 30 bytes of the joined list, so writing fails before the result
  // is complete.
  fs.write_budget = 10;
  fs_ = &fs;
  UseLists("a@example.org\r\n", "b@example.org\r\n", 0);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  EXPECT_FALSE(Run(kConcatenate));
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '"));
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(ConcatenateListsTest, MissingOrEmptySourceFailsWithoutOutput) {
  // The settings are stored by hand because UseSource would create the source file.
  settings_.SetString("Source", dir_.U16Path("missing.txt"));
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("out.txt"));
  settings_.SetString("FileAdd", File("second.txt", "b@example.org\r\n"));
  EXPECT_FALSE(Run(kConcatenate));
  EXPECT_TRUE(reporter_.LogContains("Unable to open source file '"));
  UseSource(testing::CrLfLines(""));
  // The usable second file from above is still set, and it does not make up for an empty source.
  EXPECT_FALSE(Run(kConcatenate));
  EXPECT_TRUE(reporter_.LogContains("Empty source file '"));
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
}

}  // namespace
}  // namespace plk
