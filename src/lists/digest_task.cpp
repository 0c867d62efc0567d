#include "lists/digest_task.h"

#include <system_error>

namespace plk {

DigestTask::DigestTask(FileSystem* fs, std::u16string path) : md5_(fs), path_(std::move(path)) {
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

void DigestTask::Hash() { hashed_ = md5_.HashFile(path_, digest_, nullptr, &cancel_); }

bool DigestTask::Wait(CQFSMD5::Digest& digest) {
  if (thread_.joinable()) {
    thread_.join();
  } else {
    Hash();
  }
  if (hashed_) digest = digest_;
  return hashed_;
}

}  // namespace plk
