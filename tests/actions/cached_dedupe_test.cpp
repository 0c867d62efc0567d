// Dedupe from a valid parsed-list cache gives, on several workers, exactly
// what it gives on one: the same result bytes, log lines, detail lines,
// statuses and progress steps, the cache left as it was. The lists are a few
// megabytes, so that runs of kept lines cross the borders of the workers'
// chunks, in every shape of line end and encoding the reader knows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "engine/job_request.h"
#include "test_support/action_fixture.h"

namespace plk::testing {
namespace {

constexpr int kDedupe = 0;

// What one run left.
struct DedupeRun {
  bool result = false;
  std::string output;
  std::string cache;
  std::vector<std::string> logs;
  std::vector<std::string> details;
  std::vector<std::string> statuses;
  std::vector<int> progress;
};

// The lines of a list: mostly bare addresses (written as read), repeated
// ones in another letter case, names, lines without an address, blanks.
std::vector<std::string> MakeLines(std::size_t count) {
  std::vector<std::string> lines;
  std::uint32_t state = 20261220;
  auto below = [&state](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pick = below(100);
    const std::uint32_t n = pick < 30 && i > 0 ? below(static_cast<std::uint32_t>(i)) : i;
    std::string address = "user" + std::to_string(n) + "@host" + std::to_string(n % 97) + ".com";
    if (pick < 15) {
      for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (pick >= 90 && pick < 94) {
      lines.push_back("Name " + std::to_string(n) + " <" + address + ">");
    } else if (pick >= 94 && pick < 97) {
      lines.push_back("no address here " + std::to_string(i));
    } else if (pick >= 97) {
      lines.push_back("");
    } else {
      lines.push_back(address);
    }
  }
  // The last line is kept and written as read.
  lines.back() = "last.line@example.net";
  return lines;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

struct ListShape {
  const char* name;
  const char* line_end;   // after every line (the first line's tells the list's)
  const char* other_end;  // after every 7th line instead, when not null
  bool final_end;         // the last line has its line end
  bool byte_order_mark;   // UTF-8 EF BB BF first
  bool utf16;             // UTF-16LE with FF FE first
};

std::string MakeList(const ListShape& shape, const std::vector<std::string>& lines) {
  std::string list = shape.byte_order_mark ? "\xEF\xBB\xBF" : "";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    list += lines[i];
    if (i + 1 == lines.size() && !shape.final_end) break;
    list += shape.other_end != nullptr && i % 7 == 6 ? shape.other_end : shape.line_end;
  }
  return shape.utf16 ? "\xFF\xFE" + Utf16Le(list) : list;
}

// The progress steps after the first 100 (the end of the load).
std::vector<int> PassProgress(const std::vector<int>& progress) {
  const auto end_of_load = std::find(progress.begin(), progress.end(), 100);
  if (end_of_load == progress.end()) return {};
  return std::vector<int>(end_of_load + 1, progress.end());
}

class CachedDedupeTest : public ActionFixture {
 protected:
  DedupeRun RunDedupe(int threads) {
    WriteJobThreads(threads, store_);
    DedupeRun run;
    run.result = Run(kDedupe);
    run.output = Exists("out.txt") ? Read("out.txt") : std::string();
    run.cache = Exists("source.txt.plkcache") ? Read("source.txt.plkcache") : std::string();
    const std::regex timing(R"([0-9]+[.][0-9]+ second|\(-?[0-9]+ lines/sec\))");
    for (const std::string& log : reporter_.Logs()) {
      run.logs.push_back(std::regex_replace(log, timing, "T"));
    }
    for (const std::string& status : reporter_.Statuses()) {
      run.statuses.push_back(std::regex_replace(status, timing, "T"));
    }
    run.details = reporter_.Details();
    run.progress = reporter_.Progress();
    return run;
  }
};

TEST_F(CachedDedupeTest, SameOnWorkersAsOnOneThreadFromTheCache) {
  const std::vector<std::string> lines = MakeLines(90000);
  const ListShape shapes[] = {
      {"LF", "\n", nullptr, true, false, false},
      {"CR LF", "\r\n", nullptr, true, false, false},
      {"CR LF with some LF lines", "\r\n", "\n", true, false, false},
      {"LF with some CR LF lines", "\n", "\r\n", true, false, false},
      {"CR", "\r", nullptr, true, false, false},
      {"no line end after the last line", "\n", nullptr, false, false, false},
      {"UTF-8 byte-order mark", "\r\n", nullptr, false, true, false},
      {"UTF-16LE", "\r\n", nullptr, true, false, true},
  };
  for (const ListShape& shape : shapes) {
    for (const int details : {0, 1}) {
      SCOPED_TRACE(std::string(shape.name) + (details ? ", detail lines" : ", no detail lines"));
      settings_.SetInt("EnableLog", details);
      UseSource(MakeList(shape, lines));
      std::filesystem::remove(dir_ / "source.txt.plkcache");
      // The first run parses the list and writes its cache; the others read it.
      const DedupeRun parsed = RunDedupe(1);
      ASSERT_TRUE(parsed.result);
      ASSERT_FALSE(parsed.cache.empty());
      const DedupeRun one = RunDedupe(1);
      ASSERT_TRUE(one.result);
      EXPECT_TRUE(reporter_.LogContains("Loading the file cache"));
      EXPECT_TRUE(one.output == parsed.output) << "the cached run's result differs";
      const DedupeRun many = RunDedupe(3);
      ASSERT_TRUE(many.result);
      EXPECT_TRUE(many.output == one.output) << "the workers' result differs";
      EXPECT_TRUE(many.cache == parsed.cache) << "the cache changed";
      EXPECT_EQ(many.logs, one.logs);
      EXPECT_TRUE(many.details == one.details) << "detail lines differ";
      EXPECT_EQ(many.statuses, one.statuses);
      // The cache is read with progress steps on one thread and beside the
      // digest without; the pass's steps follow the load's 100.
      EXPECT_EQ(PassProgress(many.progress), PassProgress(one.progress));
      EXPECT_GT(PassProgress(one.progress).size(), 50u);
      if (details) EXPECT_FALSE(many.details.empty());
    }
  }
}

// A stop asked for when the rate status of a line goes out ends the pass
// after that very line, on the workers as on one thread: the summary counts
// the lines up to it.
TEST_F(CachedDedupeTest, StopAtARateStatusCountsTheLinesUpToIt) {
  settings_.SetInt("EnableLog", 0);
  UseSource(MakeList({"LF", "\n", nullptr, true, false, false}, MakeLines(90000)));
  ASSERT_TRUE(RunDedupe(1).result);  // writes the cache
  std::vector<std::string> summaries;
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    OnStatus("Processing file: 30000", [](JobRun& job) { job.RequestStop(); });
    const DedupeRun stopped = RunDedupe(threads);
    hook_ = nullptr;
    EXPECT_FALSE(stopped.result);
    std::string summary;
    for (const std::string& log : stopped.logs) {
      if (log.find("lines are saved") != std::string::npos ||
          log.find("filtered out") != std::string::npos) {
        summary += log + "\n";
      }
    }
    EXPECT_FALSE(summary.empty());
    summaries.push_back(summary);
  }
  EXPECT_EQ(summaries[0], summaries[1]);
}

}  // namespace
}  // namespace plk::testing
