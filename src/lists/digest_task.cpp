/*
 * Runs one MD5 pass on a worker thread that leaves its results in plain members; Wait() reads them
 * only after join(), which orders the worker's writes before those reads.
 */
#include "lists/digest_task.h"

#include <new>
#include <system_error>

namespace plk {

DigestTask::DigestTask(FileSystem* fs, std::u16string path, bool count_line_feeds)
    : md5_(fs), path_(std::move(path)), count_line_feeds_(count_line_feeds) {
  try {
    thread_ = std::thread([this] { Hash(); });
  } catch (const std::system_error&) {
    // Wait() hashes on the caller's thread.
  }
}

DigestTask::~DigestTask() {
  cancel_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void DigestTask::Hash() {
  // An exception leaving a thread's function would end the process, so it becomes a flag here.
  try {
    hashed_ = md5_.HashFile(path_, digest_, count_line_feeds_ ? &line_feeds_ : nullptr, &cancel_);
  } catch (const std::bad_alloc&) {
    hashed_ = false;
    out_of_memory_ = true;
  }
}

bool DigestTask::Wait(CQFSMD5::Digest& digest, std::uint64_t* line_feeds) {
  if (thread_.joinable()) {
    thread_.join();
  } else {
    Hash();
  }
  if (hashed_) digest = digest_;
  if (line_feeds != nullptr) *line_feeds = line_feeds_;
  return hashed_;
}

}  // namespace plk
