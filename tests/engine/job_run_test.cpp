/*
 * Runs whole jobs on real files in a temporary directory and checks what they report and what they
 * leave on disk. Most tests go through JobTest::RunJob, which builds a JobRun from the fixture's
 * store, an action table and, where a test injects failures, a faulty file system. The table holds
 * a small action: one copies the source line by line and commits it, others only move the
 * progress. A test can step in between two copied lines through the global g_after_line. Settings
 * have to be written before RunJob, because a job works from the values it found when it started.
 */
#include "engine/job_run.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <thread>

#include "app/temp_file_name.h"
#include "lists/list_file.h"
#include "lists/rate_status.h"
#include "test_support/action_table.h"
#include "test_support/faulty_file_system.h"
#include "test_support/recording_reporter.h"
#include "test_support/temp_dir.h"

namespace plk {
namespace {

using testing::ActionTable;
using testing::ReadBytes;
using testing::RecordingReporter;
using testing::Report;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteBytes;

// Called after each line the copy action wrote.
std::function<void(JobContext&, int)> g_after_line;

// The smallest action that goes through the whole skeleton: it copies the
// source line by line into a temporary file and commits it.
bool CopyAction(JobContext& job) {
  // Both files use the job's own file system, so a FaultyFileSystem given to JobRun also sees the
  // reads and writes made here.
  CStdioFileEx source(job.codec(), &job.fs());
  CStdioFileEx temp(job.codec(), &job.fs());
  std::uint64_t total = 0;
  if (!job.OpenSource(source, total)) return false;
  std::u16string temp_path;
  if (!job.CreateTempFile(temp_path, temp)) return false;
  std::u16string line;
  int last = -1;
  int number = 0;
  for (;;) {
    // The position is taken before the read, so the progress sent for a line is that of its start
    // and not of its end.
    const std::int64_t position = source.GetPosition();
    if (!source.ReadLine(line)) break;
    temp.WriteLine(line);
    // The count rises inside this call, so it only runs while a hook is set; the hook gets 1 for
    // the first line.
    if (g_after_line) g_after_line(job, ++number);
    job.StepProgress(static_cast<std::uint64_t>(position), total, last);
    // The stop is looked at after the line is written, and it leaves the loop rather than the
    // function. A stopped run therefore still reaches CommitResult, and the tests expect that call
    // to leave the destination alone and remove the temporary file.
    if (job.stop_requested()) break;
  }
  // The source is closed before the commit, which may put the temporary file in its place.
  source.Close();
  // A failed write does not return here. Its result goes into CommitResult, so full disk, stop and
  // success all end through the same call.
  const bool written = job.FinishOutputFile(temp);
  return job.CommitResult(written, true, temp_path);
}

// Only slot 0 is filled and the rest stay null. The tests that use this table leave OpType unset,
// and the run then takes slot 0.
ActionTable CopyTable() {
  ActionTable table{};
  table[0] = &CopyAction;
  return table;
}

class JobTest : public ::testing::Test {
 protected:
  // TMPDIR leads the job's temporary files into a folder of their own, so that TempFilesLeft can
  // count them without filtering by name. The folder is made in the body, before any job runs.
  JobTest() : tmp_env_("TMPDIR", (dir_ / "tmp").string()) {
    std::filesystem::create_directory(dir_ / "tmp");
  }
  // The hook is global and may hold references to a test's locals or to the fixture, so it must
  // not outlive the test that set it.
  ~JobTest() override { g_after_line = nullptr; }

  // InitInstance runs the job on the calling thread. When this returns, the reports are in
  // reporter_ and the files can be checked at once.
  bool RunJob(const ActionTable& table, FileSystem* fs = nullptr) {
    JobRun job(store_, table, &reporter_, fs);
    return job.InitInstance();
  }
  // The name is fixed, so a second call in the same test replaces the earlier content.
  void UseSource(std::string_view bytes) {
    WriteBytes(dir_ / "source.txt", bytes);
    settings_.SetString("Source", dir_.U16Path("source.txt"));
  }
  // Counts the entries of the temporary folder by walking to the end; a default-constructed
  // directory_iterator is the end.
  std::size_t TempFilesLeft() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_ / "tmp"),
                                                  std::filesystem::directory_iterator()));
  }

  // The order of these members matters: tmp_env_ is built from dir_, and settings_ holds the
  // address of store_, so dir_ and store_ have to be constructed first and destroyed later.
  TempDir dir_;
  ScopedEnv tmp_env_;
  MemorySettingsStore store_;
  AppSettings settings_{&store_};
  RecordingReporter reporter_;
};

TEST_F(JobTest, OpTypeWithoutActionEndsAborted) {
  // The table is empty, so each of these values lacks an action, whether or not it would be a
  // usable index.
  for (int op_type : {9, -1, 1000, 0, 5, 8}) {
    reporter_.Clear();
    settings_.SetInt("OpType", op_type);
    EXPECT_FALSE(RunJob(ActionTable{})) << op_type;
    const auto reports = reporter_.reports();
    // Must stop the test here if it fails: size() is unsigned, so size() - 2 below would wrap
    // round for a shorter list.
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front().kind, testing::ReportKind::kProgress);
    EXPECT_EQ(reports.front().percent, 0);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    // The whole list is compared, so this also shows that no other message was logged. The 0.00
    // holds because such a run takes only a moment.
    EXPECT_EQ(reporter_.Logs(), std::vector<std::string>{"Total time 0.00 second(s)"});
    EXPECT_EQ(reports[reports.size() - 2].kind, testing::ReportKind::kProgress);
    EXPECT_EQ(reports[reports.size() - 2].percent, 100);
    EXPECT_EQ(reports.back().kind, testing::ReportKind::kFinished);
  }
}

// With AnotherDest at 0 the source is its own destination, and the Destination setting is ignored
// even though it is filled in.
TEST_F(JobTest, CompleteJobReplacesTheSourceWhenNoOtherDestination) {
  UseSource("a@x.org\r\nb@x.org\r\n");
  settings_.SetInt("AnotherDest", 0);
  settings_.SetString("Destination", dir_.U16Path("unused.txt"));
  EXPECT_TRUE(RunJob(CopyTable()));
  EXPECT_EQ(reporter_.LastStatus(), "Complete!");
  // The lines already end in CR LF, which is what the copy writes, so the replaced file has the
  // same bytes as before.
  EXPECT_EQ(ReadBytes(dir_ / "source.txt"), "a@x.org\r\nb@x.org\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "unused.txt"));
  EXPECT_EQ(TempFilesLeft(), 0u);
  const auto logs = reporter_.Logs();
  EXPECT_EQ(logs[0], "Processing the source file '" + (dir_ / "source.txt").string() + "'");
  EXPECT_EQ(logs[1], "Temporary file is created");
  EXPECT_EQ(logs[2], "Moving temporary file to '" + (dir_ / "source.txt").string() + "'");
}

TEST_F(JobTest, MissingDestinationIsCreatedWithUsualPermissions) {
  UseSource("a@x.org\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("new.txt"));
  EXPECT_TRUE(RunJob(CopyTable()));
  // WriteLine ends lines with CR LF, so the 8 source bytes become 9.
  EXPECT_EQ(ReadBytes(dir_ / "new.txt"), "a@x.org\r\n");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "new.txt").c_str(), &st), 0);
  // The process mask can only be read by setting it, so it is changed and put back at once. A mask
  // of 022 gives 0644 for the new file. Temporary files are opened with 0600, so the commit has to
  // widen the mode for a destination that did not exist.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(JobTest, SourceProblemsAreReported) {
  settings_.SetString("Source", dir_.U16Path("missing.txt"));
  EXPECT_FALSE(RunJob(CopyTable()));
  EXPECT_TRUE(reporter_.LogContains("Unable to open source file '" +
                                    (dir_ / "missing.txt").string() + "'"));

  // Without this, LogContains and Logs would also see the messages of the run before.
  reporter_.Clear();
  UseSource("");
  EXPECT_FALSE(RunJob(CopyTable()));
  EXPECT_TRUE(reporter_.LogContains("Empty source file '"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");

  // A file holding only a UTF-16 byte-order mark fails without a message of its own.
  reporter_.Clear();
  // Two bytes are not an empty file, so the message for an empty source does not come; the exact
  // log count below shows that.
  UseSource("\xFF\xFE");
  EXPECT_FALSE(RunJob(CopyTable()));
  const auto logs = reporter_.Logs();
  EXPECT_EQ(logs.size(), 2u);  // "Processing the source file" and the total time
  EXPECT_EQ(TempFilesLeft(), 0u);
}

// Memory running out in the middle of an action - an allocation that throws
// on the job's own thread (run by the caller, or on the job's thread from
// Start), or a helper thread's failure noted with NoteOutOfMemory while the
// action goes on to its commit - ends the job aborted with the message naming
// the source and what to do; the destination keeps its bytes and the
// temporary file goes.
TEST_F(JobTest, OutOfMemoryEndsTheJobWithTheMessageAndCommitsNothing) {
  // on_thread chooses Start and Join instead of InitInstance. note_only makes the hook return
  // normally, so the action copies the third line too and goes into its commit with the failure
  // already noted.
  struct Case {
    const char* name;
    bool on_thread;
    bool note_only;
  };
  const Case cases[] = {
      {"thrown on the caller's thread", false, false},
      {"thrown on the job's thread", true, false},
      {"noted by a helper thread", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reporter_.Clear();
    UseSource("a@x.org\nb@x.org\nc@x.org\n");
    WriteBytes(dir_ / "dest.txt", "old\r\n");
    settings_.SetInt("AnotherDest", 1);
    settings_.SetString("Destination", dir_.U16Path("dest.txt"));
    g_after_line = [&c](JobContext& job, int line) {
      if (line != 2) return;
      if (c.note_only) {
        job.job().NoteOutOfMemory();
      } else {
        throw std::bad_alloc();
      }
    };
    bool result = true;
    {
      // The inner block destroys the JobRun before the checks, so the files are looked at once
      // nothing of the job is left.
      JobRun job(store_, CopyTable(), &reporter_);
      if (c.on_thread) {
        ASSERT_TRUE(job.Start());
        job.Join();
        // The result is read after Join, when the job's thread has ended.
        result = job.result();
      } else {
        result = job.InitInstance();
      }
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_TRUE(reporter_.LogContains("Not enough memory to process '" +
                                      (dir_ / "source.txt").string() + "'"));
    EXPECT_TRUE(reporter_.LogContains("Close other programs to free memory"));
    // This message comes before the move, so its absence shows that the commit did not get that
    // far.
    EXPECT_FALSE(reporter_.LogContains("Moving temporary file"));
    EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "old\r\n");
    EXPECT_EQ(ReadBytes(dir_ / "source.txt"), "a@x.org\nb@x.org\nc@x.org\n");
    EXPECT_EQ(TempFilesLeft(), 0u);
  }
}

// Renaming over a file needs write permission on its folder and not on the file itself, so a plain
// rename would replace a 0444 file. The test expects the job to respect the mode and refuse.
TEST_F(JobTest, WriteProtectedDestinationKeepsTheTemporaryFile) {
  UseSource("a@x.org\nb@x.org\n");
  WriteBytes(dir_ / "dest.txt", "old\r\n");
  ::chmod((dir_ / "dest.txt").c_str(), 0444);
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("dest.txt"));
  EXPECT_FALSE(RunJob(CopyTable()));
  // The system's reason ends the first line.
  EXPECT_TRUE(reporter_.LogContains("Unable to move temporary file to '" +
                                    (dir_ / "dest.txt").string() +
                                    "': Permission denied\r\nSaved results are leave in "
                                    "temporary file"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "old\r\n");
  // Has to be an ASSERT, since the next line dereferences the iterator and an empty folder would
  // give the end iterator.
  ASSERT_EQ(TempFilesLeft(), 1u);
  const auto kept = *std::filesystem::directory_iterator(dir_ / "tmp");
  EXPECT_EQ(ReadBytes(kept.path()), "a@x.org\r\nb@x.org\r\n");
  // A name of its own, which says what it is: never taken for a temporary
  // file that an ended run left behind.
  const std::string name = kept.path().filename().string();
  EXPECT_TRUE(name.starts_with("postlark-result-") && name.ends_with(".txt")) << name;
  EXPECT_FALSE(TempFileOwnerPid(name).has_value()) << name;
  // The log names the kept file, so that the user can find the results.
  EXPECT_TRUE(reporter_.LogContains("The results are kept in the temporary file '" +
                                    kept.path().string() + "'"));
}

// The results a failed move kept are the user's only copy: the clean-up at
// the start of every later run leaves them where the log said they are.
TEST_F(JobTest, KeptResultsOutliveTheNextJobs) {
  // With detailed logging on, the clean-up sends a line for each file it removes, so a removal in
  // the later runs would show.
  settings_.SetInt("EnableLog", 1);
  UseSource("a@x.org\nb@x.org\n");
  settings_.SetInt("AnotherDest", 1);
  // The folder does not exist, so the copy succeeds and only the move to the destination fails.
  settings_.SetString("Destination", dir_.U16Path("missing-folder/out.txt"));
  // The failed run is a process of its own that has ended by the time the
  // next ones start, as a run of plk-cli would be.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child works on its own copy of reporter_, which the parent cannot see, so it checks the
  // log itself and answers with an exit code: 0 for success, 1 for a wrong result or file count, 2
  // for a missing message. _exit skips the destructors of the copied fixture and googletest's own
  // ending.
  if (child == 0) {
    const bool ok = RunJob(CopyTable());
    if (ok || TempFilesLeft() != 1) ::_exit(1);
    const auto kept = *std::filesystem::directory_iterator(dir_ / "tmp");
    ::_exit(reporter_.LogContains("The results are kept in the temporary file '" +
                                  kept.path().string() + "'")
                ? 0
                : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The raw wait status is printed, not the exit code: on Linux, exit code 2 shows as 512.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(TempFilesLeft(), 1u);
  const std::filesystem::path kept = (*std::filesystem::directory_iterator(dir_ / "tmp")).path();

  settings_.SetString("Destination", dir_.U16Path("out.txt"));
  // The first run creates out.txt and the second replaces it; the kept file has to survive both.
  for (int run = 0; run < 2; ++run) {
    reporter_.Clear();
    EXPECT_TRUE(RunJob(CopyTable())) << run;
    EXPECT_EQ(ReadBytes(kept), "a@x.org\r\nb@x.org\r\n") << run;
    EXPECT_FALSE(reporter_.LogContains("Removed the temporary file")) << run;
  }
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@x.org\r\nb@x.org\r\n");
  // The one file left is the kept one, so the two later runs removed their own.
  EXPECT_EQ(TempFilesLeft(), 1u);
}

TEST_F(JobTest, DestinationOnAnotherFileSystemIsCopiedThenRenamed) {
  UseSource("a@x.org\n");
  WriteBytes(dir_ / "dest.txt", "old\r\n");
  ::chmod((dir_ / "dest.txt").c_str(), 0640);
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("dest.txt"));
  // EXDEV is what rename gives when source and target lie on different file systems. It comes
  // once, so the first rename fails and the one that follows the copy goes through.
  testing::FaultyFileSystem fs;
  fs.rename_error = EXDEV;
  fs.rename_failures = 1;
  EXPECT_TRUE(RunJob(CopyTable(), &fs));
  EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "a@x.org\r\n");
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "dest.txt").c_str(), &st), 0);
  // The mode comes from the old destination and not from the temporary file's 0600.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(TempFilesLeft(), 0u);
  // Nothing else is left beside the destination.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            3);  // tmp, source.txt, dest.txt
}

TEST_F(JobTest, FullDiskEndsTheJobWithoutTouchingTheDestination) {
  std::string source;
  // The text is 488,890 bytes, and 508,890 once copied with CR LF. The budget of 100,000 therefore
  // runs out about a fifth of the way through, well after the temporary file was created.
  for (int i = 0; i < 20000; ++i) source += "someone" + std::to_string(i) + "@example.org\n";
  UseSource(source);
  WriteBytes(dir_ / "dest.txt", "old\r\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("dest.txt"));
  testing::FaultyFileSystem fs;
  fs.write_budget = 100000;
  EXPECT_FALSE(RunJob(CopyTable(), &fs));
  // The temporary file's name is not known here, so the text stops after the folder and has no
  // closing quote.
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '" + (dir_ / "tmp").string()));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(JobTest, StopDuringTheLoopLeavesDestinationAndNoTemporaryFile) {
  UseSource("a@x.org\nb@x.org\nc@x.org\n");
  WriteBytes(dir_ / "dest.txt", "old\r\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("dest.txt"));
  g_after_line = [](JobContext& job, int number) {
    if (number == 2) job.job().RequestStop();
  };
  EXPECT_FALSE(RunJob(CopyTable()));
  EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "old\r\n");
  EXPECT_EQ(TempFilesLeft(), 0u);
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  // The log says once that the user ended the run, before the run says that
  // it was aborted.
  const std::vector<Report> reports = reporter_.reports();
  // Builds a predicate that matches kind and text together, so a status and a log line with the
  // same words are not confused.
  const auto is = [](testing::ReportKind kind, std::u16string_view text) {
    return [=](const Report& r) { return r.kind == kind && r.text == text; };
  };
  const auto stopped = std::find_if(reports.begin(), reports.end(),
                                    is(testing::ReportKind::kLog, u"Stopped by the user"));
  const auto aborted = std::find_if(reports.begin(), reports.end(),
                                    is(testing::ReportKind::kStatus, u"Operation aborted!"));
  // Both searches return end() when nothing matches, so this is checked before the positions are
  // compared. Vector iterators compare in the order in which the reports were sent.
  ASSERT_NE(stopped, reports.end());
  EXPECT_LT(stopped, aborted);
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          is(testing::ReportKind::kLog, u"Stopped by the user")),
            1);
}

TEST_F(JobTest, OnlyAStoppedRunSaysThatTheUserStoppedIt) {
  // A run that fails on its own, and one that completes.
  UseSource("");
  EXPECT_FALSE(RunJob(CopyTable()));
  UseSource("a@x.org\n");
  EXPECT_TRUE(RunJob(CopyTable()));
  // The reporter was not cleared between the two runs, so this covers the logs of both.
  for (const std::string& line : reporter_.Logs()) EXPECT_NE(line, "Stopped by the user");
}

TEST_F(JobTest, TemporaryFilesAreCreatedExclusivelyAndRetried) {
  UseSource("a@x.org\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("dest.txt"));
  testing::FaultyFileSystem fs;
  fs.exclusive_collisions = 2;  // two names already taken
  EXPECT_TRUE(RunJob(CopyTable(), &fs));
  int exclusive_opens = 0;
  for (const auto& open : fs.opens) {
    // The list also holds opens that are not exclusive, such as that of the source, so it is
    // narrowed to the creation of temporary files.
    if (open.flags & O_EXCL) {
      ++exclusive_opens;
      EXPECT_TRUE(open.flags & O_NOFOLLOW);
      EXPECT_EQ(open.mode, 0600u);
      EXPECT_EQ(open.path.parent_path(), dir_ / "tmp");
      // The process id in the name is how the clean-up tells a running job's file from one left
      // behind.
      EXPECT_EQ(TempFileOwnerPid(open.path.filename().string()), ::getpid());
    }
  }
  // Two refused names and the third that worked.
  EXPECT_EQ(exclusive_opens, 3);
  EXPECT_EQ(ReadBytes(dir_ / "dest.txt"), "a@x.org\r\n");
}

// A file that cannot be examined gives 0, which matches none of the modes expected here, so a
// missing file fails the check. The mask also keeps the set-id and sticky bits.
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every call the commit makes fails in turn, the same file system and across
// file systems: the destination keeps its mode (and, as root, its owner) at
// every point and holds either the old or the whole new text; a failure is
// never reported as "Complete!", and the kept temporary file is private.
TEST_F(JobTest, EveryFailingCallOfTheCommitKeepsTheDestinationWholeWithItsMode) {
  // Only root may give a file to another user. As root the test uses ids unlike its own, so a lost
  // owner shows; otherwise it compares with its own ids.
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 4321 : ::geteuid();
  const gid_t group = root ? 4322 : ::getegid();
  const auto dest = dir_ / "dest.txt";
  for (const bool across : {false, true}) {
    int fail_call = 1;
    // Each round fails one later call, and the loop ends with the first run too short to reach it.
    // If the commit makes 8 calls, rounds 1 to 8 each fail one and round 9 runs undisturbed.
    for (;; ++fail_call) {
      SCOPED_TRACE((across ? "across, call " : "same file system, call ") +
                   std::to_string(fail_call));
      reporter_.Clear();
      // A failed round leaves its kept file here, which would spoil the next round's count of one.
      std::filesystem::remove_all(dir_ / "tmp");
      std::filesystem::create_directory(dir_ / "tmp");
      UseSource("a@x.org\nb@x.org\n");
      WriteBytes(dest, "old\r\n");
      // Set again each round, because a round that committed has put another file in the
      // destination's place.
      ASSERT_EQ(::chmod(dest.c_str(), 0640), 0);
      if (root) {
        ASSERT_EQ(::chown(dest.c_str(), owner, group), 0);
      }
      settings_.SetInt("AnotherDest", 1);
      settings_.SetString("Destination", dir_.U16Path("dest.txt"));

      testing::FaultyFileSystem fs;
      if (across) {
        fs.rename_error = EXDEV;
        fs.rename_failures = 1;
      }
      fs.fail_call = fail_call;
      // Whatever takes the destination's place already has its attributes.
      fs.before_rename = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        // Renames to other names are not the replacement of the destination and are not checked
        // here. The ASSERT below leaves only this lambda, not the test.
        if (to != dest) return;
        struct stat st;
        ASSERT_EQ(::stat(from.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
      };
      // Counting starts with the message sent before the move, so call 1 is the first one after it
      // and the copying itself is not disturbed.
      reporter_.on_report = [&fs](const testing::Report& report) {
        if (report.kind == testing::ReportKind::kLog &&
            Utf16ToUtf8(report.text).starts_with("Moving temporary file")) {
          fs.counting = true;
        }
      };
      const bool ok = RunJob(CopyTable(), &fs);
      // The handler refers to fs, which ends with this round while the reporter lives on.
      reporter_.on_report = nullptr;
      // True when the run got as far as the call that was to fail.
      const bool failed_a_call = fs.calls >= fail_call;

      EXPECT_EQ(ModeOf(dest), 0640u);
      struct stat st;
      ASSERT_EQ(::stat(dest.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, owner);
      // A run may succeed although a call failed, if the commit can do without that call. What is
      // required is that success means the new text and failure the old one.
      if (ok) {
        EXPECT_EQ(ReadBytes(dest), "a@x.org\r\nb@x.org\r\n");
        EXPECT_EQ(reporter_.LastStatus(), "Complete!");
      } else {
        EXPECT_TRUE(failed_a_call);
        EXPECT_EQ(ReadBytes(dest), "old\r\n");
        EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
        EXPECT_TRUE(reporter_.LogContains("Unable to move temporary file to '"));
        // The whole result stays in the temporary folder, private.
        ASSERT_EQ(TempFilesLeft(), 1u);
        const auto kept = (*std::filesystem::directory_iterator(dir_ / "tmp")).path();
        EXPECT_EQ(ReadBytes(kept), "a@x.org\r\nb@x.org\r\n");
        EXPECT_EQ(ModeOf(kept), 0600u);
      }
      // Nothing is left beside the destination.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                              std::filesystem::directory_iterator()),
                3);  // tmp, source.txt, dest.txt
      if (!failed_a_call) {
        EXPECT_TRUE(ok);
        break;
      }
    }
    // The count ends one past the last round that failed a call, so these bounds ask for at least
    // 5 failed calls on one file system and at least 10 across two.
    EXPECT_GT(fail_call, across ? 10 : 5);  // the commit's calls were all tried
  }
}

// What a killed run left where the job makes its temporary files is removed
// when the next job starts, each with a detail line; a running process's
// file stays.
TEST_F(JobTest, StaleTemporaryFilesAreRemovedWhenAJobStarts) {
  // These variables lead the data and configuration folders into the test's directory, so the job
  // cleans up there and not in the real home folder.
  ScopedEnv data_env("XDG_DATA_HOME", (dir_ / "data").string());
  ScopedEnv config_env("XDG_CONFIG_HOME", (dir_ / "config").string());
  const auto data = dir_ / "data" / "Quillfen" / "Postlark";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(dir_ / "config" / "Quillfen");
  std::filesystem::create_directory(dir_ / "out");
  // The child ends at once and is waited for, which gives an id that belonged to a real process
  // and is no longer running.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = "plk-tmp-" + std::to_string(dead) + "-0badf00d";
  // The parent of the test process is running and is not the job itself, so its file has to stay.
  const std::string live = "plk-tmp-" + std::to_string(::getppid()) + "-0badf00d";
  // The four places are the temporary folder, the destination's folder, the data folder and the
  // configuration folder. Outside the temporary folder the names start with a dot.
  const std::vector<std::filesystem::path> planted = {
      dir_ / "tmp" / stale, dir_ / "out" / ("." + stale), data / ("." + stale),
      dir_ / "config" / "Quillfen" / ("." + stale)};
  for (const auto& path : planted) WriteBytes(path, "left behind\n");
  WriteBytes(dir_ / "tmp" / live, "in use\n");

  settings_.SetInt("EnableLog", 1);
  UseSource("a@x.org\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("out/dest.txt"));
  EXPECT_TRUE(RunJob(CopyTable()));
  const auto details = reporter_.Details();
  for (const auto& path : planted) {
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
    EXPECT_NE(std::find(details.begin(), details.end(),
                        "Removed the temporary file '" + path.string() +
                            "' that an ended run left behind"),
              details.end())
        << path;
  }
  EXPECT_EQ(ReadBytes(dir_ / "tmp" / live), "in use\n");
  EXPECT_EQ(ReadBytes(dir_ / "out" / "dest.txt"), "a@x.org\r\n");
}

TEST(TemporaryFile, PlantedSymbolicLinkIsNeverFollowed) {
  TempDir dir;
  WriteBytes(dir / "victim.txt", "precious\n");
  std::filesystem::create_symlink(dir / "victim.txt", dir / "deadbeef");
  CStdioFileEx file;
  // Exclusive creation fails if the name exists in any form, and a symbolic link counts as
  // existing whatever it points to. So the open fails and the target keeps its bytes.
  EXPECT_FALSE(file.Open(dir.U16Path("deadbeef"),
                         CStdioFileEx::modeCreateExclusive | CStdioFileEx::modeWrite));
  EXPECT_EQ(ReadBytes(dir / "victim.txt"), "precious\n");
}

TEST_F(JobTest, UnwritableTemporaryFolderIsReported) {
  UseSource("a@x.org\n");
  // Overrides the fixture's TMPDIR until the end of this test.
  ScopedEnv tmp("TMPDIR", (dir_ / "no-such-folder").string());
  EXPECT_FALSE(RunJob(CopyTable()));
  EXPECT_TRUE(reporter_.LogContains("Unable to create temporary file '" +
                                    (dir_ / "no-such-folder").string() + "/"));
}

TEST_F(JobTest, SnapshotIsTakenWhenTheJobStarts) {
  UseSource("a@x.org\n");
  settings_.SetInt("AnotherDest", 1);
  settings_.SetString("Destination", dir_.U16Path("first.txt"));
  // Another program instance changes the store while the job runs.
  g_after_line = [this](JobContext&, int) {
    // The source has one line, so this runs once, after the job has started and before it commits.
    settings_.SetString("Destination", dir_.U16Path("second.txt"));
  };
  EXPECT_TRUE(RunJob(CopyTable()));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "first.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "second.txt"));
}

// Progress and status rules, through an action that walks positions.
std::uint64_t g_positions = 0;
// Touches no file. For each position it sends a detail line, counts the line for the rate and
// steps the progress. The last step is g_positions - 1, so the loop stays below 100 and the
// explicit SetProgress(100) completes it.
bool WalkAction(JobContext& job) {
  // No percentage equals -1, so the first step is sent even when it is 0.
  int last = -1;
  RateStatus rate(job.job(), ids::kProcessingFileRate);
  for (std::uint64_t i = 0; i < g_positions; ++i) {
    job.LogDetail(ids::kDetailInvalid, static_cast<int>(i + 1), std::u16string(u"x"));
    rate.AfterLine(static_cast<std::uint32_t>(i + 1));
    job.StepProgress(i, g_positions, last);
  }
  job.SetProgress(100);
  job.Log(ids::kLinesSaved, g_positions);
  return true;
}

TEST_F(JobTest, ProgressIsSentOnlyWhenThePercentageChanges) {
  ActionTable table{};
  table[0] = &WalkAction;
  g_positions = 1000;
  EXPECT_TRUE(RunJob(table));
  // The job's own 0 comes first, then 0 to 99 from the loop, where ten positions share each
  // percentage. With the two closing values that makes 103 reports from 1000 steps.
  std::vector<int> expected{0};
  for (int p = 0; p < 100; ++p) expected.push_back(p);
  expected.push_back(100);  // the loop's end
  expected.push_back(100);  // the job's end
  EXPECT_EQ(reporter_.Progress(), expected);

  reporter_.Clear();
  g_positions = 1;  // a one-line loop: 0 after its line, 100 at its end
  EXPECT_TRUE(RunJob(table));
  EXPECT_EQ(reporter_.Progress(), (std::vector<int>{0, 0, 100, 100}));
}

TEST_F(JobTest, RateStatusComesAfterEveryTenThousandLines) {
  ActionTable table{};
  table[0] = &WalkAction;
  // One line short of the first rate status.
  g_positions = 9999;
  EXPECT_TRUE(RunJob(table));
  for (const auto& status : reporter_.Statuses()) {
    EXPECT_EQ(status.find("Processing file"), std::string::npos);
  }
  reporter_.Clear();
  g_positions = 20000;
  EXPECT_TRUE(RunJob(table));
  int rate_statuses = 0;
  for (const auto& status : reporter_.Statuses()) {
    if (status.rfind("Processing file: ", 0) == 0) {
      ++rate_statuses;
      // The counts must come in order, 10000 first and then 20000.
      EXPECT_TRUE(status.find(rate_statuses == 1 ? ": 10000 (" : ": 20000 (") != std::string::npos)
          << status;
    }
  }
  EXPECT_EQ(rate_statuses, 2);
}

TEST_F(JobTest, DetailLinesOnlyWithDetailedLogging) {
  ActionTable table{};
  table[0] = &WalkAction;
  g_positions = 3;
  EXPECT_TRUE(RunJob(table));
  // EnableLog is not set yet, so the three detail lines are dropped while the ordinary log line
  // still arrives.
  EXPECT_TRUE(reporter_.Details().empty());
  EXPECT_TRUE(reporter_.LogContains("3 lines are saved successfully"));

  reporter_.Clear();
  settings_.SetInt("EnableLog", 1);
  EXPECT_TRUE(RunJob(table));
  EXPECT_EQ(reporter_.Details(),
            (std::vector<std::string>{"INV: Line#1: x", "INV: Line#2: x", "INV: Line#3: x"}));
}

TEST(JobClock, RatesAndDurations) {
  // No time has passed, so there is no rate; -1 stands for that instead of a division by zero.
  EXPECT_EQ(LinesPerSecond(10000, 0), -1);
  // 10000 lines in 3 ms are 3,333,333.3 a second, rounded down here; 6 ms give 1,666,666.7,
  // rounded up.
  EXPECT_EQ(LinesPerSecond(10000, 3), 3333333);
  EXPECT_EQ(LinesPerSecond(10000, 6), 1666667);  // rounded to the nearest
  EXPECT_DOUBLE_EQ(SecondsBetween(1000, 2500), 1.5);
  // 256 ms up to the wrap and 256 ms after it make 512 ms.
  EXPECT_DOUBLE_EQ(SecondsBetween(0xFFFFFF00u, 0x00000100u), 0.512);  // across the wrap
  // 99.9 is cut to 99, so 100 is kept for the real end; an empty total counts as done.
  EXPECT_EQ(Percentage(999, 1000), 99);
  EXPECT_EQ(Percentage(0, 0), 100);
}

// Pause, then stop: the worker leaves the pause wait promptly.
bool SpinAction(JobContext& job) {
  int last = -1;
  std::uint64_t i = 0;
  while (!job.stop_requested()) job.StepProgress(i++ % 100, 100, last);
  return false;
}

TEST(JobThread, PauseThenStopEndsThePausePromptly) {
  MemorySettingsStore store;
  RecordingReporter reporter;
  // Set from the job's thread and read by the test, hence atomic. It is declared before the job,
  // like the store and the reporter, so it outlives the thread that uses it.
  std::atomic<bool> finished{false};
  reporter.on_report = [&](const testing::Report& report) {
    if (report.kind == testing::ReportKind::kFinished) finished = true;
  };
  ActionTable table{};
  table[0] = &SpinAction;
  JobRun job(store, table, &reporter);
  ASSERT_TRUE(job.Start());
  EXPECT_FALSE(job.paused());
  EXPECT_TRUE(job.TogglePause());
  // Gives the worker time to finish the step it was in and reach the pause before the reports are
  // counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::size_t while_paused = reporter.reports().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reporter.reports().size(), while_paused);  // nothing happens while paused
  EXPECT_FALSE(finished);
  const auto stop_time = std::chrono::steady_clock::now();
  // The pause is not lifted first: the stop has to end it by itself.
  job.RequestStop();
  job.Join();
  const auto waited = std::chrono::steady_clock::now() - stop_time;
  EXPECT_TRUE(finished);
  EXPECT_LT(waited, std::chrono::milliseconds(500));
  EXPECT_EQ(reporter.LastStatus(), "Operation aborted!");
  EXPECT_FALSE(job.result());
}

}  // namespace
}  // namespace plk
