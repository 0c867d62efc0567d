// DigestTask: the MD5 digest of a file (CQFSMD5::HashFile) computed on a
// thread of its own, so that the list loader can parse a list while its
// digest is being taken (or read its cache ahead). When no thread can be
// started, Wait() hashes on the caller's thread instead.
//
// Owned by one thread, which calls Wait() once; the destructor cancels an
// unfinished hash and waits for its thread.
#ifndef PLK_LISTS_DIGEST_TASK_H_
#define PLK_LISTS_DIGEST_TASK_H_

#include <atomic>
#include <string>
#include <thread>

#include "app/file_system.h"
#include "lists/md5.h"

namespace plk {

class DigestTask {
 public:
  // Starts hashing `path` (and counting its line feeds when
  // `count_line_feeds`); `fs` must outlive the task.
  DigestTask(FileSystem* fs, std::u16string path, bool count_line_feeds = false);
  ~DigestTask();
  DigestTask(const DigestTask&) = delete;
  DigestTask& operator=(const DigestTask&) = delete;

  // Waits for the digest; false (digest unchanged) when the file could not
  // be hashed. `line_feeds`, when given, receives the count of line feeds
  // (0 unless the task counts them).
  bool Wait(CQFSMD5::Digest& digest, std::uint64_t* line_feeds = nullptr);
  // After Wait: whether the hash failed because memory ran out (Wait then
  // returned false). No exception leaves the task's thread.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  void Hash();

  CQFSMD5 md5_;
  std::u16string path_;
  CQFSMD5::Digest digest_{};
  bool count_line_feeds_ = false;
  std::uint64_t line_feeds_ = 0;
  bool hashed_ = false;
  bool out_of_memory_ = false;
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace plk

#endif  // PLK_LISTS_DIGEST_TASK_H_
