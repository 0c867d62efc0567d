// plk-cli in pipelines: lists read from standard input, a FIFO or a device,
// results written to standard output, and the JSON summary of a run.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "test_support/cli_fixture.h"
#include "test_support/json_value.h"
#include "test_support/other_user.h"

namespace plk {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::ProgramResult;
using testing::ReadBytes;
using testing::WriteBytes;

// Runs plk-cli as a child process and checks what a shell pipeline would see: the exit status, the
// exact bytes on standard output, the messages on standard error and the files left behind. Most
// tests build a list in the scratch folder, start the program with Run or RunWithInput, then look
// at the temporary folder and the cache files, since a piped list must leave neither a copy nor a
// cache. Summaries are taken from the last line of whichever stream carries the messages: standard
// error when the result goes to standard output, standard output otherwise. The signal test spawns
// the program itself, because it needs the process id while the job is still waiting.
class PipelineTest : public testing::CliFixture {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Creates the file and returns its full path, so that the result can go straight into an
  // argument list.
  std::string Write(const std::string& name, std::string_view bytes) {
    WriteBytes(dir_ / name, bytes);
    return Path(name);
  }
  // The names left in the temporary folder (copies and results must go).
  std::vector<std::string> TempFolderNames() const {
    std::vector<std::string> names;
    // This form of the iterator throws when the folder is missing, so a run that removed "tmp"
    // itself fails the test instead of passing as empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "tmp")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Whether process `pid` has the file at `path` open.
  static bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code ec;
    // The links under /proc/<pid>/fd hold resolved absolute paths. Without resolving `path` the
    // same way, a scratch folder reached through a symbolic link would never match.
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    // The process may end, or not be readable, while its descriptors are listed. The error code
    // then stops the loop and the answer is false, where the throwing form would end the test.
    for (auto it = std::filesystem::directory_iterator(fds, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      // Kept apart from `ec`, which the loop condition tests: a descriptor closed between the
      // listing and this read must only be skipped, not end the search.
      std::error_code link_ec;
      if (std::filesystem::read_symlink(it->path(), link_ec) == file) return true;
    }
    return false;
  }
  // Every cache file under the scratch folder.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    // The search goes into subfolders, so a cache written beside a temporary copy in "tmp" is
    // found as well as one beside a list.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.path().extension() == ".plkcache") names.push_back(entry.path().string());
    }
    return names;
  }
  // The summary: the last line of `stream`, which must be one JSON object.
  static JsonValue Summary(const std::string& stream) {
    // Trailing newlines go first, or the last line would be the empty one after them. For
    // "Done\n{}\n" the text becomes "Done\n{}", the last newline is at 4 and the line is "{}". A
    // stream with no inner newline is taken whole.
    std::string text = stream;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t start = text.rfind('\n');
    const std::string line = start == std::string::npos ? text : text.substr(start + 1);
    const auto value = ParseJson(line);
    // A function that returns a value cannot use ASSERT, so a bad line is recorded as a failure
    // here and the caller goes on with a default JsonValue.
    EXPECT_TRUE(value && value->type == JsonValue::Type::kObject) << "not a JSON object: " << line;
    return value ? *value : JsonValue{};
  }
  // A missing field is a failure in itself; a field that is null or not a number gives nullopt
  // without one. Compared with a number by EXPECT_EQ, nullopt is unequal to it, so a null count
  // still fails there, while SummaryOfEveryAction uses has_value() to require a number.
  static std::optional<double> Number(const JsonValue& summary, const std::string& name) {
    const JsonValue* field = summary.Field(name);
    EXPECT_NE(field, nullptr) << name;
    if (field == nullptr || field->type != JsonValue::Type::kNumber) return std::nullopt;
    return field->number;
  }
};

// The second address differs from the first only in case, so it counts as the duplicate: three
// lines are read, two written and one removed. The first spelling is the one that stays, and its
// CR LF ending must come through byte for byte.
TEST_F(PipelineTest, StandardInputToStandardOutputKeepsCrLfAndPrintsNothingElse) {
  const std::string input = "a@x.org\r\nA@x.org\r\nb@y.org\r\n";
  ProgramResult r = RunWithInput({"dedupe", "-", "-o", "-"}, input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a@x.org\r\nb@y.org\r\n");
  // The messages went to standard error.
  EXPECT_NE(r.err.find("duplicated/invalid emails are filtered out"), std::string::npos) << r.err;
  EXPECT_TRUE(TempFolderNames().empty());
  EXPECT_TRUE(CacheFiles().empty());

  // The same job again with --quiet and a summary. Standard output already carries the list, so
  // the JSON line must come on standard error, and the result must be the same bytes as before.
  r = RunWithInput({"dedupe", "-", "-o", "-", "--summary", "json", "--quiet"}, input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a@x.org\r\nb@y.org\r\n");
  const JsonValue summary = Summary(r.err);
  EXPECT_EQ(summary.Field("action")->text, "dedupe");
  EXPECT_EQ(summary.Field("source")->text, "-");
  EXPECT_EQ(summary.Field("destination")->text, "-");
  EXPECT_EQ(summary.Field("status")->text, "complete");
  EXPECT_EQ(Number(summary, "exit_code"), 0);
  EXPECT_EQ(Number(summary, "lines_read"), 3);
  EXPECT_EQ(Number(summary, "lines_written"), 2);
  EXPECT_EQ(Number(summary, "duplicates_removed"), 1);
  EXPECT_TRUE(TempFolderNames().empty());
}

// Puts "-" in each position where an action takes a list. The order matters for exclude: the first
// list is the one that is kept, less the addresses of the second, so "d, b" less "a, b, c" leaves
// only d.
TEST_F(PipelineTest, EveryListArgumentCanBeStandardInput) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected;
  };
  // One named list serves all the cases, so a cache made for it by one run may still be there in
  // the next. The cases must not change the list itself.
  const std::string list = Write("list.txt", "a@x.org\nb@x.org\nc@x.org\n");
  const Case cases[] = {
      {{"dedupe", "-"}, "a@x.org\nA@X.org\nb@x.org\n", "a@x.org\nb@x.org\n"},
      {{"exclude", list, "-"}, "B@x.org\n", "a@x.org\nc@x.org\n"},
      {{"exclude", "-", list}, "d@x.org\nb@x.org\n", "d@x.org\n"},
      {{"concat", list, "-"}, "d@x.org\n", "a@x.org\nb@x.org\nc@x.org\nd@x.org\n"},
      {{"rich", list, "-"}, "Bea <b@x.org>\n", "a@x.org\nBea <b@x.org>\nc@x.org\n"},
      {{"sort", "-", "--by", "address", "--reverse"},
       "b@x.org\nc@x.org\na@x.org\n",
       "c@x.org\nb@x.org\na@x.org\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "-"});
    const ProgramResult r = RunWithInput(args, c.input);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.args[0];
    EXPECT_TRUE(TempFolderNames().empty()) << c.args[0];
  }
  // The named lists got their caches; nothing read from standard input did.
  for (const std::string& cache : CacheFiles()) {
    EXPECT_EQ(cache, list + ".plkcache");
  }
}

TEST_F(PipelineTest, ResultToAFileWhileTheSourceComesFromStandardInput) {
  const ProgramResult r =
      RunWithInput({"dedupe", "-", "-o", Path("out.txt")}, "a@x.org\na@x.org\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@x.org\n");
  // Without -o -, the messages stay on standard output.
  EXPECT_NE(r.out.find("duplicated/invalid emails are filtered out"), std::string::npos) << r.out;
  // The split files go to the folder given.
  std::filesystem::create_directories(dir_ / "parts");
  // With one address a part, two addresses must give exactly two files. Every entry in the folder
  // is counted, so a leftover working file would fail the check too.
  const ProgramResult split =
      RunWithInput({"split", "-", "--dir", Path("parts"), "--by", "count", "--param", "1"},
                   "a@x.org\nb@x.org\n");
  EXPECT_EQ(split.exit_code, 0) << split.out << split.err;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "parts"),
                          std::filesystem::directory_iterator()),
            2);
}

// Exit status 2 marks a command line that is refused, as against 1 for a job that starts and
// fails. Nothing may reach standard output, where the next program in a pipeline would take it for
// a list.
TEST_F(PipelineTest, UsageErrorsOfStandardInputAndOutput) {
  const std::string list = Write("list.txt", "a@x.org\n");
  const std::vector<std::vector<std::string>> cases = {
      {"exclude", "-", "-", "-o", "-"},       // standard input only once
      {"dedupe", "-", "--in-place"},          // cannot replace standard input
      {"split", list, "-o", "-"},             // split writes a folder
      {"split", "-"},                         // beside standard input is no folder
      {"dedupe", list, "-o", "-", "--save"},  // a temporary destination stored
  };
  for (const auto& args : cases) {
    const ProgramResult r = RunWithInput(args, "a@x.org\n");
    EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1] << ": " << r.err;
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_TRUE(TempFolderNames().empty()) << args[0];
  }
  // The last case asks for --save, so this shows that a refused command stores no settings either.
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

TEST_F(PipelineTest, StandardOutputNamedByAPathIsStandardOutput) {
  const std::string list = Write("list.txt", "a@x.org\r\nA@x.org\r\nb@y.org\r\n");
  // As an ordinary user where the test runs as root: a run that took the
  // path for a file to replace must not be able to touch /dev.
  testing::GiveTree(dir_.path(), testing::kNobody);
  // Under root the program is started as kNobody; otherwise the fixture's Run is enough, since the
  // test's own user is already an ordinary one.
  auto run = [this](const std::vector<std::string>& args) {
    return testing::IsRoot()
               ? testing::RunProgramAs(testing::kNobody, PLK_CLI_PATH, args, Environment())
               : Run(args);
  };
  // The last two spellings name the same files with a doubled slash and a "." component, so
  // comparing the text with "/dev/stdout" or "/dev/fd/1" alone would not recognise them.
  for (const std::string destination :
       {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/dev//stdout", "/dev/./fd/1"}) {
    const ProgramResult r = run({"dedupe", list, "-o", destination});
    EXPECT_EQ(r.exit_code, 0) << destination << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "a@x.org\r\nb@y.org\r\n") << destination;
    // The messages went to standard error, as with -o -.
    EXPECT_NE(r.err.find("duplicated/invalid emails are filtered out"), std::string::npos)
        << destination << ": " << r.err;
    EXPECT_TRUE(TempFolderNames().empty()) << destination;
    // A temporary destination is never stored.
    const ProgramResult saved = run({"dedupe", list, "-o", destination, "--save"});
    EXPECT_EQ(saved.exit_code, 2) << destination << ": " << saved.err;
    EXPECT_EQ(saved.out, "") << destination;
  }
  // A result moved over the path would have left a regular file in place of the link.
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// The second list does not exist, so the job fails although its source is good. Standard output
// must stay empty with and without a summary, or the next program would take a partial result for
// a whole one.
TEST_F(PipelineTest, AFailedRunWritesNothingToStandardOutput) {
  const std::string list = Write("list.txt", "a@x.org\nb@x.org\n");
  for (const bool with_summary : {false, true}) {
    std::vector<std::string> args = {"exclude", list, Path("missing.txt"), "-o", "-"};
    if (with_summary) args.insert(args.end(), {"--summary", "json"});
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Unable to open file for cache"), std::string::npos) << r.err;
    if (with_summary) {
      const JsonValue summary = Summary(r.err);
      EXPECT_EQ(summary.Field("status")->text, "aborted");
      EXPECT_EQ(Number(summary, "exit_code"), 1);
      // An aborted run has no count of written lines: the field is there but null, which a reader
      // can tell from a run that wrote 0 lines.
      EXPECT_TRUE(summary.Field("lines_written")->is_null());
    }
    EXPECT_TRUE(TempFolderNames().empty());
  }
}

TEST_F(PipelineTest, AFifoAndACharacterDeviceAreReadByPath) {
  const std::string fifo = Path("list.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until something opens it for reading. On the test's own
  // thread that would hang before the program was even started. The stream closes when the lambda
  // returns, which gives the program its end of file.
  std::thread writer([&fifo] {
    std::ofstream out(fifo, std::ios::binary);
    out << "a@x.org\nA@x.org\nb@x.org\n";
  });
  ProgramResult r = Run({"dedupe", fifo, "-o", Path("out.txt")});
  writer.join();
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "out.txt"), "a@x.org\nb@x.org\n");
  EXPECT_TRUE(CacheFiles().empty());
  EXPECT_TRUE(TempFolderNames().empty());

  // A device is read like a pipe: /dev/null is an empty list, not a hang
  // or a cache beside it.
  r = Run({"dedupe", "/dev/null", "-o", Path("out2.txt")});
  // A list with no lines ends with status 1 and creates no destination file.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out2.txt"));
  EXPECT_TRUE(TempFolderNames().empty());
}

// No writer ever opens this FIFO, so Run could not return if the program waited for data before
// refusing --in-place.
TEST_F(PipelineTest, AFifoSourceCannotBeReplacedInPlace) {
  const std::string fifo = Path("list.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const ProgramResult r = Run({"dedupe", fifo, "--in-place"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("is read from a pipe or a device: the result cannot replace it"),
            std::string::npos)
      << r.out;
  // stat only looks at the name and does not open it, so it cannot block on the FIFO. The name
  // must still be a FIFO, not a file with a result.
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PipelineTest, ASignalEndsTheWaitForAFifoWriter) {
  const std::string fifo = Path("list.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both signals must lead to the same orderly end. The FIFO is reused, as the first job leaves it
  // in place.
  for (const int signal : {SIGTERM, SIGINT}) {
    // No writer ever opens the FIFO.
    std::vector<std::string> env_strings;
    for (const auto& [key, value] : Environment()) env_strings.push_back(key + "=" + value);
    std::vector<char*> envp;
    // The pointers are taken only when the vector is complete: a later push_back could move the
    // strings and leave them dangling. `env_strings` must also live until posix_spawn has
    // returned. The same holds for `args` and `argv` below.
    for (auto& s : env_strings) envp.push_back(s.data());
    // posix_spawn finds the end of the array by this null pointer, and likewise for `argv`.
    envp.push_back(nullptr);
    std::vector<std::string> args = {PLK_CLI_PATH, "dedupe",        fifo,
                                     "-o",         Path("out.txt"), "--quiet"};
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Run is of no use here, as it returns only after the program has ended; the signal needs the
    // process id during the wait.
    ASSERT_EQ(posix_spawn(&pid, PLK_CLI_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The signal goes once the job waits: the program holds the FIFO open
    // (without blocking, so that a stop can end the wait). A fixed pause
    // could end before a loaded machine has even started the program, and
    // the signal would then kill it before it handles signals at all.
    const auto open_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!HoldsOpen(pid, fifo) && std::chrono::steady_clock::now() < open_deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Not an ASSERT: returning here would leave the child running and never waited for.
    EXPECT_TRUE(HoldsOpen(pid, fifo)) << "the job never opened the FIFO";
    ::kill(pid, signal);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. A child
    // that ignores the signal therefore costs ten seconds at most, not a hung test run.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The child still runs after the deadline. SIGKILL cannot be handled, so the blocking waitpid
    // after it returns and collects the child; `status` then says nothing about the signal under
    // test, so the loop moves on to the next one.
    if (ended == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the job did not end on signal " << signal;
      continue;
    }
    // The program must catch the signal, tidy up and exit by itself. Had the signal's default
    // action killed it, WIFEXITED would be false and WEXITSTATUS would have no meaning.
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 1) << signal;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
    EXPECT_TRUE(TempFolderNames().empty());
  }
}

TEST_F(PipelineTest, SummaryOfEveryAction) {
  // Five lines: a pair that differs only in case, one line without an address, a plain address,
  // and an address inside other text. For dedupe they add up as 3 written + 1 duplicate + 1
  // invalid = 5, so the last line counts as a usable one.
  const std::string list =
      Write("list.txt", "a@x.org\nA@x.org\nnot an address\nb@y.org\nmail me at c@z.org\n");
  const std::string other = Write("other.txt", "Bob <b@y.org>\n");
  std::filesystem::create_directories(dir_ / "parts");
  // A summary field in neither `counts` nor `empty` is only checked for being there. Null means
  // that the count does not apply to the action, which differs from 0.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, double> counts;  // the fields that must hold these numbers
    std::vector<std::string> empty;        // the fields that must be null
  };
  const std::string out = Path("out.txt");
  // For split, two parts of two lines each hold at most four of the five lines read, so not every
  // line goes into a part. For concat the 5 lines and the 1 line of the other list give 6, with no
  // duplicate removed.
  const Case cases[] = {
      {{"dedupe", list, "-o", out},
       {{"lines_read", 5}, {"lines_written", 3}, {"duplicates_removed", 1}, {"invalid_lines", 1}},
       {"lines_corrected", "lines_filtered", "files_created"}},
      {{"split", list, "--dir", Path("parts"), "--by", "count", "--param", "2"},
       {{"lines_read", 5}, {"files_created", 2}},
       {"duplicates_removed"}},
      {{"concat", list, other, "-o", out}, {{"lines_read", 6}, {"lines_written", 6}}, {}},
      {{"exclude", list, other, "-o", out},
       {{"lines_read", 5}, {"lines_filtered", 1}},
       {"files_created"}},
      {{"rich", list, other, "-o", out}, {{"lines_read", 5}}, {"files_created"}},
      {{"poor", list, "-o", out}, {{"lines_read", 5}, {"lines_written", 5}}, {}},
      {{"correct", list, "-o", out}, {{"lines_read", 5}}, {"lines_filtered"}},
      {{"filter", list, "--contain", "y.org", "-o", out},
       {{"lines_read", 5}, {"lines_written", 3}, {"lines_filtered", 2}},
       {"lines_corrected"}},
      {{"sort", list, "-o", out}, {{"duplicates_removed", 1}}, {"files_created"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--summary", "json"});
    const ProgramResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << c.args[0] << ": " << r.out << r.err;
    // The destination is a file or a folder here, so the messages and the summary stay on standard
    // output.
    const JsonValue summary = Summary(r.out);
    ASSERT_NE(summary.Field("action"), nullptr) << c.args[0];
    EXPECT_EQ(summary.Field("action")->text, c.args[0]);
    EXPECT_EQ(summary.Field("source")->text, list) << c.args[0];
    EXPECT_EQ(summary.Field("status")->text, "complete") << c.args[0];
    for (const char* field : {"destination", "status"}) {
      EXPECT_EQ(summary.Field(field)->type, JsonValue::Type::kString) << c.args[0] << field;
    }
    for (const char* field : {"exit_code", "elapsed_seconds"}) {
      EXPECT_TRUE(Number(summary, field).has_value()) << c.args[0] << " " << field;
    }
    for (const char* field : {"lines_read", "lines_written", "invalid_lines", "duplicates_removed",
                              "lines_corrected", "lines_filtered", "files_created"}) {
      // An ASSERT, because the loops below use these fields through the pointer that Field
      // returns. Each count must be present for every action, even where it is null.
      ASSERT_NE(summary.Field(field), nullptr) << c.args[0] << " " << field;
    }
    ASSERT_NE(summary.Field("warnings"), nullptr);
    EXPECT_EQ(summary.Field("warnings")->type, JsonValue::Type::kArray);
    for (const auto& [field, value] : c.counts) {
      EXPECT_EQ(Number(summary, field), value) << c.args[0] << " " << field;
    }
    for (const std::string& field : c.empty) {
      EXPECT_TRUE(summary.Field(field)->is_null()) << c.args[0] << " " << field;
    }
  }
  // split's destination is its folder.
  const ProgramResult r = Run({"split", list, "--dir", Path("parts"), "--summary", "json"});
  EXPECT_EQ(Summary(r.out).Field("destination")->text, Path("parts"));
}

TEST_F(PipelineTest, SummaryCarriesTheRunsWarnings) {
  const std::string list = Write("list.txt", "a@example.org\nb@example.org\n");
  // The cache beside the list cannot be written: a folder holds its name,
  // which no user (root neither) can replace with a file.
  std::filesystem::create_directories(dir_ / "list.txt.plkcache" / "blocked");
  struct Case {
    std::vector<std::string> args;
    std::string warning;
  };
  // The blocked cache name stays for both runs, and each must report exactly one warning, so the
  // filter run has to give the DNS warning alone. Its two addresses share example.org, hence 1
  // domain and not 2.
  const Case cases[] = {
      {{"dedupe", list}, "Unable to write the cache file"},
      // No DNS server answers on the loopback discard port: the domain stays
      // unknown.
      {{"filter", list, "--check-mail-domains", "--dns-server", "127.0.0.1:9", "--dns-timeout",
        "200", "--dns-tries", "1"},
       "the DNS servers did not answer, 1 domains could not be checked"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", Path("out.txt"), "--summary", "json"});
    const ProgramResult r = Run(args);
    // A warning does not make the run fail: the exit status stays 0 and the status "complete".
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    const JsonValue summary = Summary(r.out);
    const JsonValue* warnings = summary.Field("warnings");
    ASSERT_NE(warnings, nullptr) << c.args[0];
    // An ASSERT, because the next line reads the first item, which an empty array would not have.
    ASSERT_EQ(warnings->items.size(), 1u) << r.out;
    EXPECT_NE(warnings->items[0].text.find(c.warning), std::string::npos) << r.out;
    EXPECT_EQ(summary.Field("status")->text, "complete");
  }
}

TEST_F(PipelineTest, EverySubcommandsHelpShowsAnExample) {
  for (const char* command : {"dedupe", "split", "concat", "exclude", "rich", "poor", "correct",
                              "filter", "sort", "run", "settings"}) {
    const ProgramResult r = Run({command, "--help"});
    EXPECT_EQ(r.exit_code, 0) << command;
    // The command's own name is part of the text looked for, so an example copied from another
    // subcommand does not pass.
    EXPECT_NE(r.out.find(std::string("Example: plk-cli ") + command), std::string::npos)
        << command << ":\n"
        << r.out;
  }
  // The summary's fields are named in the help.
  const ProgramResult r = Run({"dedupe", "--help"});
  // Only the help of dedupe is searched for the field names. The list here has to follow the
  // summary when a field is added or renamed.
  for (const char* field :
       {"lines_read", "lines_written", "invalid_lines", "duplicates_removed", "lines_corrected",
        "lines_filtered", "files_created", "elapsed_seconds", "warnings", "exit_code"}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field;
  }
}

}  // namespace
}  // namespace plk
