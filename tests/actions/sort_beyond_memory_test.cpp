// The sort of a list whose keys do not fit the memory budget: sorted runs in
// temporary files, merged while the result is written. It must give exactly
// what the sort in memory gives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "actions/sort_key.h"
#include "engine/job_request.h"
#include "test_support/action_fixture.h"
#include "test_support/faulty_file_system.h"

namespace plk {
namespace {

using testing::ActionFixture;
using testing::Report;

constexpr int kSort = 8;
constexpr int kLines = 200000;

// A list of `lines` lines: names, quoted names and bare addresses, letters of
// every case, comments after the address, duplicates (also in other cases),
// lines without an address, domains at several levels.
std::string GeneratedList(int lines) {
  std::mt19937 random(20261219);
  const char* const names[] = {"Ann", "\"Bob Stone\"", "Zoë", "carl", "DAVE", "Ève", "<", ""};
  const char* const domains[] = {"example.org",       "Mail.Example.org", "x.co.uk",    "beta.COM",
                                 "a.b.c.example.net", "localhost",        "ex-ample.de"};
  std::string list;
  std::vector<std::string> seen;
  for (int i = 0; i < lines; ++i) {
    const unsigned pick = random() % 100;
    if (pick < 4) {
      list += "no address on line " + std::to_string(i) + "\n";
      continue;
    }
    std::string address;
    if (pick < 20 && !seen.empty()) {
      address = seen[random() % seen.size()];  // a duplicate
      if (pick < 10) {
        for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
    } else {
      address =
          "user" + std::to_string(random() % 50000) + "@" + domains[random() % std::size(domains)];
      if (seen.size() < 5000) seen.push_back(address);
    }
    const std::string name = names[random() % std::size(names)];
    if (name.empty()) {
      list += address;
    } else if (name == "<") {
      list += "<" + address + ">";
    } else {
      list += name + " <" + address + ">";
    }
    if (pick % 9 == 0) list += " (comment " + std::to_string(pick) + ")";
    if (pick % 7 == 0) list += "  \t";
    list += "\n";
  }
  return list;
}

class SortBeyondMemoryTest : public ActionFixture {
 protected:
  SortBeyondMemoryTest() { settings_.SetInt("EnableLog", 1); }

  void Use(SortKey sort_type, bool reverse, bool unique) {
    settings_.SetInt("SortType", static_cast<int>(sort_type));
    settings_.SetInt("SortReverse", reverse ? 1 : 0);
    settings_.SetInt("SortRemoveDupes", unique ? 1 : 0);
  }

  // The memory budget of the next runs, in megabytes (0: automatic, which
  // these lists fit in).
  void UseMemory(int megabytes) { settings_.SetInt("MemoryLimit", megabytes); }

  // The action's log lines (those after the loader's), with their durations
  // taken out.
  std::vector<std::string> Logs() const {
    static const std::regex kNumbers(R"(\d+\.\d\d second)");
    std::vector<std::string> logs;
    bool action = false;
    for (const std::string& log : reporter_.Logs()) {
      action = action || log.starts_with("Processing the source file");
      if (action) logs.push_back(std::regex_replace(log, kNumbers, "#"));
    }
    return logs;
  }

  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

struct Outcome {
  bool result = false;
  std::string output;
  std::vector<std::string> logs;
  std::vector<std::string> details;
};

class SortEveryKeyBeyondMemoryTest : public SortBeyondMemoryTest,
                                     public ::testing::WithParamInterface<SortKey> {};

TEST_P(SortEveryKeyBeyondMemoryTest, SameBytesAsTheSortInMemory) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  for (const bool reverse : {false, true}) {
    for (const bool unique : {false, true}) {
      SCOPED_TRACE(std::string(reverse ? "reverse" : "ascending") + (unique ? ", unique" : ""));
      Use(GetParam(), reverse, unique);
      Outcome runs[2];
      for (int budget = 0; budget < 2; ++budget) {
        UseMemory(budget == 0 ? 0 : 1);
        Outcome& outcome = runs[budget];
        // Beside the result's temporary file, one file per run while sorting:
        // several runs.
        std::size_t files_sorting = 0;
        OnStatus("Sorting...",
                 [this, &files_sorting](JobRun&) { files_sorting = TempFilesLeft(); });
        outcome.result = Run(kSort);
        if (budget == 0) {
          EXPECT_EQ(files_sorting, 1u);
        } else {
          EXPECT_GE(files_sorting, 4u);
        }
        outcome.output = Read("out.txt");
        outcome.logs = Logs();
        // The action's detail lines (the loader's are not its).
        outcome.details = reporter_.Details();
        std::erase_if(outcome.details, [](const std::string& d) { return !d.starts_with("DUP"); });
        std::filesystem::remove(dir_ / "out.txt");
        EXPECT_EQ(TempFilesLeft(), 0u);
      }
      ASSERT_TRUE(runs[0].result);
      EXPECT_EQ(runs[1].result, runs[0].result);
      EXPECT_TRUE(runs[1].output == runs[0].output) << "the results differ";
      EXPECT_EQ(runs[1].logs, runs[0].logs);
      EXPECT_EQ(runs[1].details, runs[0].details);
      EXPECT_EQ(runs[0].details.empty(), !unique);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SortEveryKeyBeyondMemoryTest,
                         ::testing::Values(SortKey::kLine, SortKey::kAddress, SortKey::kDomain,
                                           SortKey::kFirstLevel, SortKey::kSecondLevel));

// Beyond the budget a sort by address reads the list once, keeps its lines in
// the runs and writes no cache: every log and detail line of the sort in
// memory (the loader's too) but the cache's, which the budget's message
// replaces, and the same bytes on one worker and on three.
TEST_F(SortBeyondMemoryTest, ByAddressStreamsWithEveryLineOfTheSortInMemory) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  static const std::regex kNumbers(R"(\d+\.\d\d second)");
  auto all_logs = [this] {
    std::vector<std::string> logs;
    for (const std::string& log : reporter_.Logs()) {
      logs.push_back(std::regex_replace(log, kNumbers, "#"));
    }
    return logs;
  };
  const std::string source = (dir_ / "source.txt").string();
  const std::string not_cached = "The list '" + source +
                                 "' is larger than the memory budget: it is processed through "
                                 "temporary files, and no cache file is written for it";
  for (const bool reverse : {false, true}) {
    for (const bool unique : {false, true}) {
      SCOPED_TRACE(std::string(reverse ? "reverse" : "ascending") + (unique ? ", unique" : ""));
      Use(SortKey::kAddress, reverse, unique);
      UseMemory(0);
      std::filesystem::remove(dir_ / "source.txt.plkcache");
      ASSERT_TRUE(Run(kSort));
      const std::string expected = Read("out.txt");
      std::vector<std::string> expected_logs = all_logs();
      const std::vector<std::string> expected_details = reporter_.Details();
      const auto save = std::find(expected_logs.begin(), expected_logs.end(), "Save cache");
      ASSERT_NE(save, expected_logs.end());
      *save = not_cached;
      std::erase_if(expected_logs,
                    [](const std::string& log) { return log.starts_with("Save cache time"); });
      // The loader's detail lines (lines without an address) and the sort's.
      EXPECT_TRUE(std::any_of(expected_details.begin(), expected_details.end(),
                              [](const std::string& d) { return d.starts_with("INV"); }));
      EXPECT_EQ(std::any_of(expected_details.begin(), expected_details.end(),
                            [](const std::string& d) { return d.starts_with("DUP"); }),
                unique);
      std::filesystem::remove(dir_ / "out.txt");
      std::filesystem::remove(dir_ / "source.txt.plkcache");

      for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " workers");
        WriteJobThreads(threads, store_);
        UseMemory(1);
        ASSERT_TRUE(Run(kSort));
        EXPECT_TRUE(Read("out.txt") == expected) << "the results differ";
        EXPECT_EQ(all_logs(), expected_logs);
        EXPECT_EQ(reporter_.Details(), expected_details);
        EXPECT_FALSE(Exists("source.txt.plkcache"));
        EXPECT_EQ(TempFilesLeft(), 0u);
        std::filesystem::remove(dir_ / "out.txt");
      }
      WriteJobThreads(3, store_);
    }
  }
}

// With international addresses, a composed and a decomposed form of one
// address are one address, and so are two that fold to one (STRASSE, straße); a unique sort beyond
// the budget keeps the first of them, as in memory.
TEST_F(SortBeyondMemoryTest, InternationalFormsOfOneAddressAreOneBeyondTheBudget) {
  settings_.SetInt("IntlAddresses", 1);
  std::string list = "J\xC3\xBCrgen <j\xC3\xBCrgen@b\xC3\xBCcher.de>\n";  // ü composed
  list += GeneratedList(kLines);
  list += "ju\xCC\x88rgen@b\xC3\xBCcher.de\n";  // u and a combining diaeresis
  list += "STRASSE@b\xC3\xBCcher.de\n";         // folds as the next one does
  list +=
      "stra\xC3\x9F"
      "e@b\xC3\xBCcher.de\n";
  UseSource(list);
  Use(SortKey::kAddress, false, true);
  UseMemory(0);
  ASSERT_TRUE(Run(kSort));
  const std::string expected = Read("out.txt");
  ASSERT_EQ(expected.find("ju\xCC\x88rgen"), std::string::npos) << "dropped in memory";
  ASSERT_EQ(expected.find("stra\xC3\x9F"), std::string::npos) << "dropped in memory";
  std::filesystem::remove(dir_ / "out.txt");
  std::filesystem::remove(dir_ / "source.txt.plkcache");
  UseMemory(1);
  ASSERT_TRUE(Run(kSort));
  EXPECT_TRUE(Read("out.txt") == expected) << "the results differ";
  settings_.SetInt("IntlAddresses", 0);
}

TEST_F(SortBeyondMemoryTest, FullTemporaryFolderEndsCleanly) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  UseMemory(1);
  Use(SortKey::kAddress, false, true);
  const std::string tmp = (dir_ / "tmp").string() + "/";
  // Room for a few runs, or for none; the list's cache is written before.
  for (const long long room : {0LL, 3000000LL}) {
    SCOPED_TRACE("room " + std::to_string(room));
    testing::WriteBytes(dir_ / "out.txt", "old\r\n");
    testing::FaultyFileSystem fs;
    fs_ = &fs;
    OnStatus("Processing source file", [&fs, room](JobRun&) { fs.write_budget = room; });
    EXPECT_FALSE(Run(kSort));
    fs_ = nullptr;
    EXPECT_TRUE(reporter_.LogContains("Unable to write the sort's temporary file '" + tmp));
    EXPECT_TRUE(reporter_.LogContains("No space left on device"));
    EXPECT_TRUE(reporter_.LogContains("Free some room in the temporary folder '" + tmp +
                                      "' and try again"));
    EXPECT_FALSE(reporter_.LogContains("Saving to the temporary file..."));
    EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
    EXPECT_EQ(Read("out.txt"), "old\r\n");
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
  }
}

// The result beyond the budget is written from the merge: a disk that fills
// up under it is told, and nothing is committed.
TEST_F(SortBeyondMemoryTest, ResultThatCannotBeWrittenIsToldAndNotCommitted) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  UseMemory(1);
  Use(SortKey::kAddress, true, false);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  testing::FaultyFileSystem fs;
  fs_ = &fs;
  // The runs are written by then: only the result's writes fail.
  OnStatus("Sorting done!", [&fs](JobRun&) { fs.write_budget = 5; });
  EXPECT_FALSE(Run(kSort));
  fs_ = nullptr;
  EXPECT_TRUE(reporter_.LogContains("Unable to write to file '"));
  EXPECT_TRUE(reporter_.LogContains("No space left on device"));
  EXPECT_FALSE(reporter_.LogContains("saved successfully"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(SortBeyondMemoryTest, RunsCutShortEndTheJobCleanly) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  UseMemory(1);
  Use(SortKey::kDomain, true, false);
  testing::WriteBytes(dir_ / "out.txt", "old\r\n");
  // Once the runs are written (the result's temporary file is still empty),
  // they lose their second half.
  OnStatus("Sorting done!", [this](JobRun&) {
    for (const std::string& name : TempFiles()) {
      const std::filesystem::path path = dir_ / "tmp" / name;
      std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    }
  });
  EXPECT_FALSE(Run(kSort));
  EXPECT_TRUE(reporter_.LogContains("Unable to read the sort's temporary file '" +
                                    (dir_ / "tmp").string() + "/"));
  EXPECT_FALSE(reporter_.LogContains("lines are saved successfully"));
  EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
  EXPECT_EQ(Read("out.txt"), "old\r\n");
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(SortBeyondMemoryTest, StopInEveryPhaseLeavesNoFile) {
  const struct {
    const char* status;  // the stop is requested on this status
    const char* logged;  // the last phase that ran logs this
    const char* not_logged;
  } cases[] = {
      {"Processing file: 150000", "Total loaded: ", "Sorting..."},  // runs written
      {"Sorting...", "Sort time ", "Saving to the temporary file..."},
      {"Saving file: 10000", "lines are saved successfully", "Moving temporary file"},  // merging
  };
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  UseMemory(1);
  // By line: keys in runs; by address: the lines themselves in runs.
  for (const SortKey sort_type : {SortKey::kLine, SortKey::kAddress})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.status) +
                   (sort_type == SortKey::kLine ? ", by line" : ", by address"));
      Use(sort_type, false, false);
      testing::WriteBytes(dir_ / "out.txt", "old\r\n");
      bool had_runs = false;
      OnStatus(c.status, [this, &had_runs](JobRun& job) {
        had_runs = TempFiles().size() >= 3;  // beside the result's temporary file
        job.RequestStop();
      });
      EXPECT_FALSE(Run(kSort));
      EXPECT_TRUE(had_runs);
      EXPECT_TRUE(reporter_.LogContains(c.logged));
      EXPECT_FALSE(reporter_.LogContains(c.not_logged));
      EXPECT_TRUE(reporter_.LogContains("Stopped by the user"));
      EXPECT_EQ(Read("out.txt"), "old\r\n");
      EXPECT_EQ(reporter_.LastStatus(), "Operation aborted!");
      EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    }
}

TEST_F(SortBeyondMemoryTest, RunsOfAKilledJobAreRemovedByTheNextRun) {
  UseSource(testing::CrLfLines(GeneratedList(kLines)));
  UseMemory(1);
  Use(SortKey::kAddress, false, false);
  ASSERT_TRUE(Run(kSort));
  const std::string expected = Read("out.txt");
  std::filesystem::remove(dir_ / "out.txt");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed once the runs are written.
    hook_ = [](JobRun&, const Report& report) {
      if (report.kind == testing::ReportKind::kStatus &&
          Utf16ToUtf8(report.text) == "Sorting done!") {
        ::kill(::getpid(), SIGKILL);
      }
    };
    Run(kSort);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The runs and the result's temporary file.
  const std::vector<std::string> left = TempFiles();
  ASSERT_GE(left.size(), 4u);
  EXPECT_FALSE(Exists("out.txt"));

  ASSERT_TRUE(Run(kSort));
  EXPECT_EQ(Read("out.txt"), expected);
  const std::vector<std::string> details = reporter_.Details();
  for (const std::string& name : left) {
    const std::string removed = "Removed the temporary file '" + (dir_ / "tmp" / name).string() +
                                "' that an ended run left behind";
    EXPECT_NE(std::find(details.begin(), details.end(), removed), details.end()) << name;
  }
  EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

}  // namespace
}  // namespace plk
