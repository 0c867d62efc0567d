// plk-cli when memory runs out: each job runs in a child process whose
// address space (RLIMIT_AS) is large enough for the program to start and to
// run the job on a small list, but too small for the job's tables or lines on
// a larger one. The job must end with the out-of-memory message, "Operation
// aborted!" and exit status 1 - never an abort - and leave the destination,
// the lists and the temporary folder as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "test_support/cli_fixture.h"

namespace plk {
namespace {

using testing::ChildArguments;
using testing::ProgramResult;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

constexpr rlim_t kMiB = rlim_t{1} << 20;
// What the job may use beyond what it needs for the small list. The larger
// lists need several times as much (their mapping, their tables, their
// lines).
constexpr rlim_t kHeadroom = 8 * kMiB;
// The small job completes without its worker threads when their stacks do
// not fit; a job on workers gets room for three stacks more, so that its
// threads do start.
constexpr rlim_t kThreeStacks = 3 * 9 * kMiB;

// RunProgram with the child's address space limited to `limit` bytes. Its
// standard input is /dev/null, or a pipe that the bytes of the file `input`
// are written to (by a process of their own, outside the limit).
ProgramResult RunWithAddressSpace(rlim_t limit, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env,
                                  const std::string& input = std::string()) {
  TempDir capture;
  const auto out_path = capture / "out";
  const auto err_path = capture / "err";
  const ChildArguments child(program, args, env);
  ProgramResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = -1;
    if (input.empty()) {
      in = ::open("/dev/null", O_RDONLY);
    } else {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(126);
      const pid_t writer = ::fork();
      if (writer == 0) {
        ::close(ends[0]);
        const int file = ::open(input.c_str(), O_RDONLY);
        char buffer[65536];
        ssize_t n = 0;
        while (file >= 0 && (n = ::read(file, buffer, sizeof buffer)) > 0) {
          for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(ends[1], buffer + done, static_cast<std::size_t>(n - done));
            if (w <= 0) ::_exit(0);  // the program stopped reading
            done += w;
          }
        }
        ::_exit(0);
      }
      ::close(ends[1]);
      in = writer > 0 ? ends[0] : -1;
    }
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    const rlimit space{limit, limit};
    if (::setrlimit(RLIMIT_AS, &space) != 0) ::_exit(125);
    ::execve(program.c_str(), child.argv(), child.envp());
    ::_exit(127);
  }
  if (pid > 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadBytes(out_path);
  result.err = ReadBytes(err_path);
  return result;
}

// `count` distinct addresses with names (a donor for rich), one a line.
std::string AddressLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "Member " + n + " <member" + n + "@host" + std::to_string(i % 997) + ".example.org>\n";
  }
  return text;
}

// A few short lines and one line of 16 MB: a job that holds no list in
// memory still reads that line whole.
std::string WithHugeLine() {
  std::string text = "a@x.org\nb@y.org\n";
  text.append(16 * kMiB, 'q');
  text += "@z.org\nc@x.org\n";
  return text;
}

// Every file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadBytes(entry.path());
    }
  }
  return files;
}

struct OutOfMemoryCase {
  const char* name;
  // Arguments; "@name" is the file `name` in the lists' folder.
  std::vector<std::string> small_args;  // completes
  std::vector<std::string> large_args;  // runs out of memory
  std::string list;                     // the list the message names
  rlim_t extra = 0;                     // beyond the headroom
  // When set, standard input is a pipe that gives small.txt to the small
  // job and large.txt to the large one ("-" in the arguments reads it); the
  // list is then parsed while it arrives, and `list` is empty (the message's
  // name is the list's temporary copy, not checked).
  bool piped = false;
};

// plk-cli run under a limit, with its lists in the folder "lists".
class LimitedRunFixture : public testing::CliFixture {
 protected:
  std::string P(const std::string& name) const { return (dir_ / "lists" / name).string(); }

  ProgramResult RunLimited(rlim_t limit, const std::vector<std::string>& args) {
    std::vector<std::string> resolved;
    for (const std::string& arg : args) {
      resolved.push_back(arg.size() > 1 && arg[0] == '@' ? P(arg.substr(1)) : arg);
    }
    return RunWithAddressSpace(limit, PLK_CLI_PATH, resolved, Environment(), input_);
  }

  std::string input_;  // the list standard input gives, or "" for none
};

class OutOfMemoryTest : public LimitedRunFixture,
                        public ::testing::WithParamInterface<OutOfMemoryCase> {
 protected:
  // The smallest address space, to 1 MB, in which `args` complete; 0 when
  // they do not complete even in 512 MB.
  rlim_t SmallestToComplete(const std::vector<std::string>& args) {
    rlim_t fails = 8 * kMiB;
    rlim_t completes = 512 * kMiB;
    if (RunLimited(completes, args).exit_code != 0) return 0;
    while (completes - fails > kMiB) {
      const rlim_t middle = fails + (completes - fails) / 2 / kMiB * kMiB;
      (RunLimited(middle, args).exit_code == 0 ? completes : fails) = middle;
    }
    return completes;
  }
};

// Each action that holds a list's tables (dedupe, sort unique, exclude,
// rich) or reads a line whole (split, filter, correct), on the job's thread
// and on workers (dedupe also from a pipe, parsed while it arrives): the job
// completes on the small lists in the limit found for them plus the
// headroom, and on the large ones ends with the message naming the list,
// what to do, "Operation aborted!" and exit status 1; the destination (a
// file with old bytes, or a split part that existed and would be appended
// to), the lists and the temporary folder are as before.
TEST_P(OutOfMemoryTest, JobEndsWithTheMessageAndTouchesNothing) {
  const OutOfMemoryCase& c = GetParam();
  std::filesystem::create_directories(dir_ / "lists" / "parts");
  WriteBytes(dir_ / "lists" / "small.txt", AddressLines(200));
  WriteBytes(dir_ / "lists" / "large.txt", AddressLines(250000));
  WriteBytes(dir_ / "lists" / "huge_line.txt", WithHugeLine());
  WriteBytes(dir_ / "lists" / "one.txt", "member7@host7.example.org\n");

  if (c.piped) input_ = P("small.txt");
  const rlim_t needed = SmallestToComplete(c.small_args);
  ASSERT_NE(needed, 0u) << "the small job does not complete";
  const rlim_t limit = needed + kHeadroom + c.extra;
  const ProgramResult small = RunLimited(limit, c.small_args);
  ASSERT_EQ(small.exit_code, 0) << "limit " << limit / kMiB << " MB\n" << small.out << small.err;

  WriteBytes(dir_ / "lists" / "out.txt", "old result\n");
  WriteBytes(dir_ / "lists" / "parts" / "huge_line-000", "old part\n");
  std::filesystem::remove_all(dir_ / "tmp");
  std::filesystem::create_directories(dir_ / "tmp");
  const auto before = FilesBelow(dir_ / "lists");

  if (c.piped) input_ = P("large.txt");
  const ProgramResult r = RunLimited(limit, c.large_args);
  EXPECT_EQ(r.exit_code, 1) << "limit " << limit / kMiB << " MB\n" << r.out << r.err;
  const std::string named = c.piped ? c.list : P(c.list);
  EXPECT_NE(r.out.find("Not enough memory to process '" + named), std::string::npos)
      << r.out << r.err;
  EXPECT_NE(r.out.find("Close other programs to free memory"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Operation aborted!"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  EXPECT_TRUE(FilesBelow(dir_ / "lists") == before) << "a list or the destination changed";
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp")) << "a temporary file was left";
}

// Names the case in test output.
void PrintTo(const OutOfMemoryCase& c, std::ostream* os) { *os << c.name; }

const OutOfMemoryCase kCases[] = {
    {"Dedupe",
     {"dedupe", "@small.txt", "-o", "@out.txt", "--threads", "1"},
     {"dedupe", "@large.txt", "-o", "@out.txt", "--threads", "1"},
     "large.txt"},
    {"DedupeOnWorkers",
     {"dedupe", "@small.txt", "-o", "@out.txt", "--threads", "3"},
     {"dedupe", "@large.txt", "-o", "@out.txt", "--threads", "3"},
     "large.txt",
     kThreeStacks},
    {"SortUnique",
     {"sort", "@small.txt", "-o", "@out.txt", "--by", "address", "--unique", "--threads", "1"},
     {"sort", "@large.txt", "-o", "@out.txt", "--by", "address", "--unique", "--threads", "1"},
     "large.txt"},
    {"SortUniqueOnWorkers",
     {"sort", "@small.txt", "-o", "@out.txt", "--by", "address", "--unique", "--threads", "3"},
     {"sort", "@large.txt", "-o", "@out.txt", "--by", "address", "--unique", "--threads", "3"},
     "large.txt",
     kThreeStacks},
    {"Exclude",
     {"exclude", "@one.txt", "@small.txt", "-o", "@out.txt", "--threads", "1"},
     {"exclude", "@one.txt", "@large.txt", "-o", "@out.txt", "--threads", "1"},
     "one.txt"},
    {"MakeRich",
     {"rich", "@one.txt", "@small.txt", "-o", "@out.txt", "--threads", "1"},
     {"rich", "@one.txt", "@large.txt", "-o", "@out.txt", "--threads", "1"},
     "one.txt"},
    {"Split",
     {"split", "@small.txt", "--by", "count", "--param", "1000", "--dir", "@parts"},
     {"split", "@huge_line.txt", "--by", "count", "--param", "1000", "--dir", "@parts"},
     "huge_line.txt"},
    {"Filter",
     {"filter", "@small.txt", "-o", "@out.txt", "--contain", "spam", "--threads", "1"},
     {"filter", "@huge_line.txt", "-o", "@out.txt", "--contain", "spam", "--threads", "1"},
     "huge_line.txt"},
    {"FilterOnWorkers",
     {"filter", "@small.txt", "-o", "@out.txt", "--contain", "spam", "--threads", "3"},
     {"filter", "@huge_line.txt", "-o", "@out.txt", "--contain", "spam", "--threads", "3"},
     "huge_line.txt",
     kThreeStacks},
    {"DedupeFromPipeOnWorkers",
     {"dedupe", "-", "-o", "@out.txt", "--threads", "3"},
     {"dedupe", "-", "-o", "@out.txt", "--threads", "3"},
     "",
     kThreeStacks,
     true},
    {"Correct",
     {"correct", "@small.txt", "-o", "@out.txt", "--threads", "1"},
     {"correct", "@huge_line.txt", "-o", "@out.txt", "--threads", "1"},
     "huge_line.txt"},
};

INSTANTIATE_TEST_SUITE_P(Actions, OutOfMemoryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OutOfMemoryCase>& info) {
                           return std::string(info.param.name);
                         });

// Every limit from the smallest the program loads in up to the one in which
// the job completes: each run completes, or ends with exit status 1 and the
// out-of-memory message (of the job, or of the start when even the command
// line does not fit), leaving the destination as it was and no temporary
// file or split part; never a signal or an abort. Each job runs on 15
// workers (their stacks and arenas take most of the room, and a list's
// digest is taken on a thread of its own meanwhile); correct and split,
// which hold no list, on a shorter one, so that their runs stay short.
struct LimitSweepCase {
  const char* name;
  std::vector<std::string> args;  // "@name" is the file `name` in the lists' folder
};

// Names the case in test output.
void PrintTo(const LimitSweepCase& c, std::ostream* os) { *os << c.name; }

const LimitSweepCase kSweepCases[] = {
    {"Dedupe", {"dedupe", "@large.txt", "-o", "@out.txt", "--threads", "15"}},
    {"SortUnique",
     {"sort", "@large.txt", "-o", "@out.txt", "--by", "address", "--unique", "--threads", "15"}},
    {"Exclude", {"exclude", "@one.txt", "@large.txt", "-o", "@out.txt", "--threads", "15"}},
    {"MakeRich", {"rich", "@one.txt", "@large.txt", "-o", "@out.txt", "--threads", "15"}},
    {"Report", {"report", "@large.txt", "--threads", "15"}},
    {"Filter", {"filter", "@large.txt", "-o", "@out.txt", "--contain", "spam", "--threads", "15"}},
    {"Correct", {"correct", "@mid.txt", "-o", "@out.txt", "--threads", "15"}},
    {"Split", {"split", "@mid.txt", "--by", "count", "--param", "1000", "--dir", "@parts"}},
};

class OutOfMemorySweep : public LimitedRunFixture,
                         public ::testing::WithParamInterface<LimitSweepCase> {};

TEST_P(OutOfMemorySweep, NoLimitEndsInASignal) {
  const LimitSweepCase& c = GetParam();
  std::filesystem::create_directories(dir_ / "lists" / "parts");
  WriteBytes(dir_ / "lists" / "large.txt", AddressLines(120000));
  WriteBytes(dir_ / "lists" / "mid.txt", AddressLines(5000));
  WriteBytes(dir_ / "lists" / "one.txt", "member7@host7.example.org\n");
  const auto run = [&](rlim_t limit) {
    WriteBytes(dir_ / "lists" / "out.txt", "old result\n");
    std::filesystem::remove_all(dir_ / "lists" / "parts");
    std::filesystem::create_directories(dir_ / "lists" / "parts");
    std::filesystem::remove_all(dir_ / "tmp");
    std::filesystem::create_directories(dir_ / "tmp");
    // Every run parses the list: no cache from an earlier one.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "lists")) {
      if (entry.path().extension() == ".plkcache") std::filesystem::remove(entry.path());
    }
    return RunLimited(limit, c.args);
  };
  // The program loads from `loads` on (below, the loader itself gives up:
  // 127); the job completes from `completes` on.
  rlim_t loads_not = 8 * kMiB;
  rlim_t loads = 1024 * kMiB;
  const ProgramResult unlimited = run(loads);
  ASSERT_EQ(unlimited.exit_code, 0) << "the job does not complete in " << loads / kMiB << " MB\n"
                                    << unlimited.out << unlimited.err;
  rlim_t completes = loads;
  rlim_t fails = loads_not;
  while (completes - fails > kMiB) {
    const rlim_t middle = fails + (completes - fails) / 2 / kMiB * kMiB;
    (run(middle).exit_code == 0 ? completes : fails) = middle;
  }
  while (loads - loads_not > kMiB) {
    const rlim_t middle = loads_not + (loads - loads_not) / 2 / kMiB * kMiB;
    (run(middle).exit_code != 127 ? loads : loads_not) = middle;
  }
  ASSERT_LT(loads, completes);
  // By the megabyte just above the loader's edge (where the start runs out),
  // then in 20 steps up to where the job completes.
  std::vector<rlim_t> limits;
  for (rlim_t limit = loads; limit < loads + 6 * kMiB; limit += kMiB) limits.push_back(limit);
  const rlim_t step = std::max<rlim_t>(kMiB, (completes - loads) / 20);
  for (rlim_t limit = loads + 6 * kMiB; limit < completes; limit += step) limits.push_back(limit);
  for (const rlim_t limit : limits) {
    const ProgramResult r = run(limit);
    const std::string where = std::to_string(limit / kMiB) + " MB\n" + r.out + r.err;
    if (r.exit_code == 0) continue;
    EXPECT_EQ(r.exit_code, 1) << where;
    if (r.exit_code != 1) continue;
    const std::string said = r.out + r.err;
    EXPECT_TRUE(said.find("Not enough memory to process '") != std::string::npos ||
                said.find("Not enough memory to start") != std::string::npos)
        << where;
    EXPECT_EQ(said.find("terminate called"), std::string::npos) << where;
    EXPECT_EQ(ReadBytes(dir_ / "lists" / "out.txt"), "old result\n") << where;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "lists" / "parts")) << where;
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp"))
        << "a temporary file was left at " << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Actions, OutOfMemorySweep, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<LimitSweepCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace plk
