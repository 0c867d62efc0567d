// Another user for the tests of permission paths. Ownership is only a
// number to the kernel, so no account is needed: as root a test gives a file
// or a link to kOtherUser with lchown, and runs a program as "nobody" in a
// child process that drops to it. Without root neither can be done; the
// tests then skip.
#ifndef PLK_TESTS_TEST_SUPPORT_OTHER_USER_H_
#define PLK_TESTS_TEST_SUPPORT_OTHER_USER_H_

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace plk::testing {

// A user id with no account and no files of its own.
inline constexpr uid_t kOtherUser = 4321;
// "nobody": the ordinary user the tests run programs as.
inline constexpr uid_t kNobody = 65534;

inline bool IsRoot() { return ::geteuid() == 0; }

// A symbolic link at `link` to `target`, owned by `owner`. False when it
// cannot be made (not root).
inline bool MakeLinkOwnedBy(const std::filesystem::path& target, const std::filesystem::path& link,
                            uid_t owner) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  if (ec) return false;
  return ::lchown(link.c_str(), owner, owner) == 0;
}

// Gives `path` and everything below it to `owner`.
inline void GiveTree(const std::filesystem::path& path, uid_t owner) {
  ::lchown(path.c_str(), owner, owner);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    ::lchown(entry.path().c_str(), owner, owner);
  }
}

// RunProgram as user and group `user` (root only): a child drops to them
// before it starts the program, with umask `mask`.
inline ProgramResult RunProgramAs(uid_t user, const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env = {},
                                  mode_t mask = 022) {
  TempDir capture;
  ::chmod(capture.path().c_str(), 0777);
  const auto out_path = capture / "out";
  const auto err_path = capture / "err";
  const ChildArguments child(program, args, env);

  ProgramResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::umask(mask);
    if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(125);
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

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_OTHER_USER_H_
