// A FileSystem over the real one that can inject failures: writes that fail
// after a number of bytes (a full disk), renames that fail with a chosen error
// (for example EXDEV, as between two file systems), and opens that report a
// name collision. It also records the flags of every open.
#ifndef PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_
#define PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_system.h"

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

  // Opens of paths containing this text fail with EACCES (empty: never).
  std::string refuse_paths_containing;

  std::vector<OpenCall> opens;

  std::unique_ptr<FileHandle> Open(const std::filesystem::path& path, int flags, mode_t mode,
                                   int* error) override {
    opens.push_back({path, flags, mode});
    if (!refuse_paths_containing.empty() &&
        path.native().find(refuse_paths_containing) != std::string::npos) {
      *error = EACCES;
      return nullptr;
    }
    if ((flags & O_EXCL) && exclusive_collisions > 0) {
      --exclusive_collisions;
      *error = EEXIST;
      return nullptr;
    }
    auto inner = RealFileSystem().Open(path, flags, mode, error);
    if (!inner) return nullptr;
    if ((flags & O_ACCMODE) == O_RDONLY) return inner;
    return std::make_unique<Handle>(std::move(inner), this);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (rename_failures > 0) {
      --rename_failures;
      return rename_error;
    }
    return RealFileSystem().Rename(from, to);
  }
  int Remove(const std::filesystem::path& path) override { return RealFileSystem().Remove(path); }
  FileStatus Stat(const std::filesystem::path& path, bool follow) override {
    return RealFileSystem().Stat(path, follow);
  }
  int ChangeMode(const std::filesystem::path& path, mode_t mode) override {
    return RealFileSystem().ChangeMode(path, mode);
  }
  int Access(const std::filesystem::path& path, int how) override {
    return RealFileSystem().Access(path, how);
  }

 private:
  class Handle : public FileHandle {
   public:
    Handle(std::unique_ptr<FileHandle> inner, FaultyFileSystem* owner)
        : inner_(std::move(inner)), owner_(owner) {}
    long Read(void* buffer, std::size_t size, int* error) override {
      return inner_->Read(buffer, size, error);
    }
    int WriteAll(const void* data, std::size_t size) override {
      if (owner_->write_budget >= 0) {
        if (static_cast<long long>(size) > owner_->write_budget) {
          const std::size_t part = static_cast<std::size_t>(owner_->write_budget);
          owner_->write_budget = 0;
          inner_->WriteAll(data, part);
          return ENOSPC;
        }
        owner_->write_budget -= static_cast<long long>(size);
      }
      return inner_->WriteAll(data, size);
    }
    std::int64_t Seek(std::int64_t offset, int whence, int* error) override {
      return inner_->Seek(offset, whence, error);
    }
    FileStatus Stat() override { return inner_->Stat(); }
    int Sync() override { return inner_->Sync(); }
    int SetMode(mode_t mode) override { return inner_->SetMode(mode); }
    int Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<FileHandle> inner_;
    FaultyFileSystem* owner_;
  };
};

}  // namespace plk::testing

#endif  // PLK_TESTS_TEST_SUPPORT_FAULTY_FILE_SYSTEM_H_
