// Runs a program with arguments and extra environment variables, capturing
// its standard output and standard error, for end-to-end tests. Standard
// input is /dev/null, or a pipe that is fed `input` and then closed.
#ifndef PLK_TESTS_TEST_SUPPORT_RUN_PROGRAM_H_
#define PLK_TESTS_TEST_SUPPORT_RUN_PROGRAM_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"

extern char** environ;

namespace plk::testing {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The argument and environment vectors of a child process: `program` with
// `args`, and this process's environment with `env` set over it. The
// pointers stay valid while the object lives; it is neither copied nor moved.
class ChildArguments {
 public:
  ChildArguments(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      if (env.count(entry.substr(0, entry.find('='))) == 0) env_strings_.push_back(entry);
    }
    for (const auto& [key, value] : env) env_strings_.push_back(key + "=" + value);
    for (auto& s : env_strings_) envp_.push_back(s.data());
    envp_.push_back(nullptr);
    argv_strings_.push_back(program);
    argv_strings_.insert(argv_strings_.end(), args.begin(), args.end());
    for (auto& s : argv_strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
  }
  ChildArguments(const ChildArguments&) = delete;
  ChildArguments& operator=(const ChildArguments&) = delete;

  char* const* argv() const { return argv_.data(); }
  char* const* envp() const { return envp_.data(); }

 private:
  std::vector<std::string> env_strings_;
  std::vector<std::string> argv_strings_;
  std::vector<char*> envp_;
  std::vector<char*> argv_;
};

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {},
                                const std::optional<std::string>& input = std::nullopt) {
  TempDir capture;
  const auto out_path = capture / "out";
  const auto err_path = capture / "err";
  const ChildArguments child(program, args, env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  int feed[2] = {-1, -1};
  if (input) {
    if (::pipe2(feed, O_CLOEXEC) != 0) return ProgramResult{};
    posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid = 0;
  ProgramResult result;
  const bool spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, child.argv(), child.envp()) == 0;
  std::thread writer;
  if (input) {
    ::close(feed[0]);
    // A program that stops reading must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    writer = std::thread([fd = feed[1], &input] {
      const char* p = input->data();
      std::size_t left = input->size();
      while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  if (spawned) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (writer.joinable()) writer.join();
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadBytes(out_path);
  result.err = ReadBytes(err_path);
  return result;
}

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_RUN_PROGRAM_H_
