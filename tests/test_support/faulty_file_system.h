// A FileSystem over the real one that can inject failures: writes that fail
// after a number of bytes (a full disk), renames that fail with a chosen error
// (for example EXDEV, as between two file systems), opens that report a
// name collision, copies that fail, and one chosen call that fails with an
// I/O error (to fail each call of a sequence in turn). It also records the flags of every open,
// and the order of the calls that make a replacement durable (file syncs,
// renames, folder syncs).
//
// The program calls a FileSystem from several threads at once (the job's
// thread and, for instance, the thread that hashes the source), so every
// change to the state below happens under one lock. Tests set the fields
// before a run and read them after it, while no call is in progress.
#ifndef PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <fcntl.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/file_system.h"

namespace plk::testing {

class FaultyFileSystem : public FileSystem {
 public:
  struct OpenCall {
    std::filesystem::path path;
    int flags;
    mode_t mode;
  };

  // Writes to files opened for writing fail with ENOSPC once this many bytes
  // went through (negative: never).
  long long write_budget = -1;
  // Rename fails with this errno (0: never) for the next `rename_failures` calls.
  int rename_error = 0;
  int rename_failures = 0;
  // The next `exclusive_collisions` exclusive opens fail with EEXIST.
  int exclusive_collisions = 0;

  // CopyData fails with this errno (0: never), as a failure in reading the
  // source when `copy_fails_reading`, else in writing the destination.
  int copy_error = 0;
  bool copy_fails_reading = false;
  // Copies carried out by CopyData.
  int copies = 0;

  // Opens of paths containing this text fail with EACCES (empty: never).
  std::string refuse_paths_containing;

  std::vector<OpenCall> opens;

  // One entry per carried-out sync of a file ("sync <path>"), rename
  // ("rename <from> -> <to>"), link ("link <existing> -> <name>") and sync of
  // a folder ("sync folder <path>"), in the order they happened.
  std::vector<std::string> durability_calls;

  // While `counting`, every call (of the file system and of its handles) is
  // counted in `calls`; call number `fail_call` (from 1; 0: none) fails with
  // `fail_error`. Failing Close still closes the file.
  bool counting = false;
  int calls = 0;
  int fail_call = 0;
  int fail_error = EIO;
  // Called before every rename is carried out (or failed).
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>
      before_rename;

  // Counts one call; true when it is the one to fail.
  bool FailThisCall() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return counting && ++calls == fail_call;
  }

  std::unique_ptr<FileHandle> Open(const std::filesystem::path& path, int flags, mode_t mode,
                                   int* error) override {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      opens.push_back({path, flags, mode});
    }
    if (FailThisCall()) {
      *error = fail_error;
      return nullptr;
    }
    if (!refuse_paths_containing.empty() &&
        path.native().find(refuse_paths_containing) != std::string::npos) {
      *error = EACCES;
      return nullptr;
    }
    if ((flags & O_EXCL) && TakeOne(exclusive_collisions)) {
      *error = EEXIST;
      return nullptr;
    }
    auto inner = RealFileSystem().Open(path, flags, mode, error);
    if (!inner) return nullptr;
    return std::make_unique<Handle>(std::move(inner), this, (flags & O_ACCMODE) != O_RDONLY, path);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (before_rename) before_rename(from, to);
    if (FailThisCall()) return fail_error;
    if (TakeOne(rename_failures)) return rename_error;
    const int rc = RealFileSystem().Rename(from, to);
    if (rc == 0) Record("rename " + from.string() + " -> " + to.string());
    return rc;
  }
  int Remove(const std::filesystem::path& path) override {
    if (FailThisCall()) return fail_error;
    return RealFileSystem().Remove(path);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& name) override {
    if (FailThisCall()) return fail_error;
    const int rc = RealFileSystem().Link(existing, name);
    if (rc == 0) Record("link " + existing.string() + " -> " + name.string());
    return rc;
  }
  FileStatus Stat(const std::filesystem::path& path, bool follow) override {
    if (FailThisCall()) return FailedStatus();
    return RealFileSystem().Stat(path, follow);
  }
  int ChangeMode(const std::filesystem::path& path, mode_t mode) override {
    if (FailThisCall()) return fail_error;
    return RealFileSystem().ChangeMode(path, mode);
  }
  int Access(const std::filesystem::path& path, int how) override {
    if (FailThisCall()) return fail_error;
    return RealFileSystem().Access(path, how);
  }
  // A write budget is spent by the handles' writes, so a copy under one goes
  // by reads and writes; any other goes to the real file system, which
  // copies in the kernel through the descriptors the handles pass on.
  std::int64_t CopyData(FileHandle& from, FileHandle& to, int* error, bool* in_reading) override {
    if (FailThisCall()) {
      *error = fail_error;
      *in_reading = false;
      return -1;
    }
    if (copy_error != 0) {
      *error = copy_error;
      *in_reading = copy_fails_reading;
      return -1;
    }
    bool budgeted = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++copies;
      budgeted = write_budget >= 0;
    }
    return budgeted ? FileSystem::CopyData(from, to, error, in_reading)
                    : RealFileSystem().CopyData(from, to, error, in_reading);
  }
  int SyncFolder(const std::filesystem::path& folder) override {
    if (FailThisCall()) return fail_error;
    const int rc = RealFileSystem().SyncFolder(folder);
    if (rc == 0) Record("sync folder " + folder.string());
    return rc;
  }

 private:
  class Handle : public FileHandle {
   public:
    Handle(std::unique_ptr<FileHandle> inner, FaultyFileSystem* owner, bool writable,
           std::filesystem::path path)
        : inner_(std::move(inner)), owner_(owner), writable_(writable), path_(std::move(path)) {}
    long Read(void* buffer, std::size_t size, int* error) override {
      if (owner_->FailThisCall()) {
        *error = owner_->fail_error;
        return -1;
      }
      return inner_->Read(buffer, size, error);
    }
    int WriteAll(const void* data, std::size_t size) override {
      if (owner_->FailThisCall()) return owner_->fail_error;
      std::size_t part = size;
      if (writable_) part = owner_->SpendWriteBudget(size);
      if (part < size) {
        inner_->WriteAll(data, part);
        return ENOSPC;
      }
      return inner_->WriteAll(data, size);
    }
    std::int64_t Seek(std::int64_t offset, int whence, int* error) override {
      if (owner_->FailThisCall()) {
        *error = owner_->fail_error;
        return -1;
      }
      return inner_->Seek(offset, whence, error);
    }
    FileStatus Stat() override {
      if (owner_->FailThisCall()) return owner_->FailedStatus();
      return inner_->Stat();
    }
    int Sync() override {
      if (owner_->FailThisCall()) return owner_->fail_error;
      const int rc = inner_->Sync();
      if (rc == 0) owner_->Record("sync " + path_.string());
      return rc;
    }
    int SetMode(mode_t mode) override {
      return owner_->FailThisCall() ? owner_->fail_error : inner_->SetMode(mode);
    }
    int SetOwner(uid_t owner, gid_t group) override {
      return owner_->FailThisCall() ? owner_->fail_error : inner_->SetOwner(owner, group);
    }
    int Close() override {
      const bool fail = owner_->FailThisCall();
      const int rc = inner_->Close();
      return fail ? owner_->fail_error : rc;
    }
    int Descriptor() const override { return inner_->Descriptor(); }

   private:
    std::unique_ptr<FileHandle> inner_;
    FaultyFileSystem* owner_;
    bool writable_;
    std::filesystem::path path_;
  };

  void Record(std::string call) {
    const std::lock_guard<std::mutex> lock(mutex_);
    durability_calls.push_back(std::move(call));
  }
  // Takes one from a count of failures still to inject; false when none is left.
  bool TakeOne(int& count) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (count <= 0) return false;
    --count;
    return true;
  }
  // How many of `size` bytes the write budget lets through (all of them when
  // there is no budget); spends them.
  std::size_t SpendWriteBudget(std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (write_budget < 0) return size;
    if (static_cast<long long>(size) > write_budget) {
      const auto part = static_cast<std::size_t>(write_budget);
      write_budget = 0;
      return part;
    }
    write_budget -= static_cast<long long>(size);
    return size;
  }
  std::mutex mutex_;

  FileStatus FailedStatus() const {
    FileStatus status;
    status.error = fail_error;
    return status;
  }
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_
