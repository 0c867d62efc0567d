// Dedupe, exclude and make rich on a list whose tables exceed the job's
// memory budget: the external path spreads the list over spill files in the
// temporary folder and merges them. It must give what the in-memory path
// gives - the result byte for byte, the log lines in their order, the detail
// lines, the outcome - with one difference only: no cache file is written,
// and the log says so where it would tell of the cache. A full temporary
// folder and a stop end the job cleanly, with nothing committed and no spill
// file left.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "actions/spilled_partitions.h"
#include "engine/job_request.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk::testing {
namespace {

constexpr const char* kNoCacheLog = "is larger than the memory budget";

// A list of `lines` lines with the shapes that matter here: letter-case
// duplicates, names of several lengths (quoted or not), lines without an
// address, blank lines, CR LF and LF line ends. Fixed seed.
std::string MakeList(std::uint32_t seed, std::size_t lines, std::uint32_t distinct) {
  std::mt19937 random(seed);
  const auto below = [&random](std::uint32_t n) {
    return static_cast<std::uint32_t>(random() % n);
  };
  const char* domains[] = {"example.com", "Mail.Example.org", "post.de", "shop.co.uk"};
  std::string out;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string address = "user" + std::to_string(below(distinct)) + "@" + domains[below(4)];
    if (below(3) == 0) {
      for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    switch (below(12)) {
      case 0:
        out += "not an address " + std::to_string(i);
        break;
      case 1:
        break;  // a blank line
      case 2:
        out += "Ann <" + address + ">";
        break;
      case 3:
        out += "\"Smith, Jonathan " + std::to_string(below(100)) + "\" <" + address + ">";
        break;
      case 4:
        out += "  " + address + " ;";
        break;
      default:
        out += address;
    }
    out += below(6) == 0 ? "\n" : "\r\n";
  }
  return out;
}

struct Outcome {
  bool result = false;
  std::string out;
  bool cache_written = false;
  std::vector<std::string> logs;
  std::vector<std::string> details;
  bool told_no_cache = false;
};

class ExternalPathTest : public ActionFixture {
 protected:
  static void SetUpTestSuite() {
    source_ = new std::string(MakeList(7, 200000, 60000));
    other_ = new std::string(MakeList(8, 120000, 80000));
  }
  static void TearDownTestSuite() {
    delete source_;
    delete other_;
  }

  ExternalPathTest() {
    settings_.SetInt("EnableLog", 1);
    UseSource(*source_);
    File("other.txt", *other_);
    settings_.SetString("Exclude", dir_.U16Path("other.txt"));
    settings_.SetString("Donor", dir_.U16Path("other.txt"));
  }

  // Runs the job with a budget of `megabytes` (0: automatic), from lists
  // without cache files.
  Outcome RunWith(int op_type, std::int32_t megabytes) {
    for (const char* cache : {"source.txt.plkcache", "other.txt.plkcache"}) {
      std::filesystem::remove(dir_ / cache);
    }
    std::filesystem::remove(dir_ / "out.txt");
    WriteJobMemoryLimit(megabytes, store_);
    Outcome outcome;
    outcome.result = Run(op_type);
    outcome.out = Read("out.txt");
    outcome.cache_written = Exists("source.txt.plkcache") || Exists("other.txt.plkcache");
    const std::regex timing(R"([0-9]+[.][0-9]+ second)");
    for (const std::string& log : reporter_.Logs()) {
      // What only one of the two paths logs: the cache it saves, or that it
      // saves none.
      if (log.find(kNoCacheLog) != std::string::npos) {
        outcome.told_no_cache = true;
        continue;
      }
      if (log.rfind("Save cache", 0) == 0) continue;
      outcome.logs.push_back(std::regex_replace(log, timing, "T"));
    }
    outcome.details = reporter_.Details();
    return outcome;
  }

  static std::string* source_;
  static std::string* other_;
};

std::string* ExternalPathTest::source_ = nullptr;
std::string* ExternalPathTest::other_ = nullptr;

// Every affected action, rich with each name-change choice, on the
// fixture's workers (three, and one in the one_worker run): a budget of 1 MB
// spreads the list over many spill files and gives the in-memory result.
TEST_F(ExternalPathTest, GivesTheInMemoryResultLogAndDetails) {
  struct Case {
    const char* name;
    int op_type;
    int change_type;
  };
  const Case cases[] = {
      {"dedupe", 0, 0},           {"exclude", 3, 0},          {"rich only unnamed", 4, 0},
      {"rich longer name", 4, 1}, {"rich replace all", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.SetInt("ChangeType", c.change_type);
    const Outcome in_memory = RunWith(c.op_type, 0);
    ASSERT_TRUE(in_memory.result);
    EXPECT_FALSE(in_memory.told_no_cache);
    EXPECT_TRUE(in_memory.cache_written);

    std::size_t most_spill_files = 0;
    OnStatus("Merging the temporary files",
             [this, &most_spill_files](JobRun&) { most_spill_files = TempFilesLeft(); });
    const Outcome external = RunWith(c.op_type, 1);
    hook_ = nullptr;
    EXPECT_GE(most_spill_files, 4u) << "the list was not spread over several spill files";
    EXPECT_EQ(external.result, in_memory.result);
    EXPECT_TRUE(external.out == in_memory.out) << "the results differ";
    EXPECT_EQ(external.logs, in_memory.logs);
    EXPECT_TRUE(external.details == in_memory.details) << "the detail lines differ";
    EXPECT_TRUE(external.told_no_cache);
    EXPECT_FALSE(external.cache_written);
    EXPECT_EQ(TempFilesLeft(), 0u);
  }
}

// Two addresses that share their key (the CRC-32 of the lower-cased address)
// are different addresses on the external path too: dedupe keeps both,
// exclude leaves the one the exclude list does not hold.
TEST_F(ExternalPathTest, AddressesThatShareAKeyStayApart) {
  const std::string a = "c3978997@example.org";
  const std::string b = "c20000060@example.org";
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "f" + std::to_string(i) + "@filler.net\n";
  UseSource(a + "\n" + filler + b + "\nC3978997@Example.ORG\n");
  File("other.txt", filler + a + "\n");
  for (const int op_type : {0, 3}) {
    SCOPED_TRACE(op_type);
    const Outcome in_memory = RunWith(op_type, 0);
    const Outcome external = RunWith(op_type, 1);
    EXPECT_TRUE(external.told_no_cache);
    EXPECT_TRUE(external.out == in_memory.out);
    EXPECT_EQ(external.details, in_memory.details);
    EXPECT_NE(external.out.find(b), std::string::npos);
    EXPECT_EQ(external.out.find(a) != std::string::npos, op_type == 0);
  }
  // The filler, the address and its upper-case form; not the other one.
  EXPECT_TRUE(reporter_.LogContains("20002 lines was excluded"))
      << ::testing::PrintToString(reporter_.Logs());
}

// A temporary folder that fills up while the list is spread (the n-th write
// fails): the job ends with the reason, the destination keeps its bytes, the
// lists are untouched and no spill file is left.
TEST_F(ExternalPathTest, AFullTemporaryFolderEndsTheJobCleanly) {
  for (const long long budget : {0LL, 200000LL, 3000000LL}) {
    for (const int op_type : {0, 3, 4}) {
      SCOPED_TRACE(std::to_string(op_type) + " after " + std::to_string(budget) + " bytes");
      File("out.txt", "old result\n");
      WriteJobMemoryLimit(1, store_);
      FaultyFileSystem faulty;
      faulty.write_budget = budget;
      fs_ = &faulty;
      EXPECT_FALSE(Run(op_type));
      fs_ = nullptr;
      EXPECT_TRUE(reporter_.LogContains("Unable to write the temporary file"))
          << ::testing::PrintToString(reporter_.Logs());
      EXPECT_TRUE(reporter_.LogContains("No space left on device"));
      EXPECT_EQ(Read("out.txt"), "old result\n");
      EXPECT_TRUE(Read("source.txt") == *source_);
      EXPECT_TRUE(Read("other.txt") == *other_);
      EXPECT_EQ(TempFilesLeft(), 0u);
    }
  }
}

// One worker and several give the same bytes beyond the budget: the result,
// the log lines in their order, the detail lines and the outcome, for every
// affected action. The list is read in several chunks, spread over many
// parts, and several parts are resolved at the same time.
TEST_F(ExternalPathTest, OneWorkerAndSeveralGiveTheSameBytes) {
  struct Case {
    const char* name;
    int op_type;
    int change_type;
  };
  const Case cases[] = {
      {"dedupe", 0, 0},           {"exclude", 3, 0},          {"rich only unnamed", 4, 0},
      {"rich longer name", 4, 1}, {"rich replace all", 4, 2},
  };
  // Every line end in the list: LF, CR LF, and a last line without one.
  UseSource(*source_ + "Last <user7@example.com>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.SetInt("ChangeType", c.change_type);
    WriteJobThreads(1, store_);
    const Outcome one = RunWith(c.op_type, 1);
    ASSERT_TRUE(one.told_no_cache);
    for (const int workers : {3, 7}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      WriteJobThreads(workers, store_);
      const Outcome several = RunWith(c.op_type, 1);
      EXPECT_EQ(several.result, one.result);
      EXPECT_TRUE(several.out == one.out) << "the results differ";
      EXPECT_EQ(several.logs, one.logs);
      EXPECT_TRUE(several.details == one.details) << "the detail lines differ";
      EXPECT_TRUE(several.told_no_cache);
      EXPECT_EQ(TempFilesLeft(), 0u);
    }
  }
}

// The plan lets the workers resolve parts side by side only as far as their
// tables fit the budget together; one worker keeps one part at a time.
TEST(PlanSpillTest, PartsSideBySideFitTheBudget) {
  struct Case {
    std::uint64_t lines;
    std::uint64_t budget;
    unsigned lists;
    unsigned workers;
    unsigned concurrent;  // expected
  };
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  const Case cases[] = {
      {10000000, 300 * kMiB, 1, 1, 1},   {10000000, 300 * kMiB, 1, 4, 4},
      {100000000, 2048 * kMiB, 1, 8, 8}, {100000000, 2048 * kMiB, 2, 15, 13},
      {300000000, 64 * kMiB, 1, 8, 1},  // the parts' count is capped: one at a time
      {200000, 1 * kMiB, 1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines, " + std::to_string(c.workers) + " workers");
    const SpillPlan plan = PlanSpill(c.lines, c.budget, c.lists, c.workers);
    EXPECT_EQ(plan.concurrent, c.concurrent);
    EXPECT_GE(plan.partitions, plan.concurrent);
    const std::uint64_t needed = InMemoryTableBytes(c.lines, kInMemoryBytesPerLine);
    if (plan.concurrent > 1) {
      EXPECT_LE(plan.concurrent * (needed / plan.partitions + 1), c.budget / 5 * 3);
    }
    // What the resolve holds at once - the tables side by side, the spill
    // and mark buffers of every part, the room of the mapped pages - fits
    // the budget (where the buffers are not at their least and one part's
    // table fits at all).
    if (plan.buffer_bytes > 4096 && plan.mark_buffer_bytes > 4096 &&
        needed / plan.partitions + 1 <= c.budget / 2) {
      const std::uint64_t tables = plan.concurrent * (needed / plan.partitions + 1);
      const std::uint64_t buffers =
          std::uint64_t{plan.partitions} * (c.lists * plan.buffer_bytes + plan.mark_buffer_bytes);
      EXPECT_LE(tables + buffers + PagesRoom(c.budget), c.budget);
    }
    if (c.workers == 1) {
      EXPECT_EQ(plan.partitions, PlanSpill(c.lines, c.budget, c.lists).partitions);
    }
  }
}

// A temporary folder that fills up while the parts are resolved on the
// workers (the marks cannot be written): the job ends with the reason,
// nothing is committed and no spill file is left, on one worker or several.
TEST_F(ExternalPathTest, AFullTemporaryFolderWhileThePartsAreResolved) {
  for (const int workers : {1, 3}) {
    for (const int op_type : {0, 3, 4}) {
      SCOPED_TRACE(std::to_string(op_type) + " on " + std::to_string(workers) + " workers");
      WriteJobThreads(workers, store_);
      File("out.txt", "old result\n");
      WriteJobMemoryLimit(1, store_);
      FaultyFileSystem faulty;
      fs_ = &faulty;
      // The spill is written; from here on the folder is full.
      OnStatus("Merging the temporary files", [&faulty](JobRun&) { faulty.write_budget = 0; });
      EXPECT_FALSE(Run(op_type));
      hook_ = nullptr;
      fs_ = nullptr;
      EXPECT_TRUE(reporter_.LogContains("Unable to write the temporary file"))
          << ::testing::PrintToString(reporter_.Logs());
      EXPECT_TRUE(reporter_.LogContains("No space left on device"));
      EXPECT_FALSE(reporter_.LogContains("lines are saved"));
      EXPECT_EQ(Read("out.txt"), "old result\n");
      EXPECT_TRUE(Read("source.txt") == *source_);
      EXPECT_TRUE(Read("other.txt") == *other_);
      EXPECT_EQ(TempFilesLeft(), 0u);
    }
  }
}

// A stop in the middle of each phase - the spread, the resolution of the
// parts, the final pass - on one worker or several: nothing committed, no
// spill file left.
TEST_F(ExternalPathTest, AStopInTheMiddleOfEachPhaseEndsCleanly) {
  const char* phases[] = {"Spreading the list over temporary files", "Merging the temporary files",
                          "Loading source file"};
  for (const int workers : {1, 3}) {
    for (const char* phase : phases) {
      for (const int op_type : {0, 3, 4}) {
        SCOPED_TRACE(std::string(phase) + " " + std::to_string(op_type) + " on " +
                     std::to_string(workers) + " workers");
        WriteJobThreads(workers, store_);
        File("out.txt", "old result\n");
        WriteJobMemoryLimit(1, store_);
        // The stop comes with the phase's first progress past a third; the
        // spread and the resolution go no further, and no later phase
        // begins.
        bool in_phase = false;
        bool stopped = false;
        int progress_after_stop = 0;
        std::vector<std::string> later;
        hook_ = [&](JobRun& job, const Report& report) {
          if (report.kind == ReportKind::kStatus) {
            const std::string status = Utf16ToUtf8(report.text);
            if (status.rfind(phase, 0) == 0) in_phase = true;
            for (const char* other : phases) {
              if (stopped && status.rfind(other, 0) == 0) later.push_back(status);
            }
          } else if (stopped && report.kind == ReportKind::kProgress) {
            ++progress_after_stop;
          } else if (in_phase && report.kind == ReportKind::kProgress && report.percent > 33) {
            stopped = true;
            job.RequestStop();
          }
        };
        EXPECT_FALSE(Run(op_type));
        hook_ = nullptr;
        EXPECT_TRUE(stopped) << "the phase told no progress past a third";
        EXPECT_TRUE(later.empty()) << ::testing::PrintToString(later);
        // A line or two more, and the job's end; not the rest of the phase.
        if (phase != phases[2]) EXPECT_LE(progress_after_stop, 3);
        EXPECT_TRUE(reporter_.LogContains("Stopped by the user"))
            << ::testing::PrintToString(reporter_.Logs());

        EXPECT_EQ(Read("out.txt"), "old result\n");
        EXPECT_EQ(TempFilesLeft(), 0u);
      }
    }
  }
}

// A stop while the list is spread or while the parts are merged ends the job
// as a stop does: nothing committed, no spill file left.
TEST_F(ExternalPathTest, AStopMidSpillEndsCleanly) {
  for (const char* status : {"Spreading the list over temporary files", "Merging the temporary"}) {
    for (const int op_type : {0, 3, 4}) {
      SCOPED_TRACE(std::string(status) + " " + std::to_string(op_type));
      File("out.txt", "old result\n");
      WriteJobMemoryLimit(1, store_);
      OnStatus(status, [](JobRun& job) { job.RequestStop(); });
      EXPECT_FALSE(Run(op_type));
      hook_ = nullptr;
      EXPECT_TRUE(reporter_.LogContains("Stopped by the user"))
          << ::testing::PrintToString(reporter_.Logs());
      EXPECT_EQ(Read("out.txt"), "old result\n");
      EXPECT_EQ(TempFilesLeft(), 0u);
    }
  }
}

}  // namespace
}  // namespace plk::testing
